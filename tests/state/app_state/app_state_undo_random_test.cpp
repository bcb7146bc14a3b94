#include <gtest/gtest.h>

#include <random>

#include "app_state_operations_fixture.h"

namespace lumenfold::test {
namespace {

// Draws operations of both groups on records of the model, fixture ones
// and those the operations made, so a seed replays the same sequence.
class RandomOperations {
 public:
  RandomOperations(OperationsFixture& f, unsigned seed) : f_(f), rng_(seed) {
    for (const auto* id :
         {"t1", "t2", "a", "sub", "d", "lone", "arch", "b1", "b2", "b3", "s1", "v1", "r1", "r2"}) {
      taskIds_ << id;
    }
    for (const auto* id :
         {"e1", "e2", "e3", "cur", "sh", "vo", "cal", "eb1", "eb2", "es1", "es2"}) {
      eventIds_ << id;
    }
  }

  void step() {
    auto& app = f_.app;
    switch (pick(30)) {
      case 0:
        remember(taskIds_, app.addTask("New", day()));
        break;
      case 1:
        app.deleteTask(anyTask());
        break;
      case 2:
        app.setTaskArchived(anyTask(), pick(2) == 0);
        break;
      case 3:
        app.toggleTaskComplete(anyTask());
        break;
      case 4:
        app.toggleSubtask(anyTask());
        break;
      case 5:
        app.assignTaskToDate(anyTask(), pick(3) == 0 ? std::nullopt : day());
        break;
      case 6:
        withTask([&](auto t) { app.setTaskDueDate(t, *day()); });
        break;
      case 7:
        withTask([&](auto t) { remember(taskIds_, app.duplicateTask(t, pick(2) == 0)); });
        break;
      case 8:
        withTask([&](auto t) {
          if (t->parentId) {
            if (auto parent = app.taskStore().byId(*t->parentId)) app.promoteSubtask(parent, t);
          }
        });
        break;
      case 9:
        withTwoTasks([&](auto a, auto b) { app.absorbAsSubtask(a, b); });
        break;
      case 10:
        withTwoTasks([&](auto a, auto b) { app.addDependency(a, b); });
        break;
      case 11:
        withTask([&](auto t) {
          if (!t->dependencyIds.isEmpty()) app.removeDependency(t, t->dependencyIds.front());
        });
        break;
      case 12:
        withTwoTasks([&](auto a, auto b) { app.appendTaskToBatch(a, pick(20), b); });
        break;
      case 13:
        withTask([&](auto t) { app.removeTaskFromBatch(t); });
        break;
      case 14:
        withTask([&](auto t) { app.setTaskBatchGap(t, pick(30)); });
        break;
      case 15:
        withTask([&](auto t) {
          if (auto e = app.eventStore().byId(anyEvent())) {
            pick(2) ? app.addTaskToEvent(e, t) : app.removeTaskFromEvent(e, t);
          }
        });
        break;
      case 16:
        app.toggleEventBatchBound(anyEvent());
        break;
      case 17:
        withTask([&](auto t) { remember(eventIds_, app.scheduleTask(t, start())); });
        break;
      case 18:
        remember(eventIds_, app.addEvent(30 + pick(60), "New", start()));
        break;
      case 19:
        remember(eventIds_, app.addEventMakingRoom(30, pick(15), "Room", start()));
        break;
      case 20:
        switch (pick(3)) {
          case 0:
            app.deleteEvent(anyEvent());
            break;
          case 1:
            app.deleteEventPlacingTasks(anyEvent(), day());
            break;
          default:
            app.sendEventToBacklog(anyEvent());
            break;
        }
        break;
      case 21:
        app.setEventStart(anyEvent(), start());
        break;
      case 22:
        app.setEventStarts({{anyEvent(), start()}, {anyEvent(), start()}});
        break;
      case 23:
        app.setEventDuration(anyEvent(), 15 + pick(120));
        break;
      case 24:
        switch (pick(4)) {
          case 0:
            app.startEventNow(anyEvent());
            break;
          case 1:
            app.endEventNow(anyEvent());
            break;
          case 2:
            app.snoozeEvent(anyEvent());
            break;
          default:
            app.confirmAccountability(anyEvent());
            break;
        }
        break;
      case 25:
        pick(2) ? app.toggleHard(anyEvent()) : app.toggleEventGhost(anyEvent());
        break;
      case 26:
        if (auto e = app.eventStore().byId(anyEvent())) {
          pick(2) ? app.deleteEventScoped(e, scope()) : app.setEventRecurrence(e, rule());
        }
        break;
      case 27:
        withTask([&](auto t) {
          pick(2) ? app.deleteTaskScoped(t, scope()) : app.setTaskRecurrence(t, rule());
        });
        break;
      case 28:
        // Editors write nothing for a view-only share.
        if (auto e = app.eventStore().byId(anyEvent()); e && app.canEditShare(e->shareId)) {
          e->name = QStringLiteral("Edit %1").arg(pick(100));
          app.applyEventEdit(e, scope(), e->recurrence, false);
        }
        break;
      default:
        withTask([&](auto t) {
          if (!app.canEditShare(t->shareId)) return;
          t->name = QStringLiteral("Edit %1").arg(pick(100));
          app.applyTaskEdit(t, scope(), t->recurrence, false);
        });
        break;
    }
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  QString anyTask() { return taskIds_[pick(taskIds_.size())]; }
  QString anyEvent() { return eventIds_[pick(eventIds_.size())]; }
  std::optional<DateTime> day() { return OperationsFixture::at(9 + pick(7), 0); }
  DateTime start() { return OperationsFixture::at(9 + pick(7), 7 + pick(14), 15 * pick(4)); }
  SeriesScope scope() { return static_cast<SeriesScope>(pick(3)); }
  Recurrence rule() {
    return Recurrence(static_cast<RecurrenceFreq>(pick(3)), {},
                      OperationsFixture::at(20 + pick(5), 0));
  }
  template <typename R>
  static void remember(QStringList& ids, const std::shared_ptr<R>& record) {
    if (record && !ids.contains(record->id)) ids << record->id;
  }
  template <typename F>
  void withTask(F&& fn) {
    if (auto t = f_.app.taskStore().byId(anyTask())) fn(t);
  }
  template <typename F>
  void withTwoTasks(F&& fn) {
    auto a = f_.app.taskStore().byId(anyTask());
    auto b = f_.app.taskStore().byId(anyTask());
    if (a && b) fn(a, b);
  }

  OperationsFixture& f_;
  std::mt19937 rng_;
  QStringList taskIds_;
  QStringList eventIds_;
};

// What went wrong after `count` operations of a seed, or nothing.
std::optional<std::string> undoRedoFault(unsigned seed, int count) {
  OperationsFixture f;
  const auto start = modelJson(f.app);
  RandomOperations ops(f, seed);
  for (int i = 0; i < count; ++i) ops.step();
  const auto end = modelJson(f.app);
  while (f.app.undo().canUndo()) f.app.undo().undo();
  if (const auto undone = withoutNewTombstones(start, modelJson(f.app)); undone != start) {
    return "undo all: " + firstDifference(start, undone).toStdString();
  }
  while (f.app.undo().canRedo()) f.app.undo().redo();
  if (const auto redone = modelJson(f.app); redone != end) {
    return "redo all: " + firstDifference(end, redone).toStdString();
  }
  return std::nullopt;
}

TEST(RandomUndoTest, UndoingEverythingRestoresTheLoadedModelAndRedoTheEndState) {
  constexpr int kSeeds = 40;
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    const int count = 1 + static_cast<int>(seed * 7919 % UndoService::kMaxEntries);
    if (!undoRedoFault(seed, count)) continue;
    int shortest = count;
    for (int n = 1; n < count; ++n) {
      if (undoRedoFault(seed, n)) {
        shortest = n;
        break;
      }
    }
    ADD_FAILURE() << "seed " << seed << ", shortest failing prefix " << shortest
                  << " operations: " << *undoRedoFault(seed, shortest);
  }
}

}  // namespace
}  // namespace lumenfold::test
