// An editor keeps the record it opened across undo, redo, merges and
// reloads; what it changes through the model must be saved and undoable.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "../database_test_support.h"
#include "app_state_fixture.h"
#include "state/persistence_coordinator.h"
#include "state/services/template_service.h"
#include "support/test_support.h"
#include "util/dates.h"

namespace lumenfold::test {
namespace {

// A model over a file of its own, loaded, holding a saved task "t" and
// event "e", with undo on as after start-up.
class LiveRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    complete(app.load());
    make.task("t");
    make.event("e", DateTime::utc(2026, 3, 10, 9));
    complete(app.saveFull());
    app.undo().enable();
  }

  // The task as a second model reads it from the file.
  std::shared_ptr<Task> savedTask(const QString& id) {
    complete(app.flush());
    AppState reader;
    complete(reader.load());
    return reader.taskStore().byId(id);
  }

  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  ScopedTimeZone zone_{"UTC"};
  FakeClock clock_{DateTime::utc(2026, 3, 10, 12)};
  AppState app;
  ModelRecords make{app};
};

TEST_F(LiveRecordsTest, AnEditThroughAHeldTaskIsSavedAndUndoableAfterUndoRedoMergeOrReload) {
  const auto attachAndUndo = [&] {
    app.addTaskToEvent(app.eventById("e"), app.taskById("t"));
    app.undo().undo();
  };
  struct Case {
    const char* name;
    std::function<void()> between;
    const char* nameAfter;
  };
  const Case cases[] = {
      {"undo of something else", attachAndUndo, "t"},
      {"redo of something else",
       [&] {
         attachAndUndo();
         app.undo().redo();
       },
       "t"},
      {"remote merge",
       [&] {
         Task remote(Task::Args{.id = "t", .name = "From the phone", .estimatedMinutes = 30});
         remote.updatedAt = app.taskById("t")->updatedAt + std::chrono::minutes(1);
         app.applySyncResponse({}, {}, {.tasks = {remote.toJson()}});
       },
       "From the phone"},
      {"reload", [&] { complete(app.persistence().reloadCurrentUser()); }, "From the phone"},
      {"load", [&] { complete(app.load()); }, "From the phone"},
  };
  int day = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto task = app.taskById("t");  // the editor opens the task
    c.between();
    EXPECT_EQ(app.taskById("t"), task);
    EXPECT_EQ(task->name, c.nameAfter);
    const auto before = task->dueDate;

    const DateTime due = DateTime::utc(2026, 3, ++day);
    app.setTaskDueDate(task, due);
    EXPECT_EQ(app.undo().undoLabel(), "Edit task");
    EXPECT_EQ(savedTask("t")->dueDate, task->dueDate);
    ASSERT_TRUE(task->dueDate);
    EXPECT_EQ(dateOnly(*task->dueDate), dateOnly(due));

    app.undo().undo();
    EXPECT_EQ(task->dueDate, before);
    app.undo().redo();
    EXPECT_EQ(savedTask("t")->dueDate, task->dueDate);
  }
}

// Only a record removed outright and then brought back is a new object; an
// operation given the old one acts on it, and on nothing while it is gone.
TEST_F(LiveRecordsTest, AnOperationActsOnTheStoresRecordForTheIdOrOnNothing) {
  const auto held = app.taskById("t");
  app.deleteTask("t");
  ASSERT_TRUE(app.purgeUnsyncedTombstone("t"));

  app.setTaskDueDate(held, DateTime::utc(2026, 3, 20));
  EXPECT_FALSE(app.taskStore().anyById("t"));
  EXPECT_EQ(app.undo().undoLabel(), "Delete task");

  app.undo().undo();
  const auto restored = app.taskById("t");
  ASSERT_TRUE(restored);
  app.setTaskDueDate(held, DateTime::utc(2026, 3, 21));
  ASSERT_TRUE(restored->dueDate);
  EXPECT_EQ(dateOnly(*restored->dueDate), dateOnly(DateTime::utc(2026, 3, 21)));
  EXPECT_EQ(app.undo().undoLabel(), "Edit task");
  EXPECT_EQ(savedTask("t")->dueDate, restored->dueDate);
}

// Each group of operations looks its records up by id: given copies, they
// change the stores' own records and leave an undo entry.
TEST_F(LiveRecordsTest, OperationsGivenCopiesChangeTheStoresRecords) {
  const auto goal = make.goal("g");
  const auto chapter = make.chapter("c");
  const auto label = make.tag("l");
  const auto calendar = app.createCalendar("List");
  const auto tmpl = app.addTemplate({.name = "Routine"});
  const auto task = app.taskById("t");
  const auto event = app.eventById("e");
  const auto copyOf = [](const auto& record) {
    using T = typename std::decay_t<decltype(record)>::element_type;
    return std::make_shared<T>(*record);
  };
  struct Case {
    const char* name;
    std::function<void()> run;
    std::function<bool()> landed;
  };
  const Case cases[] = {
      {"task", [&] { app.setTaskDueDate(copyOf(task), DateTime::utc(2026, 3, 20)); },
       [&] { return task->dueDate.has_value(); }},
      {"task and goal", [&] { app.setTaskGoal(copyOf(task), copyOf(goal)); },
       [&] { return task->goalId == "g"; }},
      {"goal", [&] { app.renameGoal(copyOf(goal), "Renamed"); },
       [&] { return goal->name == "Renamed"; }},
      {"chapter", [&] { app.renameChapter(copyOf(chapter), "Spring"); },
       [&] { return chapter->name == "Spring"; }},
      {"tag", [&] { app.renameTag(copyOf(label), "Urgent"); },
       [&] { return label->name == "Urgent"; }},
      {"record given as a model object", [&] { app.addLabel(ModelObjectPtr(copyOf(event)), "l"); },
       [&] { return event->labelIds.contains("l"); }},
      {"list of tasks", [&] { app.addTasksToCalendar({copyOf(task)}, copyOf(calendar)); },
       [&] { return task->calendarId == calendar->id; }},
      {"template", [&] { app.renameTemplate(copyOf(tmpl), "Evening"); },
       [&] { return tmpl->name == "Evening"; }},
      {"event",
       [&] { app.setEventRecurrence(copyOf(event), Recurrence(RecurrenceFreq::daily, {}, {}, 3)); },
       [&] { return event->recurrence.freq() == RecurrenceFreq::daily; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto entries = app.undo().undoStack().size();
    c.run();
    EXPECT_TRUE(c.landed());
    EXPECT_EQ(app.undo().undoStack().size(), entries + 1);
  }
}

}  // namespace
}  // namespace lumenfold::test
