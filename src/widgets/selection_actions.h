#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <functional>

#include "state/app_state/app_state_context.h"

namespace lumenfold {

class AppState;
class TaskSharing;

// The one place of the rule "act on the whole selection when the record
// under the pointer is selected": drags, drops and menu entries turn one
// record into the records they cover here, and run one action over them
// as a single undo step.

using TaskList = AppStateContext::TaskList;
using EventList = AppStateContext::EventList;
using GoalList = std::vector<std::shared_ptr<Goal>>;

// The tasks a drag of `task` carries. The selection is pruned to live
// tasks first, so an event or goal selection is emptied.
TaskList dragSet(AppState& state, const std::shared_ptr<Task>& task);
// The tasks the task's context menu acts on; the same rule as dragSet.
TaskList menuTargets(AppState& state, const std::shared_ptr<Task>& task);
// The events a drag of `event` carries; only an event selection is pruned.
EventList eventDragSet(AppState& state, const std::shared_ptr<Event>& event);
// Whole batches in place of their members, first seen first, none twice.
TaskList expandBatches(AppState& state, const TaskList& tasks);

// One task runs the action in its own undo step; several run in one step
// labelled "<verb> <n> tasks".
void applyBulk(AppState& state, const TaskList& tasks, const QString& verb,
               const std::function<void(const std::shared_ptr<Task>&)>& action);
// The same for events, labelled "<verb> <n> events".
void applyBulkEvents(AppState& state, const EventList& events, const QString& verb,
                     const std::function<void(const std::shared_ptr<Event>&)>& action);
// The same for goals, labelled "<verb> <n> goals".
void applyBulkGoals(AppState& state, const GoalList& goals, const QString& verb,
                    const std::function<void(const std::shared_ptr<Goal>&)>& action);

// Counted labels also for one task; both clear the selection.
void deleteTasksWithUndo(AppState& state, const TaskList& tasks);
void archiveTasksWithUndo(AppState& state, const TaskList& tasks, bool archive);
void deleteGoalsWithUndo(AppState& state, const GoalList& goals);
// No series question: each event goes as it is, its chain with it.
void deleteEventsWithUndo(AppState& state, const EventList& events);

// Skips tasks already under the goal and tells how many it refused.
void assignTasksToGoal(QWidget* context, AppState& state, const TaskList& tasks,
                       const std::shared_ptr<Goal>& goal);

// Shares each shareable task with one person, each task a share of its own.
QCoro::Task<> shareTasksFlow(QWidget* context, AppState& state, TaskSharing* cloud, TaskList tasks);

}  // namespace lumenfold
