#include <gtest/gtest.h>

#include <functional>

#include "app_state_fixture.h"
#include "state/services/project/project_service.h"
#include "support/test_support.h"
#include "util/date_time.h"

namespace lumenfold::test {
namespace {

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
  const auto days = app.previewedEventsForDays({the4th, the5th}, 240);
  ASSERT_EQ(days.size(), 2);
  EXPECT_EQ(idsOf(days[0]), QStringList{"early"});
  EXPECT_EQ(idsOf(days[1]), QStringList{"atStart"});
  EXPECT_EQ(idsOf(app.previewedEventsOn(the5th, 0)), (QStringList{"early", "atStart"}));
}

TEST_F(PreviewTest, DayGivenTwiceFillsOnlyItsLaterSlot) {
  make.event("e", DateTime::local(2026, 3, 5, 9));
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
  app.calendarStore().softDelete(*gone);
  EXPECT_EQ(idsOf(app.previewedEventsOn(the5th, 0)), (QStringList{"plain", "orphan"}));
}

TEST_F(PreviewTest, DragPreviewMovesCopiesWhileTheStoreKeepsTheOldValues) {
  const auto moved = make.event("moved", DateTime::local(2026, 3, 4, 9));
  make.event("stays", DateTime::local(2026, 3, 5, 9));
  int previewChanges = 0;
  QObject::connect(&app.dragPreview(), &DragPreviewValue::changed, [&] { ++previewChanges; });
  const DragPreview preview{.starts = {{"moved", DateTime::local(2026, 3, 5, 7)}},
                            .durations = {{"moved", 15}}};
  app.dragPreview().set(preview);
  app.dragPreview().set(preview);
  EXPECT_EQ(previewChanges, 1) << "an equal preview is not news";

  const auto days = app.previewedEventsForDays({the4th, the5th}, 0);
  EXPECT_TRUE(days[0].isEmpty());
  ASSERT_EQ(idsOf(days[1]), (QStringList{"moved", "stays"}));
  EXPECT_NE(days[1][0], moved);
  EXPECT_EQ(days[1][0]->start, DateTime::local(2026, 3, 5, 7));
  EXPECT_EQ(days[1][0]->durationMinutes, 15);
  EXPECT_EQ(moved->start, DateTime::local(2026, 3, 4, 9));
  EXPECT_EQ(moved->durationMinutes, 60);
}

// One listed task and one that the case hides; every task list agrees.
struct VisibilityCase {
  const char* name;
  std::function<void(AppState&, ModelRecords&, Task::Args&)> hide;
  bool listed;
};

class GoalVisibleTest : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(GoalVisibleTest, EveryTaskListAgrees) {
  AppState app;
  app.users().uid = "me";
  ModelRecords make{app};
  make.canvas("proj");
  make.goal("g", {.canvasId = "proj"});
  Task::Args args{.assignedDate = DateTime::local(2026, 3, 5)};
  GetParam().hide(app, make, args);
  make.task("case", args);
  make.task("undated", args)->assignedDate.reset();
  make.task("sub", {.assignedDate = DateTime::local(2026, 3, 5), .parentId = QStringLiteral("x")});

  const QStringList dated = GetParam().listed ? QStringList{"case"} : QStringList{};
  const QStringList undated = GetParam().listed ? QStringList{"undated"} : QStringList{};
  EXPECT_EQ(idsOf(app.tasksOn(DateTime::local(2026, 3, 5, 12))), dated);
  EXPECT_EQ(idsOf(app.assignedTasks()), dated);
  EXPECT_EQ(idsOf(app.backlog()), undated);
  const auto byDay = app.tasksForDays({DateTime::local(2026, 3, 5)});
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
                         app.goalStore().softDelete(*app.goalStore().byId("g"));
                         a.goalId = "g";
                       },
                       true}),
    [](const auto& info) { return info.param.name; });

TEST(DayQueriesTest, TasksForDaysUsesTheCalendarDateAndKeysWithoutLeadingZeros) {
  AppState app;
  app.setDayStartMinutes(240);
  ModelRecords make{app};
  make.task("night", {.assignedDate = DateTime::local(2024, 3, 5, 1)});
  make.task("other", {.assignedDate = DateTime::local(2024, 3, 6)});
  const auto byDay = app.tasksForDays(
      {DateTime::local(2024, 3, 5), DateTime::local(2024, 3, 7), DateTime::local(2024, 3, 5, 18)});
  ASSERT_EQ(byDay.size(), 2);
  EXPECT_EQ(byDay[0].dayKey, "2024-3-5");
  EXPECT_EQ(idsOf(byDay[0].tasks), QStringList{"night"});
  EXPECT_EQ(byDay[1].dayKey, "2024-3-7");
  EXPECT_TRUE(byDay[1].tasks.empty());
}

TEST(DayQueriesTest, ScheduledOnlyByEventsFromTodayOnOfVisibleCalendars) {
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
  EXPECT_EQ(app.projectColorForCanvas(QStringLiteral("later")), std::nullopt);
  const auto canvas = make.canvas("later");
  canvas->colorValue = 0xFF5B6CF0;
  EXPECT_EQ(app.projectColorForCanvas(QStringLiteral("later")), std::nullopt);
  app.touch({canvas});
  EXPECT_EQ(app.projectColorForCanvas(QStringLiteral("later")), 0xFF5B6CF0);

  make.goal("g", {.canvasId = "later"});
  make.canvas("sub", QStringLiteral("g"));
  EXPECT_EQ(app.projectColorForCanvas(QStringLiteral("sub")), 0xFF5B6CF0) << "the root's colour";
}

TEST(DayQueriesTest, TemplateCanvasAnswerIsRecomputedAfterTheTreeChanged) {
  AppState app;
  ModelRecords make{app};
  const auto root = make.canvas("root");
  EXPECT_FALSE(app.isTemplateCanvas("root"));
  root->isTemplate = true;
  EXPECT_FALSE(app.isTemplateCanvas("root")) << "no change announced yet";
  app.touch({root});
  EXPECT_TRUE(app.isTemplateCanvas("root"));
}

}  // namespace
}  // namespace lumenfold::test
