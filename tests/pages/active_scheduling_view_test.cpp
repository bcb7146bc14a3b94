/*
 * Drives the page that shows one day's schedule on both the Active and the Plan surface, inside a
 * full application root with a fake clock and a fixed time zone. Each test calls open(), which
 * sets the route, builds one view and ties its planning flag to later route changes. From there
 * the tests act through the router, the buttons, the settings or the day-check timer, and read the
 * outcome from the current schedule's config. The schedule can be replaced when the day changes,
 * so the helpers look it up anew on each call.
 */
#include "pages/active/active_scheduling_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

#include "app/planner_root.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/app_router.h"
#include "state/controllers/settings_controller.h"
#include "support/test_support.h"
#include "util/format.h"
#include "widgets/event_editor_stubs.h"
#include "widgets/kit/animation.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/snapshot.h"

using namespace lumenfold;
using namespace std::chrono_literals;

namespace {

DateTime day(int month, int d) { return DateTime::local(2026, month, d); }

// Berlin, days starting at 04:00, "now" 03:59 on Wednesday 11 March 2026,
// so the logical today is still Tuesday the 10th.
class ActiveViewTest : public ::testing::Test {
 protected:
  // With factor 0 the animations take no time, so positions can be read right after a change. The
  // factor outlives the fixture, which is why the destructor puts it back to 1 for the tests that
  // follow.
  ActiveViewTest() { animation::setDurationFactor(0); }
  ~ActiveViewTest() override {
    animation::setDurationFactor(1);
  }

  // The order of these members matters: local times are worked out in this zone, and the root must
  // find the fake clock in place when it is built. Destruction runs the other way round, so the
  // root goes before both.
  test::ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 11, 3, 59)};
  std::unique_ptr<PlannerApp> root = test::makePlannerRoot({1280, 800});
  AppRouter& router = root->router();
  ActiveSchedulingView* view = nullptr;

  // A day start of 4 makes 03:59 belong to the day before. It is set before a test opens its view,
  // so the view begins on the 10th.
  void SetUp() override { root->settings().setDayStartHour(4); }

  // The view where the desktop shell puts it: one instance whose flag
  // follows the route.
  void open(AppSurface surface) {
    // The route is set before the view exists, so this change does not reach it through the
    // signal; the constructor argument carries the first state instead. The view is the context
    // object of the connection, which therefore ends when the view is destroyed.
    router.go(AppRoute::of(surface));
    view = new ActiveSchedulingView(surface != AppSurface::Active);
    QObject::connect(&router, &AppRouter::changed, view,
                     [this] { view->setPlanning(router.current().surface != AppSurface::Active); });
    root->setScreen(view);
    root->show();
    QApplication::processEvents();
  }

  ScheduleView* schedule() const { return view->findChild<ScheduleView*>(); }
  // The page shows a single day, so the first entry of the config is the day on display.
  DateTime shownDay() const { return schedule()->config().days.first(); }
  QString dateText() const { return view->findChild<QLabel*>(QStringLiteral("shownDate"))->text(); }
  QPushButton* todayButton() const {
    for (QPushButton* b : view->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Today")) return b;
    return nullptr;
  }
  // Clicks the first button with this tooltip. FAIL() leaves just this helper, so a test goes on
  // after a missing button, marked as failed.
  void click(const QString& toolTip) {
    for (QToolButton* b : view->findChildren<QToolButton*>())
      if (b->toolTip() == toolTip) return QTest::mouseClick(b, Qt::LeftButton);
    FAIL() << "no button " << toolTip.toStdString();
  }
  // What the 60-second timer does when it fires.
  void runDayCheck() {
    // Fires the named timer at once instead of waiting a minute. The minute is passed along as the
    // interval the timer is expected to have.
    ASSERT_TRUE(test::fireTimer(*view, QStringLiteral("dayCheck"), std::chrono::minutes(1)));
  }
};

}  // namespace

TEST_F(ActiveViewTest, ActiveMovesToTheNewDayAtTheFirstCheckAfterTheDayStart) {
  open(AppSurface::Active);
  EXPECT_EQ(shownDay(), day(3, 10)) << "03:59 still belongs to Tuesday";
  runDayCheck();
  EXPECT_EQ(shownDay(), day(3, 10));

  // Forty seconds late on purpose of the case: a check need not fall exactly on 04:00 to notice
  // the new day.
  clock.set(DateTime::local(2026, 3, 11, 4, 0, 40));
  runDayCheck();
  EXPECT_EQ(shownDay(), day(3, 11));
}

TEST_F(ActiveViewTest, AnAgendaOnAnotherDayKeepsItWhenTheDayTurns) {
  struct Case {
    const char* label;
    int steps;  // from the old today, with the chevrons
    DateTime after;
  };
  // An agenda still on the old today moves along to the 11th. One that was moved away stays put:
  // two steps on from the 10th is the 12th, one step back is the 9th.
  for (const Case& c : {Case{"on the old today", 0, day(3, 11)}, Case{"two days on", 2, day(3, 12)},
                        Case{"the day before", -1, day(3, 9)}}) {
    // Each case needs the clock back before 04:00, or the new view would start on the 11th and the
    // steps would count from there.
    clock.set(DateTime::local(2026, 3, 11, 3, 59));
    open(AppSurface::Plan);
    for (int i = 0; i < std::abs(c.steps); ++i)
      click(c.steps > 0 ? QStringLiteral("Next day") : QStringLiteral("Previous day"));
    clock.set(DateTime::local(2026, 3, 11, 4, 1));
    runDayCheck();
    EXPECT_EQ(shownDay(), c.after) << c.label;
  }
}

TEST_F(ActiveViewTest, APendingScheduleDayOpensTheAgendaOnItFromEitherSurface) {
  for (AppSurface from : {AppSurface::Active, AppSurface::Plan}) {
    open(from);
    // The time of day is dropped: 15:30 on 2 April opens the day of 2 April. The request also
    // switches the surface, so a view that was on Active ends up planning.
    router.openScheduleDay(DateTime::local(2026, 4, 2, 15, 30));
    EXPECT_TRUE(view->planning());
    EXPECT_EQ(shownDay(), day(4, 2)) << surfaceName(from).toStdString();
    // Taking the pending day empties it, so a second take finds nothing; a leftover would pull a
    // later view to that day again.
    EXPECT_EQ(router.takePendingScheduleDay(), std::nullopt) << "the view took it";
    QToolButton* agenda = nullptr;
    for (QToolButton* b : view->findChildren<QToolButton*>())
      if (b->text() == QStringLiteral("Agenda")) agenda = b;
    ASSERT_NE(agenda, nullptr);
    EXPECT_TRUE(agenda->isChecked());
  }
}

TEST_F(ActiveViewTest, PlanToActiveLandsOnTheLogicalTodayActiveToPlanKeepsTheDay) {
  open(AppSurface::Active);
  // goTab() changes the route, and the connection made in open() passes the new planning flag to
  // the same view.
  router.goTab(AppSurface::Plan);
  EXPECT_TRUE(view->planning());
  EXPECT_EQ(shownDay(), day(3, 10)) << "the day Active showed, not the calendar date";

  click(QStringLiteral("Next day"));
  click(QStringLiteral("Next day"));
  EXPECT_EQ(shownDay(), day(3, 12));
  router.goTab(AppSurface::Active);
  EXPECT_EQ(shownDay(), day(3, 10));
}

TEST_F(ActiveViewTest, ChevronsStepCalendarDaysAcrossDaylightSavingNights) {
  open(AppSurface::Plan);
  struct Case {
    // Steps of a fixed 24 hours would fail here. From midnight on 25 October they reach 23:00 the
    // same day, and from midnight on 30 March back they reach 23:00 on the 28th, skipping the
    // 29th.
    DateTime from;
    const char* button;
    DateTime to;
  };
  // 29 March has 23 hours in Berlin, 25 October 25 hours.
  for (const Case& c :
       {Case{day(3, 28), "Next day", day(3, 29)}, Case{day(3, 29), "Next day", day(3, 30)},
        Case{day(3, 30), "Previous day", day(3, 29)}, Case{day(3, 29), "Previous day", day(3, 28)},
        Case{day(10, 25), "Next day", day(10, 26)},
        Case{day(10, 26), "Previous day", day(10, 25)}}) {
    // Places the view straight on the starting day, so each case stands alone whatever day the
    // last one ended on.
    router.openScheduleDay(c.from);
    click(QString::fromLatin1(c.button));
    EXPECT_EQ(shownDay(), c.to) << c.from.toIso8601().toStdString() << " " << c.button;
    EXPECT_EQ(dateText(), fmtFullDate(c.to));
  }
}

TEST_F(ActiveViewTest, TodayIsOfferedOnlyOffTheLogicalToday) {
  open(AppSurface::Plan);
  // This pointer is used after several day changes, so the button has to be updated in place and
  // not rebuilt with the schedule.
  QPushButton* today = todayButton();
  ASSERT_NE(today, nullptr);
  EXPECT_FALSE(today->isEnabled()) << "Tuesday is today until 04:00";

  click(QStringLiteral("Next day"));
  EXPECT_EQ(shownDay(), day(3, 11)) << "the calendar date is another day";
  EXPECT_TRUE(today->isEnabled());
  QTest::mouseClick(today, Qt::LeftButton);
  EXPECT_EQ(shownDay(), day(3, 10));
  EXPECT_FALSE(today->isEnabled());
}

TEST_F(ActiveViewTest, ActiveToPlanSlidesThePanelsHalfAWidthLeft) {
  // Turns real durations back on, since a slide of zero length has no frames in between to
  // measure.
  animation::setDurationFactor(1);
  open(AppSurface::Active);
  const QWidget* now = view->findChild<QWidget*>(QStringLiteral("nowPanel"));
  const QWidget* tasks = view->findChild<QWidget*>(QStringLiteral("tasksPanel"));
  const QWidget* column = view->findChild<QWidget*>(QStringLiteral("dayColumn"));
  const QWidget* bar = view->findChild<QWidget*>(QStringLiteral("modeBarBox"));
  const QWidget* header = view->findChild<QWidget*>(QStringLiteral("dayHeaderBox"));
  const int w = now->parentWidget()->width();
  ASSERT_EQ(w, 1280);
  EXPECT_EQ(now->width(), w / 2);

  router.goTab(AppSurface::Plan);
  auto* slide = view->findChild<QVariantAnimation*>(QStringLiteral("planningSlide"));
  ASSERT_EQ(slide->state(), QAbstractAnimation::Running);
  ASSERT_EQ(slide->duration(), 350);
  // Pausing stops the clock-driven progress, so setCurrentTime() alone decides the frame and the
  // positions do not depend on the machine's speed.
  slide->pause();
  struct Frame {
    int ms;
    // At 70 of 350 ms the eased progress is 4 × 0.2³ = 0.032. The panels have then moved 640 ×
    // 0.032 = 20 px, the bar is 44 × 0.032 = 1 px high and the header 52 × 0.032 = 2 px, after
    // rounding. At 175 ms each value is exactly halfway.
    int now, tasks, column, bar, header;
  };
  // Ease-in-out cubic: 3.2 % of the way after a fifth of the time.
  for (const Frame& f :
       {Frame{0, 0, w, w / 2, 0, 0}, Frame{70, -20, w - 20, w / 2 - 20, 1, 2},
        Frame{175, -w / 4, 3 * w / 4, w / 4, 22, 26}, Frame{350, -w / 2, w / 2, 0, 44, 52}}) {
    slide->setCurrentTime(f.ms);
    EXPECT_EQ(now->x(), f.now) << f.ms << " ms";
    EXPECT_EQ(tasks->x(), f.tasks) << f.ms << " ms";
    EXPECT_EQ(column->x(), f.column) << f.ms << " ms";
    EXPECT_EQ(bar->height(), f.bar) << f.ms << " ms";
    EXPECT_EQ(header->height(), f.header) << f.ms << " ms";
  }
}

TEST_F(ActiveViewTest, ZoomAndDayStartCarryIntoTheNextDaysSchedule) {
  open(AppSurface::Plan);
  ScheduleView* first = schedule();
  EXPECT_EQ(first->config().hourHeight, 80);
  EXPECT_FALSE(first->config().showDayHeaders);
  EXPECT_EQ(first->config().dayStartMinutes, 240);
  // Calls the config's callback directly, the way a zoom reports itself to the page.
  first->config().onZoomChanged(1.6);
  EXPECT_EQ(schedule(), first) << "a zoom is stored without a rebuild";

  click(QStringLiteral("Next day"));
  ScheduleView* second = schedule();
  // The two pointers are compared without using the first again, as the old schedule may be gone
  // by now.
  EXPECT_NE(second, first) << "a new day is a fresh schedule";
  EXPECT_EQ(second->config().initialZoom, 1.6);

  // The day start is held in minutes, so 6 o'clock becomes 360. The stored zoom has to survive
  // this change as well.
  root->settings().setDayStartHour(6);
  EXPECT_EQ(schedule()->config().dayStartMinutes, 360);
  EXPECT_EQ(schedule()->config().initialZoom, 1.6);
}

TEST_F(ActiveViewTest, ANewEventOnAnotherDayMovesActiveThereAndFocusesIt) {
  // 02:30 on the 14th belongs to the logical day of the 13th.
  const DateTime start = DateTime::local(2026, 3, 14, 2, 30);
  auto made = test::ModelRecords{root->appState()}.event(QStringLiteral("late"), start);
  // The stub answers the new-event request with the prepared event and ignores the time it is
  // offered, so the result does not depend on the clock.
  test::StubEventEditors dialog(root.get(), [made](DateTime) { return made; });
  open(AppSurface::Active);
  QTest::mouseClick(schedule()->newEventButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(view->planning());
  EXPECT_EQ(shownDay(), day(3, 13));
  EXPECT_EQ(schedule()->config().focusTime, start);
}

// With LUMENFOLD_SNAPSHOT_DIR set, Active and Plan in both looks and two
// widths are saved to look at.
TEST_F(ActiveViewTest, LooksInEachThemeAndWidth) {
  // At 10:20 the day start has passed, so the logical today is the 11th, where the events below
  // lie. "Deep work" runs from 9:45 to 11:45 and is the current one.
  clock.set(DateTime::local(2026, 3, 11, 10, 20));
  test::ModelRecords records{root->appState()};
  struct Item {
    const char* id;
    int hour, minute, minutes;
  };
  for (const Item& item : {Item{"Standup", 9, 0, 30}, Item{"Deep work", 9, 45, 120},
                           Item{"Lunch", 12, 30, 60}, Item{"Review", 15, 0, 45}}) {
    auto e = records.event(QString::fromLatin1(item.id),
                           DateTime::local(2026, 3, 11, item.hour, item.minute));
    e->durationMinutes = item.minutes;
  }
  open(AppSurface::Active);
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    root->settings().setThemeMode(mode);
    for (int width : {1280, 560}) {
      root->resize(width, 800);
      for (AppSurface surface : {AppSurface::Active, AppSurface::Plan}) {
        router.goTab(surface);
        QApplication::processEvents();
        const QImage image = root->grab().toImage();
        if (surface == AppSurface::Active) {
          // Samples a point 2 px from the left edge at mid-height. This holds for Active alone,
          // because in Plan the Now panel has slid out to the left.
          EXPECT_EQ(image.pixelColor(2, image.height() / 2).rgb(),
                    toQColor(root->theme().colors.surface).rgb())
              << "the Now half is a blank surface";
        }
        test::saveSnapshot(image, QStringLiteral("active_%1_%2_%3")
                                      .arg(surfaceName(surface))
                                      .arg(mode == ThemeMode::light ? "light" : "dark")
                                      .arg(width));
      }
    }
  }
  // An accent colour, and a day other than today, where "Today" is offered.
  root->settings().setSeed(0xff6750a4);
  // The loops end on Plan in the dark look, so these last pictures show that state, and the "Next
  // day" button is there to click.
  root->resize(1280, 800);
  QApplication::processEvents();
  test::saveSnapshot(root->grab().toImage(), QStringLiteral("active_plan_purple_today"));
  click(QStringLiteral("Next day"));
  QApplication::processEvents();
  test::saveSnapshot(root->grab().toImage(), QStringLiteral("active_plan_purple_next"));
}
