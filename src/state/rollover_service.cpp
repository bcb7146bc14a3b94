/*
 * Clears open tasks off days that have passed. Start-up and the timer's check go through the hold
 * test first, while a pull goes straight to the pass. Both routes end in runPass, which stores the
 * logical day it ran for, and the timer's check compares that stored day with the current one to
 * decide whether there is work.
 */
#include "state/rollover_service.h"

#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/task/task_service.h"
#include "state/stores/task_store.h"
#include "util/dates.h"

namespace lumenfold {

RolloverService::RolloverService(MutationTracker& tracker, TaskStore& tasks,
                                 TaskService& taskService, Hooks hooks)
    : tracker_(tracker), tasks_(tasks), taskService_(taskService), hooks_(std::move(hooks)) {
  timer_.setInterval(kCheckInterval);
  // The timer is also the context object, because this class is not a QObject; the connection ends
  // when the member is destroyed.
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { checkForNewDay(); });
}

RolloverService::~RolloverService() { dispose(); }

void RolloverService::dispose() { timer_.stop(); }

void RolloverService::startDailyRollover() {
  rolloverIncompleteAssignments();
  timer_.stop();
  timer_.start();
}

void RolloverService::rolloverIncompleteAssignments() {
  if (hooks_.isHeld && hooks_.isHeld()) {
    // The day is not marked as done, so the next check tries again.
    tracker_.touch();
    return;
  }
  runPass(true);
}

void RolloverService::reconcileAfterPull() { runPass(false); }

void RolloverService::checkForNewDay() {
  if (hooks_.checkTimeZone) hooks_.checkTimeZone();
  const DateTime today = logicalToday(hooks_.dayStart ? hooks_.dayStart() : 0);
  // Before the first pass there is no stored day, so the check then counts as a new day.
  if (lastPassDay_ && sameDay(*lastPassDay_, today)) return;
  rolloverIncompleteAssignments();
  if (hooks_.onNewDay) hooks_.onNewDay();
}

void RolloverService::runPass(bool forceRefresh) {
  const DateTime today = logicalToday(hooks_.dayStart ? hooks_.dayStart() : 0);
  const CalendarDay todayDay = CalendarDay::of(today);
  lastPassDay_ = today;
  TouchList moved;
  // Works on a copy of the live list, since deleting a task inside the loop may change the store.
  const std::vector<std::shared_ptr<Task>> tasks = tasks_.live().toVector();
  for (const auto& task : tasks) {
    if (task->habitId || !task->assignedDate || task->isCompleted) continue;
    // Compared as calendar dates, so a short or long night changes nothing.
    if (!(CalendarDay::of(task->assignedDate->toLocal()) < todayDay)) continue;
    if (task->isDisposable) {
      taskService_.deleteTask(task->id, true);
    } else if (task->toBacklog) {
      task->assignedDate.reset();
      // A shared task that loses its day also loses its claims.
      if (task->shareId && !task->claimedBy.isEmpty()) task->claimedBy.clear();
      moved.push_back(task);
    } else if (task->toNextDay) {
      task->assignedDate = today;
      task->chapterId.reset();
      moved.push_back(task);
    }
  }
  if (!moved.empty()) {
    tracker_.touchDerived(moved);
  } else if (forceRefresh) {
    tracker_.touch();
  }
}

}  // namespace lumenfold
