#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <functional>

#include "state/app_state/app_state_context.h"
#include "state/commands/command.h"

namespace lumenfold {

class AppState;
class TaskSharing;

// The one place of the rule "act on the whole selection when the record
// under the pointer is selected": drags, drops and menu entries turn one
// record into the records they cover here, and hand them to one command.

using TaskList = AppStateContext::TaskList;
using EventList = AppStateContext::EventList;
using GoalList = CommandGoals;

// The tasks a drag of `task` carries. The selection is pruned to live
// tasks first, so an event or goal selection is emptied.
TaskList dragSet(AppState& state, const std::shared_ptr<Task>& task);
// The tasks the task's context menu acts on; the same rule as dragSet.
TaskList menuTargets(AppState& state, const std::shared_ptr<Task>& task);
// The events a drag of `event` carries; only an event selection is pruned.
EventList eventDragSet(AppState& state, const std::shared_ptr<Event>& event);
// Deletes the tasks as one step, first asking which part of a series goes
// when one of them repeats; nothing goes when that question is dismissed.
// The selection's Delete and the task menu's both come here.
QCoro::Task<> deleteTasksFlow(QWidget* context, AppState& state, TaskList tasks);
// Deletes the events the same way: one event in a series asks its scope,
// several go as they are. `own` is one event's delete from its own menu,
// which keeps that event's label and leaves the selection alone.
QCoro::Task<> deleteEventsFlow(QWidget* context, AppState& state, EventList events,
                               bool own = false);

// Skips tasks already under the goal and tells how many it refused.
void assignTasksToGoal(QWidget* context, AppState& state, const TaskList& tasks,
                       const std::shared_ptr<Goal>& goal);

// Shares each shareable task with one person, each task a share of its own.
QCoro::Task<> shareTasksFlow(QWidget* context, AppState& state, TaskSharing* cloud, TaskList tasks);

}  // namespace lumenfold
