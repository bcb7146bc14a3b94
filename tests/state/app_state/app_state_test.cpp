/*
 * Checks how AppState announces changes, caches derived answers, decides edit rights, groups work
 * into undo entries and hands out its services. Tests build their own AppState, so no state passes
 * between them; ModelRecords makes records where they are needed, and a NotificationLog writes
 * down signals in firing order. The routing tests are table-driven: a case builds its records,
 * touch() receives them, and the logged names are compared as a whole list, so a wrong order, a
 * missing bus and a repeated one fail alike. The log must be connected before the call under test,
 * and undo enabled before the operations whose entries are counted.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app_state_fixture.h"
#include "models/canvas.h"
#include "state/services/chapter_service.h"
#include "state/services/project/project_service.h"
#include "state/services/template_service.h"
#include "util/date_time.h"

namespace lumenfold::test {
namespace {

// Writes, in order, who was told of a change: "model" or a bus's name.
struct NotificationLog {
  // The lambdas capture `this` and are connected without a receiver object, so the log must stay
  // at its address and still exist whenever the app sends a signal.
  explicit NotificationLog(AppState& app) {
    QObject::connect(&app, &AppState::changed, [this] { entries << "model"; });
    const std::pair<const ChangeBus*, const char*> buses[] = {
        {&app.itemsBus(), "items"}, {&app.projectsBus(), "projects"},   {&app.tagsBus(), "tags"},
        {&app.usersBus(), "users"}, {&app.calendarsBus(), "calendars"}, {&app.weatherBus(), "weather"}};
    for (const auto& [bus, name] : buses) {
      // The pointer is captured by value because the array it comes from is gone when the signal
      // arrives, while the string literal lives on.
      QObject::connect(bus, &ChangeBus::changed, [this, name] { entries << name; });
    }
  }
  QStringList entries;
};

// Compared entry by entry, so the order counts: it is the order in which the buses fire.
const QStringList kAllBuses = {"items", "projects", "tags", "users", "calendars", "weather"};

// The records come from a function because they are made in the AppState of the running test,
// which does not exist yet when the cases are declared.
struct RoutingCase {
  const char* name;
  std::function<TouchList(ModelRecords&)> records;
  QStringList expected;
};

class RoutingTest : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(RoutingTest, ModelFirstThenEachConcernedBusOnce) {
  AppState app;
  ModelRecords make{app};
  const TouchList records = GetParam().records(make);
  // Connected after the records are made, so nothing that making them announces gets into the
  // entries.
  NotificationLog log(app);
  app.touch(records);
  EXPECT_EQ(log.entries, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RoutingTest,
    ::testing::Values(
        RoutingCase{
            "TwoTasksAndAnEvent",
            [](ModelRecords& m) -> TouchList {
              // Three records of two types share one bus, so "items" is expected once, not three
              // times.
              return {m.task("t1"), m.task("t2"), m.event("e1", DateTime::local(2026, 3, 2, 9))};
            },
            {"model", "items"}},
        RoutingCase{"NoRecords", [](ModelRecords&) { return TouchList{}; },
                    QStringList{"model"} + kAllBuses},
        RoutingCase{"FixedOrderWhateverTheListOrder",
                    [](ModelRecords& m) -> TouchList {
                      // This user is put in no store and still reaches the users bus. The list
                      // runs tag, user, canvas, chapter, while the entries keep the fixed order of
                      // the buses.
                      auto user = std::make_shared<AppUser>("u", "U", "x");
                      return {m.tag("l1"), user, m.canvas("c1"), m.chapter("ch1")};
                    },
                    {"model", "items", "projects", "tags", "users"}},
        RoutingCase{"CalendarsAndWeather",
                    [](ModelRecords& m) -> TouchList {
                      auto cal = std::make_shared<Calendar>(Calendar::Args{.id = "cal"});
                      auto w = std::make_shared<WeatherRecord>(WeatherRecord::Args{.id = "w"});
                      m.app.calendarStore().add(cal);
                      m.app.weatherStore().add(w);
                      return {w, cal, m.goal("g1")};
                    },
                    {"model", "projects", "calendars", "weather"}},
        RoutingCase{"OnlyOtherTypes",
                    [](ModelRecords&) -> TouchList { return {std::make_shared<ModelObject>()}; },
                    {"model"}}),
    [](const auto& info) { return info.param.name; });

// The reverse of touch() with an empty list, which tells the model first and then the same six
// buses.
TEST(AppStateNotifyTest, NotifyAllFiresTheBusesBeforeTheModel) {
  AppState app;
  NotificationLog log(app);
  app.notifyAll();
  EXPECT_EQ(log.entries, kAllBuses + QStringList{"model"});
}

// Without a touch(), a rename goes out on the users bus first and the model's signal follows, as
// in notifyAll().
TEST(AppStateNotifyTest, ProfileChangesReachTheUsersBusThenTheModel) {
  AppState app;
  NotificationLog log(app);
  app.users().renameUser(*app.users().users.front(), "Someone");
  EXPECT_EQ(log.entries, (QStringList{"users", "model"}));
}

TEST(AppStateTest, ConstructionLeavesTheDefaultProfileAndUndoOff) {
  AppState app;
  ASSERT_EQ(app.users().users.size(), 1u);
  EXPECT_EQ(app.users().users.front()->id, "default");
  EXPECT_FALSE(app.undo().isEnabled());
  EXPECT_FALSE(app.hasPersistence());
}

// The memo caches answer from what they saw until a change is announced,
// and recompute after it.
TEST(AppStateCacheTest, RecomputedAfterAChangeAndNotBefore) {
  FakeClock clock(DateTime::local(2026, 3, 2, 8));
  AppState app;
  ModelRecords make{app};
  const auto task = make.task("t1");
  const auto event = make.event("e1", DateTime::local(2026, 3, 2, 10));
  const auto prerequisite = make.task("t0");
  make.goal("g1");

  // These first reads fill the caches with negative answers. Without them the reads after the
  // edits would compute afresh and the test would prove nothing about caching.
  EXPECT_FALSE(app.taskIsScheduled(*task));
  EXPECT_FALSE(app.dependedUpon().contains("t0"));
  EXPECT_FALSE(app.goalHasSubcanvas("g1"));

  // Direct writes to the records announce nothing, so the three answers below are now out of date
  // and must stay so until touch().
  event->taskIds.append("t1");
  task->dependencyIds.append("t0");
  make.canvas("sub", QStringLiteral("g1"));
  EXPECT_FALSE(app.taskIsScheduled(*task));
  EXPECT_FALSE(app.dependedUpon().contains("t0"));
  EXPECT_FALSE(app.goalHasSubcanvas("g1"));

  // Starts at -1 to tell a listener that never ran from one that saw false (0) or true (1).
  int seenByListener = -1;
  QObject::connect(&app, &AppState::changed, [&] { seenByListener = app.taskIsScheduled(*task); });
  // Only the event is touched, yet the answers about the dependency and the sub-canvas are renewed
  // too: one change drops all three.
  app.touch({event});
  EXPECT_EQ(seenByListener, 1) << "listeners already see fresh answers";
  EXPECT_TRUE(app.taskIsScheduled(*task));
  EXPECT_TRUE(app.dependedUpon().contains("t0"));
  EXPECT_TRUE(app.goalHasSubcanvas("g1"));
}

TEST(AppStateTest, CanEditShare) {
  AppState app;
  EXPECT_TRUE(app.canEditShare(QStringLiteral("s1"))) << "no resolver: everything editable";
  // The resolver has three answers: no, yes and no opinion. Only a plain false takes the edit
  // right away.
  app.setShareEditResolver([](const QString& id) -> std::optional<bool> {
    if (id == "viewer") return false;
    if (id == "editor") return true;
    return std::nullopt;
  });
  EXPECT_TRUE(app.canEditShare(std::nullopt));
  EXPECT_TRUE(app.canEditShare(QStringLiteral("editor")));
  EXPECT_FALSE(app.canEditShare(QStringLiteral("viewer")));
  EXPECT_TRUE(app.canEditShare(QStringLiteral("unknown"))) << "no answer counts as editable";
}

TEST(AppStateTest, CalendarVisibilityAndSubscription) {
  AppState app;
  auto hidden = std::make_shared<Calendar>(Calendar::Args{.id = "hidden", .enabled = false});
  auto feed = std::make_shared<Calendar>(
      Calendar::Args{.id = "feed", .sourceUrl = "https://example.org/a.ics"});
  app.calendarStore().add(hidden);
  app.calendarStore().add(feed);
  // No calendar id, or the id of a calendar not in the store, counts as visible; a stored calendar
  // with enabled = false is hidden.
  EXPECT_TRUE(app.calendarVisible(std::nullopt));
  EXPECT_TRUE(app.calendarVisible(QStringLiteral("gone")));
  EXPECT_FALSE(app.calendarVisible(QStringLiteral("hidden")));
  EXPECT_FALSE(app.isSubscriptionCalendar(QStringLiteral("gone")));
  EXPECT_FALSE(app.isSubscriptionCalendar(QStringLiteral("hidden")));
  EXPECT_TRUE(app.isSubscriptionCalendar(QStringLiteral("feed")));
}

TEST(AppStateTransactionTest, OneLabelledEntryPerOperationAndTheOuterLabelWins) {
  AppState app;
  ModelRecords make{app};
  const auto parent = make.task("p");
  // Enabled after the parent is made, so the stack starts empty and the sizes below count only the
  // operations under test.
  app.undo().enable();

  const auto sub = app.addSubtask(parent, "Step");
  ASSERT_TRUE(sub);
  EXPECT_EQ(app.undo().undoLabel(), "Add subtask");

  // The direct edit and the nested removeSubtask() share one transaction, which gives one entry:
  // addSubtask made the first, this makes the second, hence a size of 2.
  app.undo().transact(QStringLiteral("Edit task"), [&] {
    parent->name = "Renamed";
    app.markTask(parent);
    app.removeSubtask(sub);
  });
  EXPECT_EQ(app.undo().undoStack().size(), 2u);
  EXPECT_EQ(app.undo().undoLabel(), "Edit task");

  // One undo takes back both halves, the rename and the removal, but not the earlier addSubtask.
  app.undo().undo();
  EXPECT_EQ(app.taskStore().byId("p")->name, "p");
  EXPECT_TRUE(app.taskStore().byId(sub->id));
}

TEST(AppStateTransactionTest, RefusedOperationLeavesNoEntry) {
  AppState app;
  ModelRecords make{app};
  const auto parent = make.task("p");
  parent->shareId = "viewer";
  app.setShareEditResolver([](const QString&) { return false; });
  app.undo().enable();
  EXPECT_FALSE(app.addSubtask(parent, "Step"));
  EXPECT_TRUE(app.undo().undoStack().empty());
}

TEST(AppStateTest, BatchNotifiesOnceAtTheEnd) {
  AppState app;
  ModelRecords make{app};
  NotificationLog log(app);
  app.beginBatch();
  // Both touches are held back. At the end their records are merged: the model once, then items
  // for the task and projects for the goal.
  app.touch({make.task("a")});
  app.touch({make.goal("g")});
  EXPECT_TRUE(log.entries.isEmpty());
  app.endBatch();
  EXPECT_EQ(log.entries, (QStringList{"model", "items", "projects"}));
}

TEST(AppStateServicesTest, MadeOnFirstUseWithTheModelsProfileAndShareCheck) {
  AppState app;
  // The uid and the resolver are set before the first call of chapterService(), and the chapter
  // made through it has to follow both.
  app.users().uid = "someone";
  app.setShareEditResolver([](const QString& id) { return id != "viewer"; });
  const auto mine = app.chapterService().addChapter("Mine", DateTime::local(2026, 3, 1),
                                                    DateTime::local(2026, 3, 5));
  EXPECT_EQ(mine->ownerId, "someone");
  mine->shareId = "viewer";
  // The chapter now belongs to a share the resolver refuses, so the rename leaves the name as it
  // was.
  app.chapterService().renameChapter(mine, "Renamed");
  EXPECT_EQ(mine->name, "Mine");
  // Comparing addresses shows that repeated calls return the same object instead of building a new
  // one.
  EXPECT_EQ(&app.templateService(), &app.templateService());
  EXPECT_EQ(&app.templateCodec(), &app.templateCodec());
  EXPECT_EQ(&app.taskListCodec(), &app.taskListCodec());
  EXPECT_EQ(&app.projectTreeCodec(), &app.projects().treeCodec());
  EXPECT_FALSE(app.hasPersistence()) << "nothing here needed the database";
  EXPECT_EQ(app.projects().createCanvas("Plan")->ownerId, "someone");
}

}  // namespace
}  // namespace lumenfold::test
