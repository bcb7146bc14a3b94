/*
 * Runs an unfinished task through the pass that closes a day, then checks how AppState follows a
 * change of the local UTC offset. A table of cases calls the pass once per row and compares the
 * task with the expected outcome. A second fixture goes through the rollover service instead,
 * where a hold, a pull or an already handled day decides whether a pass runs and who is notified.
 * The offset tests compare event instants before and after a rebase. Throughout, the zone is set
 * first, then the fake clock, then AppState, because local times resolve under whatever zone is in
 * force when they are built.
 */
#include <gtest/gtest.h>

#include "app_state_fixture.h"
#include "state/rollover_service.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

// Fate of the task after one pass. Stays also requires that the store still finds it, so a
// deletion cannot pass as "unchanged".
enum class Outcome { Stays, MovesToToday, Backlogged, Deleted };

// A local wall-clock time in 2026, read only once the test's zone is set.
struct Local {
  int month;
  int day;
  int hour = 0;
  int minute = 0;
  DateTime at() const { return DateTime::local(2026, month, day, hour, minute); }
};

// One row of the table. The times stay plain fields because the table is built outside the test
// body; the body turns them into instants with at(), under the fixture's zone.
struct RolloverCase {
  const char* name;
  Local now;
  // Minutes after midnight at which a new day begins. With 120, 01:30 on 6 March still belongs to
  // 5 March, while 02:00 already belongs to 6 March.
  int dayStartMinutes;
  Local dated;
  // The body overwrites assignedDate from dated, and the share id when viewOnly is set, so a row
  // should not give either of those here.
  Task::Args args;
  Outcome outcome;
  // Last and defaulted, so rows leave it out unless the task belongs to a share that the resolver
  // refuses.
  bool viewOnly = false;
};

// Holding the zone as a member puts it in force before the test body runs, which both at() calls
// depend on.
class RolloverPassTest : public ::testing::TestWithParam<RolloverCase> {
 protected:
  ScopedTimeZone zone_{"Europe/Berlin"};
};

TEST_P(RolloverPassTest, EndOfDayFlagsDecide) {
  const RolloverCase& c = GetParam();
  FakeClock clock(c.now.at());
  AppState app;
  ModelRecords make{app};
  app.setDayStartMinutes(c.dayStartMinutes);
  // A copy, since the parameter is const and its date can only be resolved now.
  Task::Args args = c.args;
  args.assignedDate = c.dated.at();
  if (c.viewOnly) args.sync.shareId = QStringLiteral("viewer");
  const auto task = make.task("t", args);
  // Refuses the id "viewer" and nothing else, so the row shared under "editor" may be changed and
  // the view-only row may not.
  app.setShareEditResolver([](const QString& id) { return id != "viewer"; });

  // Called directly, past the service and its hold, so a row gets exactly one pass whatever day it
  // is.
  app.rolloverIncompleteAssignments();

  const DateTime dated = c.dated.at();
  // The date after the task's own, which is the current date in the rows that move: 5 March gives
  // 6 March, 28 March gives 29 March, 24 October gives 25 October. Stays does not read it, so
  // TodayStays may differ.
  const DateTime today = dated.addDays(1);
  switch (c.outcome) {
    case Outcome::Stays:
      EXPECT_EQ(task->assignedDate, dated);
      EXPECT_TRUE(app.taskStore().byId("t"));
      break;
    case Outcome::MovesToToday:
      ASSERT_TRUE(task->assignedDate);
      // Local midnight of the next calendar date, whatever the night's length.
      EXPECT_EQ(*task->assignedDate, DateTime::local(today.year(), today.month(), today.day()));
      // Carries weight in AtTheDayStartItMoves, which starts with chapter "ch"; the other moving
      // rows never had a chapter.
      EXPECT_FALSE(task->chapterId);
      break;
    case Outcome::Backlogged:
      EXPECT_FALSE(task->assignedDate);
      EXPECT_TRUE(task->claimedBy.isEmpty());
      break;
    case Outcome::Deleted:
      EXPECT_FALSE(app.taskStore().byId("t"));
      break;
  }
  // A task that was changed and kept must be marked for sync, or the new day would stay on this
  // device.
  if (c.outcome == Outcome::MovesToToday || c.outcome == Outcome::Backlogged) {
    EXPECT_TRUE(task->dirty);
  }
}

// Kept as fields, not as a DateTime, because a constant at this scope is initialised before any
// fixture has set the zone.
const Local kFifth{3, 5};

// Rows pair up around a rule: the day start from both sides, both clock changes, and flags that
// compete. A disposable task is deleted even with toNextDay set, whereas completion, a habit id or
// a view-only share keeps the task where it is. The autumn row shows why dates are compared and
// not hours: 23:30 on 25 October lies 48.5 hours after midnight on 24 October, yet is one date
// later.
INSTANTIATE_TEST_SUITE_P(
    Cases, RolloverPassTest,
    ::testing::Values(
        RolloverCase{"BeforeTheDayStartTheDayGoesOn",
                     {3, 6, 1, 30},
                     120,
                     kFifth,
                     {.toNextDay = true},
                     Outcome::Stays},
        RolloverCase{"AtTheDayStartItMoves",
                     {3, 6, 2, 0},
                     120,
                     kFifth,
                     {.toNextDay = true, .chapterId = QStringLiteral("ch")},
                     Outcome::MovesToToday},
        RolloverCase{"AcrossTheSpringForwardNight",
                     {3, 29, 9, 0},
                     0,
                     {3, 28},
                     {.toNextDay = true},
                     Outcome::MovesToToday},
        RolloverCase{"AcrossTheFallBackNight",
                     {10, 25, 23, 30},
                     0,
                     {10, 24},
                     {.toNextDay = true},
                     Outcome::MovesToToday},
        RolloverCase{
            "BacklogDropsTheDayAndSharedClaims",
            {3, 6, 9},
            0,
            kFifth,
            {.toBacklog = true, .claimedBy = {"me"}, .sync = {.shareId = QStringLiteral("editor")}},
            Outcome::Backlogged},
        RolloverCase{"NoFlagStays", {3, 6, 9}, 0, kFifth, {}, Outcome::Stays},
        RolloverCase{"DisposableGoesWhateverElse",
                     {3, 6, 9},
                     0,
                     kFifth,
                     {.isDisposable = true, .toNextDay = true},
                     Outcome::Deleted},
        RolloverCase{"DisposableOfAViewOnlyShareStays",
                     {3, 6, 9},
                     0,
                     kFifth,
                     {.isDisposable = true},
                     Outcome::Stays,
                     true},
        RolloverCase{"CompletedStays",
                     {3, 6, 9},
                     0,
                     kFifth,
                     {.isCompleted = true, .toNextDay = true},
                     Outcome::Stays},
        RolloverCase{"HabitStays",
                     {3, 6, 9},
                     0,
                     kFifth,
                     {.toNextDay = true, .habitId = QStringLiteral("h")},
                     Outcome::Stays},
        RolloverCase{"TodayStays", {3, 5, 23}, 0, kFifth, {.toNextDay = true}, Outcome::Stays}),
    [](const auto& info) { return info.param.name; });

// One task a day overdue at 09:00 on 6 March. Member order matters: the clock and the task's date
// need the zone, and make needs app.
struct RolloverHoldTest : ::testing::Test {
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 6, 9)};
  AppState app;
  ModelRecords make{app};
  std::shared_ptr<Task> task =
      make.task("t", {.assignedDate = DateTime::local(2026, 3, 5), .toNextDay = true});
  int notified = 0;
  int itemsNotified = 0;

  // Connects after the members exist, so creating the task is not counted.
  void SetUp() override {
    QObject::connect(&app, &AppState::changed, [this] { ++notified; });
    QObject::connect(&app.itemsBus(), &ChangeBus::changed, [this] { ++itemsNotified; });
  }
};

TEST_F(RolloverHoldTest, HeldPassMovesNothingButRefreshesAndTriesAgain) {
  bool held = true;
  // Captures held by reference, so the assignment further down lifts the hold without installing
  // another callback.
  app.setHoldRollover([&] { return held; });
  app.startDailyRollover();
  EXPECT_EQ(task->assignedDate, DateTime::local(2026, 3, 5));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(itemsNotified, 1) << "a touch without records reaches every bus";
  // A held attempt must not count as the day's pass. Were 6 March recorded here, the next check
  // would see a handled day and leave the task on the 5th.
  EXPECT_FALSE(app.rollover().lastPassDay());
  EXPECT_TRUE(app.rollover().isRunning());

  held = false;
  app.rollover().checkForNewDay();
  EXPECT_EQ(task->assignedDate, DateTime::local(2026, 3, 6));
  EXPECT_EQ(app.rollover().lastPassDay(), DateTime::local(2026, 3, 6));

  notified = 0;
  app.rollover().checkForNewDay();
  EXPECT_EQ(notified, 0) << "same logical day: nothing to do";
}

// A pass after a pull runs even while the hold is on. The second call finds the task already on 6
// March and stays silent, whereas a day pass with equally little to move still notifies once.
TEST_F(RolloverHoldTest, PullPassIgnoresTheHoldAndIsQuietWhenNothingMoved) {
  app.setHoldRollover([] { return true; });
  app.rollover().reconcileAfterPull();
  EXPECT_EQ(task->assignedDate, DateTime::local(2026, 3, 6));
  EXPECT_EQ(notified, 1);

  notified = 0;
  app.rollover().reconcileAfterPull();
  EXPECT_EQ(notified, 0);
  // An empty function takes the hold away.
  app.setHoldRollover({});
  app.rolloverIncompleteAssignments();
  EXPECT_EQ(notified, 1) << "the forced refresh of a day pass";
}

TEST_F(RolloverHoldTest, PulledTasksRunAPass) {
  app.setHoldRollover([] { return true; });
  RemoteDocuments remote;
  // The document is the task's own and still dated 5 March, so the new date can come from the pass
  // but not from the merge.
  remote.tasks.push_back(task->toJson());
  app.applySyncResponse({}, {}, remote);
  EXPECT_EQ(app.taskStore().byId("t")->assignedDate, DateTime::local(2026, 3, 6));
}

// The first call returns false because AppState started under the same offset. Berlin is at +1
// hour on 6 March and +2 on 30 March, so the next call rebases and notifies, and the one after
// finds the new offset already taken over.
TEST(AppStateTimeZoneTest, RebasesOnlyWhenTheOffsetMoved) {
  ScopedTimeZone zone("Europe/Berlin");
  FakeClock clock(DateTime::local(2026, 3, 6, 9));
  AppState app;
  int notified = 0;
  QObject::connect(&app, &AppState::changed, [&] { ++notified; });
  EXPECT_FALSE(app.rebaseTimezoneIfChanged());
  EXPECT_EQ(notified, 0);

  ModelRecords make{app};
  const auto event = make.event("e", DateTime::local(2026, 3, 6, 10));
  const auto instant = event->start.microsSinceEpoch();
  clock.set(DateTime::local(2026, 3, 30, 9));  // summer time now
  EXPECT_TRUE(app.rebaseTimezoneIfChanged());
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(app.timeZoneOffset(), std::chrono::hours(2));
  // Rebasing may change how the start reads on the clock, but never the moment it stands for.
  EXPECT_EQ(app.eventStore().byId("e")->start.microsSinceEpoch(), instant);
  EXPECT_FALSE(app.rebaseTimezoneIfChanged());
}

TEST(AppStateTimeZoneTest, NoticesTheSystemZoneChangingWhileRunning) {
  ScopedTimeZone zone("Europe/Berlin");
  FakeClock clock(DateTime::local(2026, 3, 6, 9));
  AppState app;
  ModelRecords make{app};
  const auto instant = make.event("e", DateTime::local(2026, 3, 6, 10))->start.microsSinceEpoch();
  EXPECT_FALSE(app.rebaseTimezoneIfChanged());

  // Moved to New York under the running app; nothing else re-reads the zone.
  qputenv("TZ", "America/New_York");
  EXPECT_TRUE(app.rebaseTimezoneIfChanged());
  EXPECT_EQ(app.timeZoneOffset(), std::chrono::hours(-5));
  const auto event = app.eventStore().byId("e");
  EXPECT_EQ(event->start.microsSinceEpoch(), instant);
  // 10:00 in Berlin is 09:00 UTC, which at five hours behind UTC reads as 04:00.
  EXPECT_EQ(event->start.hour(), 4);
  EXPECT_FALSE(app.rebaseTimezoneIfChanged());
}

}  // namespace
}  // namespace lumenfold::test
