/*
 * Drives the real schedule widget over a live app state and a fixed clock, checking column layout,
 * labels, weather, scrolling, header taps and partial repainting. A typical test creates its
 * events, builds a config with week() and hands it to show(), which renders at once so that
 * geometry and caches can be read. Settings and theme reach the view through scopes on the root
 * widget, so they are published before the view is made. Several tests then change the state,
 * render again and compare counters, heights or whole images.
 */
#include "widgets/schedule/schedule_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/app_state/drag_preview.h"
#include "state/controllers/settings_controller.h"
#include "state/weather_service.h"
#include "support/test_support.h"
#include "widgets/chapters/chapter_strip.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/schedule/schedule_parts.h"
#include "widgets/snapshot.h"

using namespace lumenfold;
using namespace std::chrono_literals;

namespace {

// A week from Monday 2 March 2026, "now" on its Wednesday at 09:40.
class ScheduleViewTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse. The zone and the clock come first
  // because local dates and the current time rest on them; root comes last, so it deletes its
  // child views while app, settings and themes are still alive.
  test::ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 4, 9, 40)};
  AppState app;
  test::ModelRecords records{app};
  SettingsController settings{app};
  // The dark look with the black accent, as the preferences start.
  ThemeScope themes{plannerTheme(kOpaqueBlack, Brightness::Dark, false)};
  QWidget root;

  void SetUp() override {
    SettingsScope::provide(&root, &settings);
    Scope<ThemeScope>::provide(&root, &themes);
  }

  ScheduleViewConfig week(int dayStart = 0) {
    ScheduleViewConfig c;
    for (int i = 0; i < 7; ++i) c.days.append(DateTime::local(2026, 3, 2).addDays(i));
    c.dayStartMinutes = dayStart;
    return c;
  }
  std::shared_ptr<Event> event(const char* id, DateTime start, int minutes, Event::Args args = {}) {
    auto e = records.event(QString::fromLatin1(id), start, std::move(args));
    e->durationMinutes = minutes;
    return e;
  }
  ScheduleView* show(ScheduleViewConfig config, QSize size = {1000, 800}) {
    auto* view = new ScheduleView(app, std::move(config), &root);
    root.resize(size);
    view->resize(size);
    root.show();
    // grab() paints into an image right away, which forces the layout and fills the column caches
    // without waiting for the event loop.
    view->grab();
    return view;
  }
};

}  // namespace

// The cache is judged by the list of columns laid out in the latest paint: seven when cold, none
// when nothing changed, one after the edit. Tuesday has two overlapping events, and moving one
// changes the room for the other, so the column is recomputed as a whole.
TEST_F(ScheduleViewTest, EditingOneEventRecomputesOnlyItsColumn) {
  event("mon", DateTime::local(2026, 3, 2, 9), 60);
  auto tue = event("tue", DateTime::local(2026, 3, 3, 9), 60);
  event("tue2", DateTime::local(2026, 3, 3, 9, 30), 60);
  event("fri", DateTime::local(2026, 3, 6, 14), 30);
  ScheduleView* view = show(week());
  EXPECT_EQ(view->lastSlotMisses().size(), 7) << "a cold build lays out every column";

  view->grab();
  EXPECT_TRUE(view->lastSlotMisses().isEmpty());

  tue->start = DateTime::local(2026, 3, 3, 11);
  tue->updatedAt = Clock::now() + 1min;
  app.touch({tue});
  view->grab();
  EXPECT_EQ(view->lastSlotMisses(), QStringList{QStringLiteral("2026-3-3")});
}

TEST_F(ScheduleViewTest, SlotRectsAndSpills) {
  event("a", DateTime::local(2026, 3, 2, 9), 60);
  event("b", DateTime::local(2026, 3, 2, 9), 60);
  event("late", DateTime::local(2026, 3, 2, 23), 120);
  ScheduleView* view = show(week(), {48 + 7 * 110, 800});
  // Two equal spans share the usable width, less 2 px each.
  const double usable = view->geometry().colWX(0) - 10;
  const double left = view->geometry().colLeftX(0) + 3;
  // a and b overlap fully and split the column in two. If the column were 110 px wide, usable
  // would be 100, both tiles 48 wide, and b would begin 50 px to the right of a, leaving a gap of
  // 2 px.
  const auto [aLeft, aWidth] = view->slotRect(0, QStringLiteral("a"));
  const auto [bLeft, bWidth] = view->slotRect(0, QStringLiteral("b"));
  EXPECT_DOUBLE_EQ(aLeft, left);
  EXPECT_DOUBLE_EQ(aWidth, usable / 2 - 2);
  EXPECT_DOUBLE_EQ(bLeft, left + usable / 2);
  // 23:00 plus 120 minutes ends at 01:00 on Tuesday, so this event reaches into the next column.
  // Nothing overlaps it on Monday, so it is not halved as a and b are.
  const auto [lateLeft, lateWidth] = view->slotRect(0, QStringLiteral("late"));
  EXPECT_DOUBLE_EQ(lateWidth, usable) << "a slot of width 1 takes the whole usable width";
  EXPECT_EQ(view->columnEvents()[0].size(), 3);
  EXPECT_TRUE(view->columnEvents()[1].isEmpty()) << "the spill is drawn, not listed";
}

// The first argument is the start of the day in minutes, the second the hours after it. 360 is
// 06:00, so one hour on is 7 AM, and 23 hours on is hour 29, which wraps past midnight to 5 AM.
TEST_F(ScheduleViewTest, HourLabelsFollowTheDayStart) {
  EXPECT_EQ(hourGridLabel(360, 1), QStringLiteral("7 AM"));
  EXPECT_EQ(hourGridLabel(360, 23), QStringLiteral("5 AM"));
  EXPECT_EQ(hourGridLabel(0, 12), QStringLiteral("12 PM"));
  EXPECT_EQ(hourGridLabel(0, 13), QStringLiteral("1 PM"));
}

TEST_F(ScheduleViewTest, HeaderLabelAndWeatherByWidth) {
  WeatherService weather(app, settings);
  app.weatherStore().mergeDay({0, 0, 0}, DateTime::local(2026, 3, 3), QStringLiteral("me"), {},
                              52.5, 13.4);
  std::vector<std::optional<double>> temps(24);
  std::vector<std::optional<qint64>> codes(24);
  for (int h = 0; h < 24; ++h) {
    temps[h] = 2.0 + h / 2.0;
    codes[h] = h >= 12 && h <= 15 ? 61 : 0;
  }
  // Replaces the 3.5 of 03:00 and becomes the low, shown as -1°; without it the low would be the
  // 2.0 of midnight. The high is the 13.5 of 23:00, shown as 14°.
  temps[3] = -1.4;
  app.weatherStore().mergeDay(codes, DateTime::local(2026, 3, 4), QStringLiteral("me"), temps, 52.5,
                              13.4);
  const DateTime wed = DateTime::local(2026, 3, 4);
  EXPECT_EQ(dayHeaderLabel(wed, 63), QStringLiteral("Wed 4"));
  EXPECT_EQ(dayHeaderLabel(wed, 64), QStringLiteral("Wed 3/4"));
  EXPECT_EQ(headerWeatherText(&weather, wed, 63), QStringLiteral("14°"));
  EXPECT_EQ(headerWeatherText(&weather, wed, 64), QStringLiteral("14°/-1°"));
  EXPECT_EQ(weather.daySummary(wed)->code, 61) << "the early-afternoon code";
  // 23:30 UTC on 4 March is already 00:30 on 5 March in Berlin, and that day has no data. A
  // summary is found because the lookup takes the date's own year, month and day instead of
  // converting to local time first.
  EXPECT_TRUE(weather.daySummary(DateTime::utc(2026, 3, 4, 23, 30))) << "a day held in UTC";
  EXPECT_EQ(headerWeatherText(&weather, wed, 29), std::nullopt);
  EXPECT_EQ(headerWeatherText(&weather, DateTime::local(2026, 3, 5), 100), std::nullopt);
  [[maybe_unused]] auto units = settings.setWeatherUnits(QStringLiteral("f"));
  // Conversion comes before rounding: 13.5 °C is 56.3 °F and -1.4 °C is 29.48 °F. Rounding first
  // would have given 57° and 30°.
  EXPECT_EQ(headerWeatherText(&weather, wed, 64), QStringLiteral("56°/29°"));
  [[maybe_unused]] auto off = settings.setWeatherEnabled(false);
  EXPECT_EQ(headerWeatherText(&weather, wed, 64), std::nullopt);
  EXPECT_EQ(weather.at(DateTime::local(2026, 3, 4, 12)), std::nullopt);
}

// The gutter needs a single day, enough height per hour and weather switched on. One day at 35 px
// an hour is too cramped, while a week at 200 px an hour fails on the number of days alone.
TEST_F(ScheduleViewTest, WeatherGutterOnlyInADayViewWithRoom) {
  auto* weather = new WeatherService(app, settings, &root);
  Scope<WeatherSource>::provide(&root, weather);
  ScheduleViewConfig day = week();
  day.days = {DateTime::local(2026, 3, 4)};
  ScheduleView* view = show(day);
  EXPECT_TRUE(view->weatherGutterShown());
  // No paint happens between the switch and the check, so the answer has to come from the current
  // setting, not from the last frame.
  [[maybe_unused]] auto off = settings.setWeatherEnabled(false);
  EXPECT_FALSE(view->weatherGutterShown()) << "the switch is the settings' own";
  [[maybe_unused]] auto on = settings.setWeatherEnabled(true);
  EXPECT_TRUE(view->weatherGutterShown());
  day.hourHeight = 35;
  view->setConfig(day);
  view->grab();
  EXPECT_FALSE(view->weatherGutterShown());
  ScheduleViewConfig wide = week();
  wide.hourHeight = 200;
  view->setConfig(wide);
  view->grab();
  EXPECT_FALSE(view->weatherGutterShown());
}

// The 14 px weather line is there only when some day shows weather: without
// a source, with weather off, with no data for the week or columns too narrow
// for it, the header row is the label alone.
TEST_F(ScheduleViewTest, HeaderRowMakesRoomForWeatherOnlyWhenADayHasSome) {
  ScheduleView* bare = show(week());
  const auto headerHeight = [](ScheduleView* view) {
    return view->findChild<ScheduleHeaderRow*>()->height();
  };
  const int labelOnly = headerHeight(bare);
  EXPECT_EQ(labelOnly, 6 + 20 + 6 + 1) << "no weather source";
  delete bare;

  auto* weather = new WeatherService(app, settings, &root);
  Scope<WeatherSource>::provide(&root, weather);
  ScheduleView* view = show(week());
  EXPECT_EQ(headerHeight(view), labelOnly) << "no day of the week has data";
  test::saveSnapshot(view->grab().toImage(), QStringLiteral("schedule_header_no_weather"));
  std::vector<std::optional<double>> temps(24, 5.0);
  std::vector<std::optional<qint64>> codes(24, 0);
  app.weatherStore().mergeDay(codes, DateTime::local(2026, 3, 5), QStringLiteral("me"), temps, 52.5,
                              13.4);
  emit weather->changed();
  QApplication::processEvents();
  EXPECT_EQ(headerHeight(view), labelOnly + 14) << "Thursday has a summary";
  test::saveSnapshot(view->grab().toImage(), QStringLiteral("schedule_header_weather"));
  EXPECT_EQ(view->scrollArea()->y(), view->findChild<ScheduleChapterStrip*>()->y() +
                                         view->findChild<ScheduleChapterStrip*>()->height())
      << "the grid starts under the taller row";

  ScheduleViewConfig narrow = week();
  // Forty days share about 952 px beside the gutter, which makes a column near 24 px wide, below
  // the 30 px that weather needs. Seven days get about 136 px each, so going back to the week
  // brings the line back.
  for (int i = 7; i < 40; ++i) narrow.days.append(narrow.days.first().addDays(i));
  view->setConfig(narrow);
  QApplication::processEvents();
  EXPECT_EQ(headerHeight(view), labelOnly) << "under 30 px a cell shows no weather";
  view->setConfig(week());
  QApplication::processEvents();
  EXPECT_EQ(headerHeight(view), labelOnly + 14);
  [[maybe_unused]] auto off = settings.setWeatherEnabled(false);
  QApplication::processEvents();
  EXPECT_EQ(headerHeight(view), labelOnly) << "weather switched off";
}

// Each step of a drag preview repaints the columns it changes, not the
// grid, and the column images it updates in part match a fresh paint.
TEST_F(ScheduleViewTest, PreviewStepsRepaintTheirColumnsAndMatchAFreshPaint) {
  event("a", DateTime::local(2026, 3, 3, 9), 60);
  event("b", DateTime::local(2026, 3, 3, 9, 30), 90);
  event("c", DateTime::local(2026, 3, 3, 14), 60);
  event("mon", DateTime::local(2026, 3, 2, 9), 60);
  event("fri", DateTime::local(2026, 3, 6, 10), 60);
  ScheduleView* view = show(week());
  // The window is on screen before its frames are counted.
  QApplication::processEvents();
  QWidget* canvas = view->content();
  QRegion painted;
  struct Recorder : QObject {
    QRegion& region;
    explicit Recorder(QRegion& r) : region(r) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  } recorder(painted);
  canvas->installEventFilter(&recorder);
  const auto paintFrame = [&] {
    painted = QRegion();
    // The window's next frame, without waiting for it.
    QCoreApplication::sendPostedEvents(&root, QEvent::UpdateRequest);
  };
  // Flushes what showing the window left to paint, which would otherwise be counted in the first
  // step.
  paintFrame();
  const ScheduleGeometry& g = view->geometry();
  const auto columnSpan = [&](int from, int to) {
    return std::pair{g.colLeftX(from) - 14, g.colLeftX(to) + g.colWX(to) + 14};
  };
  struct Step {
    const char* what;
    std::optional<DateTime> start;
    // The columns it may repaint; none for the whole grid.
    std::optional<std::pair<int, int>> columns;
  };
  // Tuesday is column 1, so steps within that day may touch it and the column after it. Thursday
  // is column 3, and moving there changes both the column left and the one entered, so the span
  // grows to 1 through 4. Starting and ending the preview are expected to repaint the full width.
  // At 09:45 a overlaps b, which runs from 09:30 to 11:00, so the two have to share the width.
  const Step steps[] = {
      {"the first step", DateTime::local(2026, 3, 3, 12), std::nullopt},
      {"down the same day", DateTime::local(2026, 3, 3, 12, 30), std::pair{1, 2}},
      {"onto b, which makes room", DateTime::local(2026, 3, 3, 9, 45), std::pair{1, 2}},
      {"to Thursday", DateTime::local(2026, 3, 5, 10), std::pair{1, 4}},
      {"let go", std::nullopt, std::nullopt},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    app.dragPreview().set(step.start ? std::optional(DragPreview{{{"a", *step.start}}, {}})
                                     : std::nullopt);
    paintFrame();

    ASSERT_FALSE(painted.isEmpty());
    const QRect box = painted.boundingRect();
    if (step.columns) {
      const auto [left, right] = columnSpan(step.columns->first, step.columns->second);
      EXPECT_GE(box.left(), left);
      EXPECT_LE(box.right(), right);
    } else {
      EXPECT_LE(box.left(), 0);
      EXPECT_GE(box.right(), canvas->width() - 1);
    }
    // The bounds were taken before this point, because grab() sends paint events of its own
    // through the recorder.
    const QImage updated = canvas->grab().toImage();
    ScheduleView* fresh = show(week());
    EXPECT_TRUE(updated == fresh->content()->grab().toImage());
    delete fresh;
    // What the fresh view covered is painted again before the next step.
    paintFrame();
  }
}

// A length dragged on a crowded day, as the Now panel's bar does: each step
// repaints only beside the tiles it moves, and the column image patched in
// place matches a fresh paint pixel for pixel.
TEST_F(ScheduleViewTest, LengthPreviewsOnACrowdedDayMatchAFreshPaint) {
  // Plain arithmetic spreads the events, so the day is the same from run to run. Event 5, for
  // example, starts at 13:05 and lasts 35 minutes.
  for (int i = 0; i < 24; ++i)
    event(QStringLiteral("e%1").arg(i).toLatin1().constData(),
          DateTime::local(2026, 3, 3, 8 + i % 6, (i * 25) % 60), 30 + (i * 37) % 90);
  event("run", DateTime::local(2026, 3, 3, 9, 40), 60);
  ScheduleView* view = show(week());
  QWidget* canvas = view->content();
  canvas->grab();
  // The lengths go up and down: growing has to redraw neighbours that make way, shrinking has to
  // clear what the longer tile covered. Each value is applied on top of the image left by the one
  // before.
  for (const int minutes : {75, 95, 120, 45, 61}) {
    SCOPED_TRACE(minutes);
    app.dragPreview().set(DragPreview{.durations = {{QStringLiteral("run"), minutes}}});
    const QImage patched = canvas->grab().toImage();
    ScheduleView* fresh = show(week());
    EXPECT_TRUE(patched == fresh->content()->grab().toImage());
    delete fresh;
  }
  app.dragPreview().set(std::nullopt);
}

TEST_F(ScheduleViewTest, InitialScrollAndHourHeightChange) {
  ScheduleView* view = show(week(), {1000, 500});
  QScrollBar* bar = view->scrollArea()->verticalScrollBar();
  EXPECT_EQ(bar->value(), 8 * 80) << "08:00 at the top at 09:40";
  // At 80 px an hour 08:00 lies at 640. Halving the height has to halve the offset to 320 to keep
  // the same time at the top, with no paint in between.
  ScheduleViewConfig half = week();
  half.hourHeight = 40;
  view->setConfig(half);
  EXPECT_EQ(bar->value(), 8 * 40);

  ScheduleViewConfig later = week();
  for (auto& d : later.days) d = d.addDays(14);
  // This week does not contain the current time, so the view opens at 07:00, which is 560 px down,
  // instead of at 08:00.
  ScheduleView* other = show(later);
  EXPECT_EQ(other->scrollArea()->verticalScrollBar()->value(), 7 * 80);
}

TEST_F(ScheduleViewTest, DayTapsReportTheColumnsDate) {
  ScheduleViewConfig c = week();
  std::optional<DateTime> tapped;
  c.onDayTap = [&](DateTime d) { tapped = d; };
  ScheduleView* view = show(c, {48 + 700, 600});
  QWidget* header = view->findChild<ScheduleHeaderRow*>();
  ASSERT_TRUE(header);
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(48 + 250, 10));
  EXPECT_EQ(tapped, DateTime::local(2026, 3, 4));
}

// The scroll bar narrows the grid; the headers must narrow with it.
TEST_F(ScheduleViewTest, HeadersFollowTheGridBesideTheScrollBar) {
  ScheduleViewConfig c = week();
  std::optional<DateTime> tapped;
  c.onDayTap = [&](DateTime d) { tapped = d; };
  ScheduleView* view = show(c, {48 + 700, 400});
  ASSERT_TRUE(view->scrollArea()->verticalScrollBar()->isVisible());
  QWidget* header = view->findChild<ScheduleHeaderRow*>();
  const ScheduleGeometry& geo = view->geometry();
  ASSERT_LT(geo.colLeftX(6) + geo.colWX(6), 48 + 700 - 4) << "the bar takes room from the grid";
  // Clicks land 2 px inside both edges of a column, where a mismatch shows first. If the bar took
  // 14 px, grid columns would be 98 wide and the last would start at 636; a header still using 100
  // px columns would take a click at 638 for column 5.
  for (int column : {0, 3, 6}) {
    for (double inset : {2.0, geo.colWX(column) - 2}) {
      // Forgets the previous tap, so a click that reports nothing fails instead of passing on an
      // old date.
      tapped.reset();
      QTest::mouseClick(header, Qt::LeftButton, {},
                        QPoint(static_cast<int>(geo.colLeftX(column) + inset), 10));
      EXPECT_EQ(tapped, DateTime::local(2026, 3, 2 + column)) << column << " at " << inset;
    }
  }
}

TEST_F(ScheduleViewTest, FollowsTheWeatherTheSettingsAndTheThemeInScope) {
  WeatherService weather(app, settings);
  Scope<WeatherSource>::provide(&root, &weather);
  ThemeScope themes{plannerTheme(kOpaqueBlack, Brightness::Dark, false)};
  Scope<ThemeScope>::provide(&root, &themes);
  ScheduleView* view = show(week());

  // The counter is compared without a paint in between, so the view has to take up the change as
  // soon as it happens.
  int gen = view->dataGen();
  app.weatherStore().mergeDay({0}, DateTime::local(2026, 3, 4), QStringLiteral("me"), {5.0}, 52.5,
                              13.4);
  EXPECT_GT(view->dataGen(), gen) << "new weather repaints the headers and the gutter";
  gen = view->dataGen();
  [[maybe_unused]] auto units = settings.setWeatherUnits(QStringLiteral("f"));
  EXPECT_GT(view->dataGen(), gen) << "a change of unit too";

  const Theme light = plannerTheme(0xff6750a4, Brightness::Light, false);
  themes.setTheme(light);
  EXPECT_TRUE(view->newEventButton()->styleSheet().contains(
      light.color(light.colors.primaryContainer).name()))
      << "the buttons follow a change of theme";
}

// A busy week drawn for a person to look at.
TEST_F(ScheduleViewTest, WeekPicture) {
  WeatherService weather(app, settings);
  Scope<WeatherSource>::provide(&root, &weather);
  std::vector<std::optional<double>> temps(24);
  std::vector<std::optional<qint64>> codes(24);
  for (int d = 0; d < 7; ++d) {
    for (int h = 0; h < 24; ++h) {
      temps[h] = 3.0 + d + 6 * std::sin(h / 4.0);
      codes[h] = std::array<qint64, 7>{0, 2, 3, 61, 71, 95, 45}[d];
    }
    app.weatherStore().mergeDay(codes, DateTime::local(2026, 3, 2 + d), QStringLiteral("me"), temps,
                                52.5, 13.4);
  }
  event("standup", DateTime::local(2026, 3, 2, 9), 30, {.isHard = true});
  event("deep work", DateTime::local(2026, 3, 2, 9, 10), 120);
  event("review", DateTime::local(2026, 3, 2, 10), 45);
  event("lunch", DateTime::local(2026, 3, 3, 12), 60);
  event("late call", DateTime::local(2026, 3, 3, 23), 120);
  event("pay rent", DateTime::local(2026, 3, 4, 11), 0);
  event("planning", DateTime::local(2026, 3, 4, 8, 30), 90);
  event("gym", DateTime::local(2026, 3, 5, 18), 75);
  event("a", DateTime::local(2026, 3, 6, 10), 60);
  event("b", DateTime::local(2026, 3, 6, 10), 60);
  event("c", DateTime::local(2026, 3, 6, 10, 5), 60);
  ScheduleView* view = show(week(), {1200, 800});
  const QImage image = root.grab().toImage();
  test::saveSnapshot(image, QStringLiteral("schedule_week"));
  // Wednesday lists planning and pay rent, so an event of zero length still counts in its column.
  // Tuesday's late call runs on until 01:00 on Wednesday but is not listed here.
  EXPECT_EQ(view->columnEvents()[2].size(), 2);

  // The same week in the light look and on a narrow window.
  ThemeScope themes{plannerTheme(0xff6750a4, Brightness::Light, false)};
  Scope<ThemeScope>::provide(&root, &themes);
  test::saveSnapshot(root.grab().toImage(), QStringLiteral("schedule_week_light"));
  root.resize(480, 700);
  view->resize(480, 700);
  test::saveSnapshot(root.grab().toImage(), QStringLiteral("schedule_week_light_narrow"));
  themes.setTheme(plannerTheme(kOpaqueBlack, Brightness::Dark, true));
  test::saveSnapshot(root.grab().toImage(), QStringLiteral("schedule_week_dark_narrow"));
}
