/*
 * Asks AppState which tasks and events belong to a day, and checks the answers at day boundaries,
 * under hiding rules and while a drag is previewed. Two notions of a day appear: the previewed
 * event queries take a day start in minutes, while the task lists go by the calendar date. A drag
 * preview lies over the stored events, so queries hand out altered copies and leave the records
 * alone. Some answers, such as a project's colour, are remembered until a change is announced with
 * touch(). Cases that depend on the zone or the clock set it before they build AppState.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app_state_fixture.h"
#include "state/services/project/project_service.h"
#include "support/test_support.h"
#include "util/date_time.h"
#include "util/dates.h"

namespace lumenfold::test {
namespace {

// Keeps the order of the records, so comparing two results checks their order as well as their
// members.
QStringList idsOf(const auto& records) {
  QStringList ids;
  for (const auto& r : records) ids << r->id;
  return ids;
}

std::shared_ptr<Calendar> calendar(AppState& app, const QString& id, bool enabled = true) {
  auto c = std::make_shared<Calendar>(Calendar::Args{.id = id, .enabled = enabled});
  app.calendarStore().add(c);
  return c;
}

// A day's tasks are found through the date index: in zones far from UTC and
// across a change of summer time, with dates read in UTC or local time,
// they are exactly the top-level tasks whose date falls on the day, in the
// order a walk over the whole store gives.
TEST(TasksOnTest, MatchesAWalkOverEveryTask) {
  // The first two zones lie at UTC+14 and UTC-11, so a date read in UTC often falls on another
  // local day. Berlin puts its clocks forward on 29 March 2026, the day asked for.
  for (const char* zoneName : {"Pacific/Kiritimati", "Pacific/Pago_Pago", "Europe/Berlin"}) {
    SCOPED_TRACE(zoneName);
    ScopedTimeZone zone(zoneName);
    AppState app;
    ModelRecords make{app};
    const DateTime day = DateTime::local(2026, 3, 29, 12);
    int n = 0;
    for (int hours = -24 * 4; hours <= 24 * 4; ++hours) {
      // Adding 96 keeps the division and the remainder from going negative. For hours = -1 this
      // gives 95 / 24 = 3 and 95 % 24 = 23, which is 28 March 23:00; for hours = 0 it gives 29
      // March 0:00.
      const DateTime local = DateTime::local(2026, 3, 25 + (hours + 96) / 24, (hours + 96) % 24);
      const DateTime utc = DateTime::utc(2026, 3, 25 + (hours + 96) / 24, (hours + 96) % 24);
      make.task(QStringLiteral("l%1").arg(n), {.assignedDate = local});
      make.task(QStringLiteral("u%1").arg(n), {.assignedDate = utc});
      ++n;
    }
    // Dated on the day itself, so that having a parent is the only reason to leave it out.
    make.task("child", {.assignedDate = day, .parentId = QStringLiteral("l0")});
    make.task("undated");
    // Drops what was derived while the tasks were being added, so the query below works from the
    // full store.
    app.invalidateDerivedCaches();

    AppState::TaskList walked;
    for (const auto& t : app.taskStore().live()) {
      if (!t->parentId && t->assignedDate && sameDay(*t->assignedDate, day)) walked.push_back(t);
    }
    // Guards against a hollow pass, in which both the walk and the index find nothing.
    ASSERT_FALSE(walked.empty());
    EXPECT_EQ(idsOf(app.tasksOn(day)), idsOf(app.sortTasks(walked)));
  }
}

// The order of the members matters, as they are built from top to bottom: the zone must be in
// force before the app and the local dates are made, and make needs the finished app.
struct PreviewTest : ::testing::Test {
  ScopedTimeZone zone{"Europe/Berlin"};
  AppState app;
  ModelRecords make{app};
  const DateTime the4th = DateTime::local(2026, 3, 4);
  const DateTime the5th = DateTime::local(2026, 3, 5);
};

TEST_F(PreviewTest, EventsAreFiledByTheLogicalDayOfTheirStart) {
  make.event("early", DateTime::local(2026, 3, 5, 2));
  make.event("atStart", DateTime::local(2026, 3, 5, 4));
  // With a day start of 240 minutes, the day runs from 4:00. The event at 2:00 on the 5th is filed
  // under the 4th, and the one at exactly 4:00 opens the 5th.
  const auto days = app.previewedEventsForDays({the4th, the5th}, 240);
  ASSERT_EQ(days.size(), 2);
  EXPECT_EQ(idsOf(days[0]), QStringList{"early"});
  EXPECT_EQ(idsOf(days[1]), QStringList{"atStart"});
  // With a day start of 0, the logical day is the calendar day, and both events fall on the 5th.
  EXPECT_EQ(idsOf(app.previewedEventsOn(the5th, 0)), (QStringList{"early", "atStart"}));
}

TEST_F(PreviewTest, DayGivenTwiceFillsOnlyItsLaterSlot) {
  make.event("e", DateTime::local(2026, 3, 5, 9));
  // The answer has one slot for each day asked for, repeats included, so callers can match days by
  // position. The 5th is asked for at 0 and 2, and its event goes to slot 2 alone. tasksForDays
  // differs here: it folds repeated days into one.
  const auto days = app.previewedEventsForDays({the5th, the4th, the5th}, 0);
  ASSERT_EQ(days.size(), 3);
  EXPECT_TRUE(days[0].isEmpty());
  EXPECT_TRUE(days[1].isEmpty());
  EXPECT_EQ(idsOf(days[2]), QStringList{"e"});
  EXPECT_TRUE(app.previewedEventsForDays({}, 0).isEmpty());
}

TEST_F(PreviewTest, DeletedCalendarStaysListedAndDisabledOneDoesNot) {
  const auto gone = calendar(app, "gone");
  calendar(app, "off", false);
  make.event("orphan", DateTime::local(2026, 3, 5, 9), {.calendarId = QStringLiteral("gone")});
  make.event("hidden", DateTime::local(2026, 3, 5, 10), {.calendarId = QStringLiteral("off")});
  make.event("plain", DateTime::local(2026, 3, 5, 8));
  // The event still names the deleted calendar. A calendar that is gone doesn't hide its events,
  // whereas one that is present and disabled does.
  app.calendarStore().softDelete(*gone);
  EXPECT_EQ(idsOf(app.previewedEventsOn(the5th, 0)), (QStringList{"plain", "orphan"}));
}

// A drag step that only changes lengths hands back the new copies of the
// events it changed; a moved start or a vanished event asks for a new query.
TEST_F(PreviewTest, RelengthenedGivesTheEventsWhoseLengthChanged) {
  const auto a = make.event("a", DateTime::local(2026, 3, 4, 9));
  make.event("b", DateTime::local(2026, 3, 4, 10));
  // Against this earlier preview, "a" goes from 30 to 50 minutes, and "b" goes from 45 back to its
  // stored length, since the new preview no longer names it. Both therefore count as changed.
  const DragPreview before{.durations = {{"a", 30}, {"b", 45}}};
  app.dragPreview().set(DragPreview{.durations = {{"a", 50}}});
  const auto fresh = app.relengthened(before);
  ASSERT_TRUE(fresh);
  ASSERT_EQ(fresh->size(), 2);
  EXPECT_EQ(fresh->value("a")->durationMinutes, 50);
  EXPECT_NE(fresh->value("a"), a) << "a copy, the record untouched";
  EXPECT_EQ(fresh->value("b"), app.eventById("b")) << "no longer previewed: the record itself";
  // Comparing a preview with itself gives an empty map, not nullopt: nothing changed, and no new
  // query is needed.
  EXPECT_TRUE(app.relengthened(DragPreview{.durations = {{"a", 50}}})->isEmpty());

  app.dragPreview().set(DragPreview{.starts = {{"a", DateTime::local(2026, 3, 4, 11)}}});
  EXPECT_FALSE(app.relengthened(before)) << "a start moved";
  app.dragPreview().set(DragPreview{.durations = {{"gone", 20}}});
  EXPECT_FALSE(app.relengthened(before)) << "an event no longer in the store";
  app.dragPreview().set(std::nullopt);
}

TEST_F(PreviewTest, DragPreviewMovesCopiesWhileTheStoreKeepsTheOldValues) {
  const auto moved = make.event("moved", DateTime::local(2026, 3, 4, 9));
  make.event("stays", DateTime::local(2026, 3, 5, 9));
  int previewChanges = 0;
  QObject::connect(&app.dragPreview(), &DragPreviewValue::changed, [&] { ++previewChanges; });
  // The drag takes the event from the 4th at 9:00 to the 5th at 7:00, so it must leave the first
  // day's list and come before "stays" in the second.
  const DragPreview preview{.starts = {{"moved", DateTime::local(2026, 3, 5, 7)}},
                            .durations = {{"moved", 15}}};
  app.dragPreview().set(preview);
  app.dragPreview().set(preview);
  EXPECT_EQ(previewChanges, 1) << "an equal preview is not news";

  const auto days = app.previewedEventsForDays({the4th, the5th}, 0);
  EXPECT_TRUE(days[0].isEmpty());
  ASSERT_EQ(idsOf(days[1]), (QStringList{"moved", "stays"}));
  // A different object from the stored record, which keeps its 9:00 start and its 60 minutes.
  // Writing the drag into the record would change it before the drop.
  EXPECT_NE(days[1][0], moved);
  EXPECT_EQ(days[1][0]->start, DateTime::local(2026, 3, 5, 7));
  EXPECT_EQ(days[1][0]->durationMinutes, 15);
  EXPECT_EQ(moved->start, DateTime::local(2026, 3, 4, 9));
  EXPECT_EQ(moved->durationMinutes, 60);
}

// One listed task and one that the case hides; every task list agrees.
struct VisibilityCase {
  const char* name;
  // Runs before the tasks are made, so it may change the app's records, the arguments the tasks
  // are made from, or both.
  std::function<void(AppState&, ModelRecords&, Task::Args&)> hide;
  bool listed;
};

class GoalVisibleTest : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(GoalVisibleTest, EveryTaskListAgrees) {
  AppState app;
  // The delegated cases compare a goal's assignees with this uid.
  app.users().uid = "me";
  ModelRecords make{app};
  make.canvas("proj");
  make.goal("g", {.canvasId = "proj"});
  Task::Args args{.assignedDate = DateTime::local(2026, 3, 5)};
  GetParam().hide(app, make, args);
  make.task("case", args);
  // Made from the same arguments and then stripped of its date, so the case's rule is tested on
  // the backlog as well as on the dated lists.
  make.task("undated", args)->assignedDate.reset();
  // A subtask must not show up in the top-level lists, whichever case is running.
  make.task("sub", {.assignedDate = DateTime::local(2026, 3, 5), .parentId = QStringLiteral("x")});

  const QStringList dated = GetParam().listed ? QStringList{"case"} : QStringList{};
  const QStringList undated = GetParam().listed ? QStringList{"undated"} : QStringList{};
  // The task is dated at midnight and the query asks at noon: the day counts, not the time.
  EXPECT_EQ(idsOf(app.tasksOn(DateTime::local(2026, 3, 5, 12))), dated);
  EXPECT_EQ(idsOf(app.assignedTasks()), dated);
  EXPECT_EQ(idsOf(app.backlog()), undated);
  const auto byDay = app.tasksForDays({DateTime::local(2026, 3, 5)});
  // The asked day has an entry even when its task is hidden; the entry's list is then empty.
  ASSERT_EQ(byDay.size(), 1);
  EXPECT_EQ(byDay[0].dayKey, "2026-3-5");
  EXPECT_EQ(idsOf(byDay[0].tasks), dated);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoalVisibleTest,
    ::testing::Values(
        VisibilityCase{"NoGoal", [](AppState&, ModelRecords&, Task::Args&) {}, true},
        VisibilityCase{"ActiveGoal",
                       [](AppState&, ModelRecords&, Task::Args& a) { a.goalId = "g"; }, true},
        VisibilityCase{"Archived",
                       [](AppState&, ModelRecords&, Task::Args& a) { a.archived = true; }, false},
        VisibilityCase{"HiddenCalendar",
                       [](AppState& app, ModelRecords&, Task::Args& a) {
                         calendar(app, "off", false);
                         a.calendarId = "off";
                       },
                       false},
        VisibilityCase{"TemplateCanvas",
                       [](AppState& app, ModelRecords&, Task::Args& a) {
                         // Written straight into the record without touch(), which is enough here
                         // because nothing has been asked of the app yet.
                         app.canvasStore().byId("proj")->isTemplate = true;
                         a.goalId = "g";
                       },
                       false},
        VisibilityCase{"InactiveProject",
                       [](AppState& app, ModelRecords&, Task::Args& a) {
                         app.setProjectActive("proj", false);
                         a.goalId = "g";
                       },
                       false},
        VisibilityCase{"InactiveGoal",
                       [](AppState& app, ModelRecords&, Task::Args& a) {
                         app.goalStore().byId("g")->status = GoalStatus::Inactive;
                         a.goalId = "g";
                       },
                       false},
        VisibilityCase{"DelegatedProjectGoalOfSomeoneElse",
                       [](AppState& app, ModelRecords&, Task::Args& a) {
                         const auto proj = app.canvasStore().byId("proj");
                         proj->shareId = "s";
                         proj->delegatedOverride = true;
                         // In a shared project with delegatedOverride set, a goal assigned to
                         // someone else hides its tasks. The next case differs only in the
                         // assignee, "me", and its tasks are listed.
                         app.goalStore().byId("g")->assigneeUids = {"other"};
                         a.goalId = "g";
                       },
                       false},
        VisibilityCase{"DelegatedProjectGoalOfMine",
                       [](AppState& app, ModelRecords&, Task::Args& a) {
                         const auto proj = app.canvasStore().byId("proj");
                         proj->shareId = "s";
                         proj->delegatedOverride = true;
                         app.goalStore().byId("g")->assigneeUids = {"me"};
                         a.goalId = "g";
                       },
                       true},
        VisibilityCase{"DeletedGoal",
                       [](AppState& app, ModelRecords&, Task::Args& a) {
                         // A task that still names a deleted goal stays listed, so deleting a goal
                         // doesn't make its tasks vanish from the day.
                         app.goalStore().softDelete(*app.goalStore().byId("g"));
                         a.goalId = "g";
                       },
                       true}),
    [](const auto& info) { return info.param.name; });

TEST(DayQueriesTest, TasksForDaysUsesTheCalendarDateAndKeysWithoutLeadingZeros) {
  AppState app;
  // The day starts at 4:00, yet the task at 1:00 on the 5th must be listed under the 5th:
  // tasksForDays goes by the calendar date and not by the logical day.
  app.setDayStartMinutes(240);
  ModelRecords make{app};
  make.task("night", {.assignedDate = DateTime::local(2024, 3, 5, 1)});
  make.task("other", {.assignedDate = DateTime::local(2024, 3, 6)});
  const auto byDay = app.tasksForDays(
      {DateTime::local(2024, 3, 5), DateTime::local(2024, 3, 7), DateTime::local(2024, 3, 5, 18)});
  // Three dates give two entries, because 18:00 on the 5th is the same day as the first. The 7th
  // has no tasks and still gets its entry.
  ASSERT_EQ(byDay.size(), 2);
  EXPECT_EQ(byDay[0].dayKey, "2024-3-5");
  EXPECT_EQ(idsOf(byDay[0].tasks), QStringList{"night"});
  EXPECT_EQ(byDay[1].dayKey, "2024-3-7");
  EXPECT_TRUE(byDay[1].tasks.empty());
}

// The day queries skip what lies away from the asked days before working out
// a day: the first and last minutes of the days, across a clock change, stay
// in, and the minutes either side stay out.
TEST(DayQueriesTest, DayListsHoldTheEdgesOfTheirDaysAndNothingBeyond) {
  ScopedTimeZone zone{"Europe/Berlin"};
  AppState app;
  ModelRecords make{app};
  const struct {
    const char* id;
    DateTime at;
  } items[] = {
      {"before", DateTime::local(2026, 3, 28, 23, 59)},
      {"first", DateTime::local(2026, 3, 29, 0, 0)},
      {"afterChange", DateTime::local(2026, 3, 29, 3, 30)},
      {"last", DateTime::local(2026, 3, 31, 23, 59)},
      {"after", DateTime::local(2026, 4, 1, 0, 0)},
      {"farAway", DateTime::local(2031, 3, 30, 12)},
      {"utcDate", DateTime::utc(2026, 3, 30)},
  };
  for (const auto& item : items) {
    make.event(QString::fromLatin1(item.id), item.at);
    make.task(QString::fromLatin1(item.id), {.assignedDate = item.at});
  }
  // Out of order on purpose: the answers must follow the order of the request, so index 0 is the
  // 31st.
  const QList<DateTime> days = {DateTime::local(2026, 3, 31), DateTime::local(2026, 3, 29),
                                DateTime::local(2026, 3, 30)};
  const auto events = app.eventsForDays(days);
  const auto tasks = app.tasksForDays(days);
  ASSERT_EQ(events.size(), 3);
  ASSERT_EQ(tasks.size(), 3);
  EXPECT_EQ(idsOf(events[0].events), QStringList{"last"});
  EXPECT_EQ(idsOf(events[1].events), (QStringList{"first", "afterChange"}));
  EXPECT_EQ(idsOf(events[2].events), QStringList{"utcDate"});
  QStringList taskIds;
  for (const auto& day : tasks) {
    QStringList ids = idsOf(day.tasks);
    // Sorted by id, so this check rests on which tasks a day holds and not on how they are ordered
    // within it.
    ids.sort();
    taskIds << ids.join(u',');
  }
  EXPECT_EQ(taskIds, (QStringList{"last", "afterChange,first", "utcDate"}));
}

// One index of every parent's subtasks answers as subtasksOf does, and
// follows each announced change.
TEST(DayQueriesTest, ShownSubtasksFollowEveryChange) {
  AppState app;
  const auto parent = app.addTask(QStringLiteral("parent"));
  const auto other = app.addTask(QStringLiteral("other"));
  const auto a = app.addSubtask(parent, QStringLiteral("a"));
  const auto b = app.addSubtask(parent, QStringLiteral("b"));
  // Asking here fills the index before the changes below, so a removal or an addition that failed
  // to reach it would show as an outdated list.
  EXPECT_EQ(idsOf(app.shownSubtasksOf(*parent)), idsOf(app.subtasksOf(*parent)));
  EXPECT_EQ(idsOf(app.shownSubtasksOf(*parent)), (QStringList{a->id, b->id}));
  EXPECT_TRUE(app.shownSubtasksOf(*other).empty());
  app.removeSubtask(a);
  EXPECT_EQ(idsOf(app.shownSubtasksOf(*parent)), QStringList{b->id});
  const auto c = app.addSubtask(other, QStringLiteral("c"));
  EXPECT_EQ(idsOf(app.shownSubtasksOf(*other)), QStringList{c->id});
}

TEST(DayQueriesTest, ScheduledOnlyByEventsFromTodayOnOfVisibleCalendars) {
  // The clock stands at noon on the 5th. An event at 8:00 that day still counts although it has
  // passed, because the limit is the day and not the moment. Yesterday's event is too old, and
  // tomorrow's belongs to a disabled calendar.
  FakeClock clock(DateTime::local(2026, 3, 5, 12));
  AppState app;
  ModelRecords make{app};
  calendar(app, "off", false);
  const auto yesterday = make.task("yesterday");
  const auto hidden = make.task("hidden");
  const auto today = make.task("today");
  make.event("e1", DateTime::local(2026, 3, 4, 9), {.taskIds = {"yesterday"}});
  make.event("e2", DateTime::local(2026, 3, 6, 9),
             {.taskIds = {"hidden"}, .calendarId = QStringLiteral("off")});
  make.event("e3", DateTime::local(2026, 3, 5, 8), {.taskIds = {"today"}});
  EXPECT_FALSE(app.taskIsScheduled(*yesterday));
  EXPECT_FALSE(app.taskIsScheduled(*hidden));
  EXPECT_TRUE(app.taskIsScheduled(*today));
}

TEST(DayQueriesTest, ProjectColourRemembersAbsentAnswersUntilTheNextChange) {
  AppState app;
  ModelRecords make{app};
  EXPECT_EQ(app.projectColorForCanvas(std::nullopt), std::nullopt);
  // The unknown id's empty answer is remembered too. The canvas made below gets a colour, but the
  // old answer stands until touch() announces the change.
  EXPECT_EQ(app.projectColorForCanvas(QStringLiteral("later")), std::nullopt);
  const auto canvas = make.canvas("later");
  canvas->colorValue = 0xFF5B6CF0;
  EXPECT_EQ(app.projectColorForCanvas(QStringLiteral("later")), std::nullopt);
  app.touch({canvas});
  EXPECT_EQ(app.projectColorForCanvas(QStringLiteral("later")), 0xFF5B6CF0);

  make.goal("g", {.canvasId = "later"});
  make.canvas("sub", QStringLiteral("g"));
  // The colour comes by way of the tree: "sub" hangs under goal "g", which sits on "later", the
  // coloured root.
  EXPECT_EQ(app.projectColorForCanvas(QStringLiteral("sub")), 0xFF5B6CF0) << "the root's colour";
}

TEST(DayQueriesTest, TemplateCanvasAnswerIsRecomputedAfterTheTreeChanged) {
  AppState app;
  ModelRecords make{app};
  const auto root = make.canvas("root");
  EXPECT_FALSE(app.isTemplateCanvas("root"));
  // Writing the field announces nothing, so the remembered answer stays false until touch(). Code
  // that sets isTemplate directly must announce it in the same way.
  root->isTemplate = true;
  EXPECT_FALSE(app.isTemplateCanvas("root")) << "no change announced yet";
  app.touch({root});
  EXPECT_TRUE(app.isTemplateCanvas("root"));
}

}  // namespace
}  // namespace lumenfold::test
