// The analytics panel in the production root, driven by clicks.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "models/event.h"
#include "models/tag.h"
#include "models/task.h"
#include "pages/reflection/analytics_panel.h"
#include "pages/reflection/search_panel.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/charts/bar_chart.h"
#include "widgets/charts/donut_chart.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// A point on the ring in the middle of slice `index`.
QPoint onSlice(const DonutChart* chart, int index) {
  // Angles add up in degrees, clockwise from the top, in slice order. The chart needs a total
  // above zero, since each sweep is a share of it.
  double start = 0;
  const double total = chart->total();
  for (int i = 0; i < int(chart->slices().size()); ++i) {
    const double sweep = std::max(0, chart->slices()[std::size_t(i)].minutes) / total * 360;
    if (i == index) {
      // Taking off 90 degrees turns the cosine's zero, at three o'clock, into the top. With two
      // equal slices the first has its middle at 90, so a is 0 and the point lies straight to the
      // right of the centre.
      const double a = (start + sweep / 2 - 90) * M_PI / 180;
      const double r = 0.81 * chart->chartSize() / 2;
      return (chart->ringCentre() + QPointF(r * std::cos(a), r * std::sin(a))).toPoint();
    }
    start += sweep;
  }
  // An index past the last slice gives the null point (0, 0), not a point on the ring.
  return {};
}

// Label and minutes are joined in slice order, so one comparison checks names, values and sorting
// together.
QStringList sliceTexts(const DonutChart* chart) {
  QStringList out;
  for (const DonutSlice& s : chart->slices()) out << s.label + u' ' + QString::number(s.minutes);
  return out;
}

// Builds the panel inside the root window and gives the tests short ways to click it and add
// records. Records made before open() are there when the panel is first built; later ones need a
// bus notification to show, which itemsChanged() sends for the items bus. The failed assertions in
// these helpers leave only the helper, not the test that called it.
class AnalyticsPanelTest : public AgendaHarness {
 protected:
  // The panel on the right half of the window, as the Reflect page puts it,
  // or alone in a narrow window.
  void open(CalendarDay day = {2026, 3, 10}, QSize window = {1280, 800}) {
    root->resize(window);
    auto* host = new QWidget;
    LayoutScope::installProbing(host);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    // The empty widget takes the same stretch as the panel, so at 1280 the panel gets about 640.
    // Below 600 it has the full width.
    if (window.width() >= 600) row->addWidget(new QWidget, 1);
    // The callback only records the day and does not call setDay(), so tests can see what the
    // panel does before its parent answers.
    panel = new AnalyticsPanel(
        day, [this](CalendarDay d) { asked.push_back(d); }, host);
    row->addWidget(panel, 1);
    root->setScreen(host);
    root->show();
    root->paintNow();
    // Looked up anew at every open(), since each call builds another panel and the old pointers no
    // longer belong to the one on screen.
    modes = panel->findChild<DonutChart*>(QStringLiteral("modeDonut"));
    projects = panel->findChild<DonutChart*>(QStringLiteral("projectDonut"));
    ASSERT_TRUE(modes && projects);
  }
  QAbstractButton* button(const QString& text) const { return buttonReading(panel, text); }
  QString rangeLabel() const {
    return panel->findChild<QAbstractButton*>(QStringLiteral("rangeLabel"))->text();
  }
  void click(const QString& text) {
    QAbstractButton* b = button(text);
    ASSERT_TRUE(b) << text.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }
  void clickSwitch() {
    QTest::mouseClick(panel->findChild<ToggleSwitch*>(QStringLiteral("unscheduledSwitch")),
                      Qt::LeftButton);
  }
  // Sets the duration after the event is made and notifies nobody.
  std::shared_ptr<Event> tracked(const QString& id, DateTime start, int minutes,
                                 Event::Args args = {}) {
    auto e = make.event(id, start, std::move(args));
    e->durationMinutes = minutes;
    return e;
  }
  std::shared_ptr<Tag> tag(const char* id, TagKind kind, const char* name, qint64 color) {
    auto t = make.tag(QString::fromLatin1(id), kind);
    t->name = QString::fromLatin1(name);
    t->colorValue = color;
    return t;
  }
  void itemsChanged() {
    // The app hands out its buses as const, so the cast is what lets a test notify. The panel's
    // rebuild waits in the queue, hence runQueued() before any check.
    const_cast<ChangeBus&>(app.itemsBus()).notify();
    runQueued();
  }
  static DateTime at(int day, int hour) { return DateTime::local(2026, 3, day, hour); }

  ModelRecords make{app};
  AnalyticsPanel* panel = nullptr;
  DonutChart* modes = nullptr;
  DonutChart* projects = nullptr;
  std::vector<CalendarDay> asked;
};

TEST_F(AnalyticsPanelTest, ANewPanelShowsItsDayAndSearchesIt) {
  open();
  EXPECT_EQ(rangeLabel(), "Tuesday, March 10, 2026");
  EXPECT_EQ(panel->filters().dateRange, rangeFor(ChartRange::day, kDay));
  // Working on a clone leaves the panel's own filters alone. With the date range removed nothing
  // else may remain, so the day is the only thing a new panel searches by.
  ReflectionFilters rest = panel->filters().clone();
  rest.dateRange.reset();
  EXPECT_TRUE(rest.isEmpty());
  EXPECT_EQ(modes->centreText(), "No data");
  EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("searchBox"))->findChild<SearchPanel*>());
}

// March 15 is a Sunday, the last day of the week that starts on Monday the 9th, so the week adds
// both events: 60 + 30 minutes. A week starting on Sunday would miss the first one.
TEST_F(AnalyticsPanelTest, WeekOnASundayStartsTheMondayBeforeAndDayComesBack) {
  tracked("mon", at(9, 9), 60);
  tracked("sun", at(15, 9), 30);
  open({2026, 3, 15});
  EXPECT_EQ(modes->centreText(), "30m");
  click("Week");
  EXPECT_EQ(rangeLabel(), "Week of Mar 9");
  EXPECT_EQ(modes->centreText(), "1h 30m");
  click("Month");
  EXPECT_EQ(rangeLabel(), "March 2026");
  click("Year");
  EXPECT_EQ(rangeLabel(), "2026");
  click("Day");
  // Going through week, month and year must not move the anchor to the start of a period; the day
  // view returns to the 15th. Nor is the parent asked for a day along the way.
  EXPECT_EQ(rangeLabel(), "Sunday, March 15, 2026");
  EXPECT_TRUE(asked.empty());
}

TEST_F(AnalyticsPanelTest, UnscheduledFillsTheDayAndOverCapacityShowsTheNote) {
  tag("work", TagKind::Mode, "Work", 0xFF3366CC);
  Event::Args work;
  work.modeId = QStringLiteral("work");
  // No tag with this id is made, so the time counts as having no project instead of being dropped.
  work.pathIds = {QStringLiteral("P")};
  tracked("a", at(10, 8), 300, work);
  open();
  clickSwitch();
  // A day has 1440 minutes, and 1440 - 300 leaves 1140. Unscheduled comes last although it is the
  // larger slice, and the centre counts it too.
  EXPECT_EQ(sliceTexts(modes), (QStringList{"Work 300", "Unscheduled 1140"}));
  EXPECT_EQ(sliceTexts(projects), (QStringList{"No project 300", "Unscheduled 1140"}));
  EXPECT_EQ(modes->centreText(), "24h 00m");
  EXPECT_EQ(projects->centreText(), "24h 00m");
  QWidget* note = panel->findChild<QWidget*>(QStringLiteral("overCapacityNote"));
  EXPECT_FALSE(note->isVisible());

  // The total is now 1500 minutes, more than the day's 1440. This event runs past midnight but
  // counts in full for the day it starts on.
  tracked("b", at(10, 14), 1200);
  itemsChanged();
  EXPECT_TRUE(note->isVisible());
  QStringList texts;
  for (QLabel* label : note->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(
      "Tracked time exceeds the 24h in this range — unscheduled shows as 0."));
  // With nothing left over, the unscheduled slice is gone, not kept at zero. Switching it off and
  // on again must not bring it back.
  EXPECT_EQ(sliceTexts(modes), (QStringList{"No mode 1200", "Work 300"}));
  clickSwitch();
  clickSwitch();
  EXPECT_EQ(sliceTexts(modes).size(), 2);
}

TEST_F(AnalyticsPanelTest, ChartTapsSeedTheSearchWithThePeriodOnScreen) {
  tag("work", TagKind::Mode, "Work", 0xFF3366CC);
  tag("P", TagKind::Path, "Garden", 0xFF33AA55);
  tag("L", TagKind::Label, "Focus", 0xFFAA5533);
  Event::Args work;
  work.modeId = QStringLiteral("work");
  work.pathIds = {QStringLiteral("P")};
  work.labelIds = {QStringLiteral("L")};
  tracked("a", at(12, 8), 120, work);
  tracked("b", at(10, 8), 60);
  open();
  click("Month");
  clickSwitch();
  // March has 31 days of 1440 minutes, 44640 in all; less the 180 tracked that is 44460. The order
  // matters below, because the taps go by slice index.
  ASSERT_EQ(sliceTexts(modes), (QStringList{"Work 120", "No mode 60", "Unscheduled 44460"}));

  // Slices without a tag leave the search as it was.
  const ReflectionFilters before = panel->filters();
  QTest::mouseClick(modes, Qt::LeftButton, {}, onSlice(modes, 1));
  QTest::mouseClick(modes, Qt::LeftButton, {}, onSlice(modes, 2));
  // The slice does become active, which proves that the click landed and that the unchanged
  // filters are no mere miss.
  EXPECT_EQ(modes->active(), 2);
  EXPECT_EQ(panel->filters().dateRange, before.dateRange);
  EXPECT_TRUE(panel->filters().modeIds.isEmpty());

  QTest::mouseClick(modes, Qt::LeftButton, {}, onSlice(modes, 0));
  const ReflectionFilters seeded = panel->filters();
  // The tap swaps the opening day for the whole month on screen and sets just the tapped mode,
  // although the same event also has a path and a label.
  EXPECT_EQ(seeded.dateRange, rangeFor(ChartRange::month, kDay));
  EXPECT_EQ(seeded.modeIds.ids(), QStringList{"work"});
  EXPECT_TRUE(seeded.labelIds.isEmpty() && seeded.pathIds.isEmpty() && seeded.kinds.isEmpty());
  EXPECT_EQ(seeded.completion, Completion::any);

  // The project legend seeds the paths; a bar seeds its label.
  auto* legend = panel->findChild<DonutLegend*>(QStringLiteral("projectLegend"));
  // Entry boxes depend on the width they are laid out in, so the legend's real width is passed to
  // get a box that can be clicked. Garden leads with 120 minutes against 60 without a project.
  const auto entries = legend->entries(legend->width());
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].label, "Garden");
  QTest::mouseClick(legend, Qt::LeftButton, {}, entries[0].box.center().toPoint());
  EXPECT_EQ(panel->filters().pathIds.ids(), QStringList{"P"});
  // A tap starts a new search instead of narrowing the old one: the mode from the previous tap is
  // gone, and the label tap below clears the path likewise.
  EXPECT_TRUE(panel->filters().modeIds.isEmpty());
  auto* bars = panel->findChild<BarChart*>(QStringLiteral("labelBars"));
  // Focus is the only label in use, so a click near the top at half width reaches its bar.
  QTest::mouseClick(bars, Qt::LeftButton, {}, QPoint(bars->width() / 2, 20));
  EXPECT_EQ(panel->filters().labelIds.ids(), QStringList{"L"});
  EXPECT_TRUE(panel->filters().pathIds.isEmpty());
}

TEST_F(AnalyticsPanelTest, TheSearchFollowsTheParentsDayUntilATapMovesIt) {
  tag("work", TagKind::Mode, "Work", 0xFF3366CC);
  Event::Args work;
  work.modeId = QStringLiteral("work");
  tracked("a", at(11, 8), 60, work);
  open();
  // No tap has happened yet, so the search moves along with the day the parent sets.
  panel->setDay({2026, 3, 11});
  EXPECT_EQ(rangeLabel(), "Wednesday, March 11, 2026");
  EXPECT_EQ(panel->filters().dateRange, rangeFor(ChartRange::day, at(11, 0)));
  click("Week");
  QTest::mouseClick(modes, Qt::LeftButton, {}, onSlice(modes, 0));
  const DateRange week = rangeFor(ChartRange::week, at(11, 0));
  EXPECT_EQ(panel->filters().dateRange, week);
  // After the tap the search belongs to the user's choice, and a new day from the parent must not
  // replace it.
  panel->setDay({2026, 3, 12});
  EXPECT_EQ(panel->filters().dateRange, week);
  // The week's anchor stays where it was.
  EXPECT_EQ(rangeLabel(), "Week of Mar 9");
}

TEST_F(AnalyticsPanelTest, PickingADateMovesTheWeekOrAsksTheParentForTheDay) {
  tracked("next", at(17, 8), 45);
  open();
  // Picks a date through the real dialog, opened from the range label. Several rounds of queued
  // work let the dialog close and the panel take the answer before anything is checked.
  const auto pick = [this](QDate date) {
    QTest::mouseClick(panel->findChild<QAbstractButton*>(QStringLiteral("rangeLabel")),
                      Qt::LeftButton);
    QDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    dialog->findChild<QCalendarWidget*>()->setSelectedDate(date);
    QTest::mouseClick(buttonReading(dialog, "OK"), Qt::LeftButton);
    for (int i = 0; i < 3; ++i) runQueued();
    ASSERT_FALSE(shownDialog());
  };
  click("Week");
  pick(QDate(2026, 3, 19));
  // The 19th is a Thursday, so its week starts on the 16th and takes in the event on the 17th. The
  // panel moves this range itself, without asking the parent.
  EXPECT_EQ(rangeLabel(), "Week of Mar 16");
  EXPECT_EQ(modes->centreText(), "45m");
  EXPECT_TRUE(asked.empty());
  click("Day");
  pick(QDate(2026, 3, 20));
  // In day view the parent owns the day: the panel asks once and keeps showing March 10 until
  // setDay() is called. The week picked earlier has not changed that day either.
  EXPECT_EQ(asked, std::vector<CalendarDay>{CalendarDay(2026, 3, 20)});
  EXPECT_EQ(rangeLabel(), "Tuesday, March 10, 2026");
}

TEST_F(AnalyticsPanelTest, CountModeCountsALabelOnAnEventAndItsTaskTwice) {
  tag("L", TagKind::Label, "Focus", 0xFFAA5533);
  Task::Args t;
  t.labelIds = {QStringLiteral("L")};
  make.task("t", t);
  Event::Args e;
  e.labelIds = {QStringLiteral("L")};
  e.taskIds = {QStringLiteral("t")};
  tracked("e", at(10, 8), 90, e);
  open();
  auto* title = panel->findChild<QLabel*>(QStringLiteral("barTitle"));
  auto* bars = panel->findChild<BarChart*>(QStringLiteral("labelBars"));
  EXPECT_EQ(title->text(), "Hours by label");
  ASSERT_EQ(bars->painter().bars.size(), 1u);
  // The 90 minutes count once, as 1.5 hours, although the event and its task both have the label.
  // In count mode each of them is an item, so the same bar reads 2.
  EXPECT_DOUBLE_EQ(bars->painter().bars[0].value, 1.5);
  click("Count");
  EXPECT_EQ(title->text(), "Items by label");
  EXPECT_DOUBLE_EQ(bars->painter().bars[0].value, 2);
  EXPECT_EQ(bars->painter().bars[0].label, "Focus");
}

TEST_F(AnalyticsPanelTest, RebuildsOnTheItemsTagsAndProjectsBusesOnly) {
  open();
  // Added without a notification, so the panel can only find it if some bus makes it rebuild.
  // Calendars and weather must not.
  tracked("late", at(10, 8), 30);
  const_cast<ChangeBus&>(app.calendarsBus()).notify();
  const_cast<ChangeBus&>(app.weatherBus()).notify();
  runQueued();
  EXPECT_EQ(modes->centreText(), "No data");
  int added = 0;
  for (const ChangeBus* bus : {&app.itemsBus(), &app.tagsBus(), &app.projectsBus()}) {
    // Each bus gets a new event before it notifies, under its own id. With the first one that
    // makes four events of 30 minutes, the two hours expected at the end.
    tracked(QStringLiteral("more%1").arg(++added), at(10, 12), 30);
    const_cast<ChangeBus*>(bus)->notify();
    runQueued();
  }
  EXPECT_EQ(modes->centreText(), "2h 00m");
}

TEST_F(AnalyticsPanelTest, TheTagButtonOpensTheTagManager) {
  open();
  QAbstractButton* manage = panel->findChild<QToolButton*>(QStringLiteral("manageTags"));
  EXPECT_EQ(manage->toolTip(), "Manage labels & modes");
  QTest::mouseClick(manage, Qt::LeftButton);
  QDialog* dialog = shownDialog();
  ASSERT_TRUE(dialog);
  // Closed and flushed so that the dialog does not stay open past the end of the test.
  dialog->reject();
  runQueued();
}

TEST_F(AnalyticsPanelTest, Pictures) {
  tag("work", TagKind::Mode, "Deep work", 0xFF5B6CF0);
  tag("admin", TagKind::Mode, "Admin", 0xFFE3B341);
  tag("garden", TagKind::Path, "Garden", 0xFF3FB950);
  tag("house", TagKind::Path, "House renovation and more", 0xFFEC4899);
  tag("focus", TagKind::Label, "Focus", 0xFF0EA5E9);
  tag("calls", TagKind::Label, "Calls", 0xFF0EA5E9);
  tag("reading", TagKind::Label, "Reading list", 0xFF0EA5E9);
  // A null mode leaves the event without one, which puts a "No mode" slice in the picture.
  const auto add = [&](const char* id, int day, int hour, int minutes, const char* mode,
                       QStringList paths, QStringList labels) {
    Event::Args a;
    if (mode) a.modeId = QString::fromLatin1(mode);
    a.pathIds = std::move(paths);
    a.labelIds = std::move(labels);
    tracked(QString::fromLatin1(id), at(day, hour), minutes, a);
  };
  add("1", 9, 8, 180, "work", {"garden"}, {"focus"});
  add("2", 10, 9, 120, "work", {"house"}, {"focus", "reading"});
  add("3", 11, 13, 60, "admin", {}, {"calls"});
  add("4", 12, 15, 90, nullptr, {"garden"}, {});
  add("5", 13, 10, 45, "admin", {"house"}, {"calls"});
  // One width on each side of the 600 limit in open(), so the panel is drawn both beside a
  // neighbour and alone; with two themes that makes four pictures.
  for (QSize window : {QSize(1280, 800), QSize(480, 800)}) {
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      // Waits for the setting to finish before the panel is built, so that it is drawn in the
      // right theme from the start.
      QCoro::waitFor(root->settings().setThemeMode(mode));
      open({2026, 3, 10}, window);
      // Every round has a fresh panel that starts on its day, so the week must be chosen again. It
      // covers all five events, and Work leads with 300 minutes, which makes it slice 0.
      click("Week");
      QTest::mouseClick(modes, Qt::LeftButton, {}, onSlice(modes, 0));
      ASSERT_EQ(modes->active(), 0);
      // The legends' wrapped heights settle in the next layout pass.
      runQueued();
      root->paintNow();
      saveSnapshot(root->grab().toImage(),
                   QStringLiteral("analytics_%1_%2")
                       .arg(window.width())
                       .arg(mode == ThemeMode::dark ? "dark" : "light"));
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
