#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

#include "util/date_time.h"

class QWidget;

namespace lumenfold {

class AppState;
class Event;
class Goal;
class Task;

// "Are you doing this?" as the event starts: Cancel deletes it, Snooze 20m
// moves a soft one, Confirm marks it. Closes by itself when the event is
// deleted or confirmed elsewhere; completes when it closes.
QCoro::Task<> showAccountabilityDialog(QWidget* context, std::shared_ptr<Event> event);

// "Goal complete!" after the goal's last open task was done: offers to
// open the goal or mark it achieved.
QCoro::Task<> showGoalCompletionDialog(QWidget* context, std::shared_ptr<Goal> goal);

// "Task done early" for a done task still held by events ahead: offers to
// take it off them.
QCoro::Task<> showTaskDoneEarlyDialog(QWidget* context, std::shared_ptr<Task> task);

// Before a task is scheduled at `start`: true at once when its prerequisites
// are ready, else the user's answer to "Dependencies not ready".
QCoro::Task<bool> confirmTaskScheduling(QWidget* context, AppState& state, const Task& task,
                                        DateTime start);

}  // namespace lumenfold
