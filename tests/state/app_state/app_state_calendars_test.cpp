/*
 * Checks how AppState's calendar operations change the stores and which of them leave an undo
 * step. Creating a calendar, changing its members, setting its default mode and importing a task
 * list each add an entry with its own label, while renaming, hiding, deleting, flattening and feed
 * merging add none. Records written straight into the stores go in before undo().enable(), so the
 * history starts with the operations under test.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "app_state_fixture.h"
#include "state/services/calendar_service.h"
#include "support/test_support.h"
#include "util/json.h"

namespace lumenfold::test {
namespace {

// Goes straight to the store instead of through createCalendar, so no undo step can come from the
// set-up. The id doubles as the name, which gives the rename case a known old value, "cal".
std::shared_ptr<Calendar> addCalendar(AppState& app, const QString& id) {
  auto calendar = std::make_shared<Calendar>(Calendar::Args{.id = id, .name = id});
  app.calendarStore().add(calendar);
  return calendar;
}

TEST(AppStateCalendarsTest, CreateWithBlankNameMakesNewCalendarInOneEntry) {
  AppState app;
  app.undo().enable();
  const auto calendar = app.createCalendar("   ");
  ASSERT_TRUE(calendar);
  EXPECT_EQ(calendar->name, "New calendar");
  ASSERT_EQ(app.undo().undoStack().size(), 1u);
  EXPECT_EQ(app.undo().undoLabel(), "Create calendar");
  // The one entry must take the whole creation back. The held pointer keeps the object alive after
  // the undo, so its id can still be used to look for it in the store.
  app.undo().undo();
  EXPECT_FALSE(app.calendarStore().byId(calendar->id));
}

struct QuietCase {
  const char* name;
  std::function<void(AppState&, const std::shared_ptr<Calendar>&)> run;
  // Proves that the operation took effect; without it, an operation that did nothing would also
  // leave the history unchanged and pass.
  std::function<bool(AppState&, const Task&)> happened;
};

class QuietCalendarTest : public ::testing::TestWithParam<QuietCase> {};

// Whole-calendar management changes and saves records but adds no undo step.
TEST_P(QuietCalendarTest, LeavesTheUndoHistoryAsItWas) {
  AppState app;
  ModelRecords make{app};
  const auto calendar = addCalendar(app, "cal");
  const auto member = make.task("t", {.calendarId = QStringLiteral("cal")});
  app.undo().enable();
  // Puts a known entry on top of the stack. The size shows that nothing was pushed or popped, and
  // the label that this entry was not replaced or renamed.
  app.createCalendar("Earlier");
  const auto before = app.undo().undoStack().size();

  GetParam().run(app, calendar);

  // The task is the object made before the operation, so deleting or flattening must clear
  // calendarId on that very record, not on a replacement.
  EXPECT_TRUE(GetParam().happened(app, *member));
  EXPECT_EQ(app.undo().undoStack().size(), before);
  EXPECT_EQ(app.undo().undoLabel(), "Create calendar");
  EXPECT_TRUE(app.tracker().savePending());
}

// The name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Operations, QuietCalendarTest,
    ::testing::Values(
        QuietCase{"Rename",
                  [](AppState& app, const auto& cal) { app.renameCalendar(cal, " Home "); },
                  [](AppState& app, const Task&) {
                    // The blanks around " Home " are trimmed before the name is stored.
                    return app.calendarStore().byId("cal")->name == "Home";
                  }},
        QuietCase{"Hide",
                  [](AppState& app, const auto& cal) { app.setCalendarEnabled(cal, false); },
                  [](AppState& app, const Task&) { return !app.calendarVisible("cal"); }},
        QuietCase{"Delete", [](AppState& app, const auto& cal) { app.deleteCalendar(cal); },
                  [](AppState& app, const Task& t) {
                    return !app.calendarStore().byId("cal") && !t.calendarId;
                  }},
        QuietCase{"Flatten", [](AppState& app, const auto& cal) { app.flattenCalendar(cal); },
                  [](AppState& app, const Task& t) {
                    return !app.calendarStore().byId("cal") && !t.calendarId;
                  }}),
    [](const auto& info) { return info.param.name; });

TEST(AppStateCalendarsTest, MembershipIsUndoableAndMovesTheTopLevelTask) {
  AppState app;
  ModelRecords make{app};
  const auto calendar = addCalendar(app, "cal");
  const auto parent = make.task("p");
  const auto child = make.task("c", {.parentId = QStringLiteral("p")});
  app.undo().enable();

  // Only the subtask is named, yet the calendar is set on its parent: membership belongs to the
  // top-level task.
  app.addTasksToCalendar({child}, calendar);
  EXPECT_EQ(parent->calendarId, "cal");
  EXPECT_EQ(app.undo().undoLabel(), "Add to calendar");

  app.removeTasksFromCalendar({parent});
  EXPECT_FALSE(parent->calendarId);
  EXPECT_EQ(app.undo().undoLabel(), "Remove from calendar");

  // The first undo takes back the removal, which puts "cal" back, and the second takes back the
  // adding. The task is then looked up afresh, so the check holds whether undo restores the object
  // or replaces it.
  app.undo().undo();
  app.undo().undo();
  EXPECT_FALSE(app.taskStore().byId("p")->calendarId);
}

TEST(AppStateCalendarsTest, ClearingTheDefaultModeChangesNoMember) {
  AppState app;
  ModelRecords make{app};
  const auto calendar = addCalendar(app, "cal");
  calendar->defaultModeId = QStringLiteral("m");
  make.event("e", DateTime::local(2026, 3, 2, 9),
             {.modeId = QStringLiteral("m"), .calendarId = QStringLiteral("cal")});
  app.undo().enable();
  // The event has the same mode as the calendar's default, "m", and still keeps it when the
  // default is cleared. The change to the calendar itself is an undoable step.
  EXPECT_EQ(app.setCalendarDefaultMode(calendar, std::nullopt), std::make_pair(0, 0));
  EXPECT_FALSE(calendar->defaultModeId);
  EXPECT_EQ(app.eventStore().byId("e")->modeId, "m");
  EXPECT_EQ(app.undo().undoLabel(), "Set calendar mode");
}

TEST(AppStateCalendarsTest, MergeLeavesTheFetchTimeToTheRefresh) {
  FakeClock clock(DateTime::local(2026, 3, 2, 9));
  AppState app;
  app.undo().enable();
  const auto feed =
      app.subscribeCalendar("https://example.org/feed.ics", QByteArrayView(), false, "Feed");
  ASSERT_TRUE(feed);
  const auto fetched = feed->lastFetchedAt;
  // Moves the clock from 9:00 to 10:00, so a merge that stamped the fetch time would differ from
  // the value copied before.
  clock.advance(std::chrono::hours(1));

  IcsEvent entry;
  entry.id = QStringLiteral("u1");
  entry.name = QStringLiteral("Standup");
  entry.start = DateTime::local(2026, 3, 3, 9);
  const MergeCounts counts = app.mergeFeed(feed, {entry});
  EXPECT_EQ(counts.added, 1);
  EXPECT_EQ(feed->lastFetchedAt, fetched);

  app.markCalendarFetched(feed);
  EXPECT_EQ(feed->lastFetchedAt, clock.now());
  // Subscribing, merging and marking as fetched all ran with undo enabled, and none of them left a
  // step.
  EXPECT_TRUE(app.undo().undoStack().empty());
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value. If the file doesn't
// open, the failure is recorded and the caller goes on with an empty string.
QString readExchange(const QString& name) {
  QFile file(fixturePath(QStringLiteral("exchange/") + name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return QString::fromUtf8(file.readAll());
}

TEST(AppStateCalendarsTest, TaskListImportIsOneStepAndExportsBack) {
  AppState app;
  app.undo().enable();
  const auto list = app.importTaskList(readExchange("errands.lumenlist"));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->name, "Errands");
  ASSERT_EQ(app.undo().undoStack().size(), 1u);
  EXPECT_EQ(app.undo().undoLabel(), "Import task list");

  const Json exported = Json::parse(app.exportCalendarTaskList(*list).toStdString());
  EXPECT_EQ(exported["name"], "Errands");
  // The store was empty before the import, so the list's export must hold as many tasks as the
  // export of all tasks.
  EXPECT_EQ(exported["tasks"].size(),
            Json::parse(app.exportAllTasksList().toStdString())["tasks"].size());

  // A file of another kind is refused with an exception, and the history still holds just the
  // first import.
  EXPECT_THROW(app.importTaskList(readExchange("morning-run.lumentask")), FormatError);
  EXPECT_EQ(app.undo().undoStack().size(), 1u);
}

}  // namespace
}  // namespace lumenfold::test
