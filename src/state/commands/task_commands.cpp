/*
 * Builds the list of commands that act on tasks, each pairing an id and a label with the work it
 * does and, for some, a check that can refuse it. Label, refusal and work read the same
 * CommandInput, and the changes go through AppState. Commands that treat a set of tasks one by one
 * mostly come from `bulk`, which uses one selector for both the count in the label and the tasks
 * it changes. Those with a fixed label come from `plain`, and the rest are written out because
 * their label depends on the input. Missing input usually ends a command early with an empty
 * outcome, while a created task or event is returned in `made`.
 */
#include <QSet>
#include <algorithm>

#include "state/app_state/app_state.h"
#include "state/commands/command_groups.h"

namespace lumenfold::detail {
namespace {

using TaskPtr = std::shared_ptr<Task>;
const QString kTasks = QStringLiteral(" tasks");

// Either a day or a chapter counts as a place; placeLoose leaves tasks that have one alone.
bool hasPlace(const Task& task) { return task.assignedDate || task.chapterId; }

// A counted bulk command: `action` on each of `records(input)`.
template <class Records, class Action>
Command bulk(QString id, QString own, std::function<QString(const CommandInput&)> verb,
             Records records, Action action) {
  // The lambda keeps copies of the selector and both texts, because the Command outlives this
  // call. Counting what the selector returns, rather than input.tasks, keeps the label in step
  // with the tasks that are changed.
  auto label = [own, verb, records](AppState& app, const CommandInput& input) {
    return countedOrOwn(std::ssize(records(app, input)), own, verb(input), kTasks);
  };
  // No refusal is set here, so a bulk command leaves out unsuitable tasks through its selector or
  // its action.
  return Command{
      std::move(id), label, nullptr,
      [label, records, action](AppState& app, const CommandInput& input) {
        // The selection and the label are both worked out before applyCounted starts, so changes
        // made by the action can't alter the list or the count halfway. This matters for selectors
        // that test the very field the action sets, as the goal one does.
        applyCounted(app, records(app, input), label(app, input),
                     [&](const TaskPtr& task) { action(app, input, task); });
        // The outcome is empty whatever was changed. A command with something to report has to
        // wrap `apply`, as the goal assignment below does.
        return CommandOutcome{};
      },
      /*opensOwnStep=*/true};
}

// The AppState goes unused, but the parameter has to be there because `bulk` calls its selectors
// as records(app, input).
CommandTasks targets(AppState&, const CommandInput& input) { return input.tasks; }
// The label counts the expanded list, so its number can differ from the number of tasks passed in.
CommandTasks batchesOfTargets(AppState& app, const CommandInput& input) {
  return expandBatches(app, input.tasks);
}
// For verbs that don't depend on the input; the returned function holds its own copy of the text.
std::function<QString(const CommandInput&)> fixed(const QString& verb) {
  return [verb](const CommandInput&) { return verb; };
}

// Shared by the label and the work of the clear command, so the number shown counts just the tasks
// that have something to clear.
CommandTasks withDependencies(const CommandInput& input) {
  CommandTasks linked;
  for (const auto& task : input.tasks)
    if (!task->dependencyIds.isEmpty()) linked.push_back(task);
  return linked;
}

// The tasks of `input` a goal assignment changes, and how many the rules
// keep out.
std::pair<CommandTasks, int> goalAssignment(AppState& app, const CommandInput& input) {
  // Only the first goal is used, and it is looked up through the app instead of being taken as
  // passed in.
  const auto goal = input.goals.empty() ? nullptr : app.resolveGoalLink(input.goals.front());
  // With no goal, or one that can't be resolved, the result is no tasks and zero refused, so
  // nothing is reported as declined.
  if (!goal) return {};
  CommandTasks kept;
  int refused = 0;
  for (const auto& task : input.tasks) {
    // A task already on the goal is neither kept nor refused. Of five tasks with two already there
    // and one barred by the rules, the result is two kept and one refused.
    if (task->goalId == goal->id) continue;
    if (app.canAssignTaskToGoal(task, goal)) {
      kept.push_back(task);
    } else {
      ++refused;
    }
  }
  return {kept, refused};
}

// Loose tasks go to the day the drop was on when they have no place yet.
void placeLoose(AppState& app, const CommandTasks& tasks, const std::optional<DateTime>& day) {
  // Callers pass an optional day straight through; without one the tasks stay where they are.
  if (!day) return;
  for (const auto& t : tasks) {
    // Callers have just scheduled or attached these tasks, so the current state is read by id. A
    // task that no longer exists, or that has gained a day or chapter meanwhile, is skipped.
    const auto live = app.taskById(t->id);
    if (!live || hasPlace(*live)) continue;
    app.assignTaskToDate(live->id, *day);
  }
}

std::optional<QString> batchedRefusal(AppState&, const CommandInput& input) {
  // The check is asked for by the flag; without it batched tasks are let through. An empty
  // optional means the command may run.
  if (!input.flag) return std::nullopt;
  // One batched task is enough to refuse the whole set, so a mixed set is not partly applied.
  const bool anyBatched = std::any_of(input.tasks.begin(), input.tasks.end(),
                                      [](const auto& t) { return t->batchId.has_value(); });
  if (!anyBatched) return std::nullopt;
  return QStringLiteral(
      "Batched tasks schedule as their own chain — drop them on empty space instead.");
}

Command plain(QString id, QString label,
              std::function<CommandOutcome(AppState&, const CommandInput&)> apply,
              std::function<std::optional<QString>(AppState&, const CommandInput&)> refusal = {}) {
  // The label is copied into its function and ignores the input. An omitted refusal stays an empty
  // function, which the caller must test before calling.
  return Command{std::move(id),
                 [label](AppState&, const CommandInput&) { return label; },
                 std::move(refusal), std::move(apply)};
}

}  // namespace

// Each call builds a fresh list. The lambdas capture no AppState; they get it as an argument on
// each run, so the list isn't tied to one instance.
std::vector<Command> taskCommands() {
  std::vector<Command> commands;

  commands.push_back(Command{
      cmd::deleteTasks,
      [](AppState&, const CommandInput& input) {
        // A series member alone keeps the label of its own scoped delete.
        if (input.scope && input.tasks.size() == 1) return QStringLiteral("Delete task");
        return counted(QStringLiteral("Delete"), std::ssize(input.tasks), kTasks);
      },
      nullptr, [](AppState& app, const CommandInput& input) {
        // Returning here also leaves the selection as it was when there is nothing to delete.
        if (input.tasks.empty()) return CommandOutcome{};
        for (const auto& task : input.tasks) {
          // A series member needs a scope. Without one the delete falls back to `one`, so a
          // missing scope can't widen the delete to more of the series.
          if (app.taskInSeries(*task)) {
            app.deleteTaskScoped(task, input.scope.value_or(SeriesScope::one));
          } else {
            app.deleteTask(task->id);
          }
        }
        // Cleared after the loop because the selection could otherwise still name tasks that have
        // just been deleted.
        app.selection().clear();
        return CommandOutcome{};
      }});

  commands.push_back(Command{
      cmd::archiveTasks,
      [](AppState&, const CommandInput& input) {
        // One command covers both directions: the flag picks the verb here and is handed on as the
        // new archived state below.
        return counted(input.flag ? QStringLiteral("Archive") : QStringLiteral("Unarchive"),
                       std::ssize(input.tasks), kTasks);
      },
      nullptr, [](AppState& app, const CommandInput& input) {
        if (input.tasks.empty()) return CommandOutcome{};
        for (const auto& task : input.tasks) app.setTaskArchived(task->id, input.flag);
        // The whole selection is dropped, including tasks that were not part of the input.
        app.selection().clear();
        return CommandOutcome{};
      }});

  commands.push_back(bulk(
      cmd::moveTasksToDay, QStringLiteral("Assign task"),
      [](const CommandInput& input) {
        // An empty `when` means the backlog, and the action passes that same empty value on to
        // take the day away.
        return input.when ? QStringLiteral("Assign") : QStringLiteral("Move to backlog");
      },
      batchesOfTargets, [](AppState& app, const CommandInput& input, const TaskPtr& task) {
        app.assignTaskToDate(task->id, input.when);
      }));
  // Unlike the command above, this one takes the tasks exactly as given, without expanding
  // batches, and its verb stays the same whether or not there is a day.
  commands.push_back(bulk(cmd::assignTasksToDay, QStringLiteral("Assign task"),
                          fixed(QStringLiteral("Assign")), targets,
                          [](AppState& app, const CommandInput& input, const TaskPtr& task) {
                            app.assignTaskToDate(task->id, input.when);
                          }));
  commands.push_back(bulk(cmd::setTasksChapter, QStringLiteral("Add to chapter"),
                          fixed(QStringLiteral("Add to chapter")), targets,
                          [](AppState& app, const CommandInput& input, const TaskPtr& task) {
                            // A missing chapter changes nothing; it does not take the task out of
                            // the chapter it is in.
                            if (input.chapter) app.setTaskChapter(task, input.chapter);
                          }));
  commands.push_back(bulk(cmd::setTasksDue, QStringLiteral("Edit task"),
                          fixed(QStringLiteral("Set due date")), targets,
                          [](AppState& app, const CommandInput& input, const TaskPtr& task) {
                            // Only sets a date: an empty `when` leaves the existing due date alone
                            // instead of clearing it.
                            if (input.when) app.setTaskDueDate(task, *input.when);
                          }));
  commands.push_back(bulk(
      cmd::completeTasks, QStringLiteral("Toggle task"),
      [](const CommandInput& input) {
        return input.flag ? QStringLiteral("Complete") : QStringLiteral("Uncomplete");
      },
      targets, [](AppState& app, const CommandInput& input, const TaskPtr& task) {
        // The app call flips the state, so tasks already in the wanted state must be skipped or
        // they would be turned back. With the flag true and one of three tasks done, two are
        // toggled, though the label counts all three.
        if (task->isCompleted != input.flag) app.toggleTaskComplete(task->id);
      }));
  commands.push_back(bulk(cmd::duplicateTasks, QStringLiteral("Duplicate task"),
                          fixed(QStringLiteral("Duplicate")), targets,
                          [](AppState& app, const CommandInput& input, const TaskPtr& task) {
                            app.duplicateTask(task, input.flag);
                          }));
  commands.push_back(bulk(cmd::setTasksMode, QStringLiteral("Edit tags"),
                          fixed(QStringLiteral("Set mode")), targets,
                          [](AppState& app, const CommandInput& input, const TaskPtr& task) {
                            // Here an empty ref has a meaning of its own and clears the mode,
                            // whereas the label command below ignores a missing ref.
                            if (input.ref) {
                              app.setMode(task, *input.ref);
                            } else {
                              app.clearMode(task);
                            }
                          }));
  commands.push_back(bulk(cmd::addTasksLabel, QStringLiteral("Edit tags"),
                          fixed(QStringLiteral("Add label")), targets,
                          [](AppState& app, const CommandInput& input, const TaskPtr& task) {
                            if (input.ref) app.addLabel(task, *input.ref);
                          }));
  commands.push_back(bulk(cmd::removeTasksFromGoal, QStringLiteral("Remove from goal"),
                          fixed(QStringLiteral("Remove from goal")), targets,
                          [](AppState& app, const CommandInput&, const TaskPtr& task) {
                            // The goals in the input are not looked at; the task loses whichever
                            // goal it has.
                            app.clearTaskGoal(task);
                          }));

  {
    // Hands `bulk` only the tasks that will change, so refused tasks and those already on the goal
    // are missing from the label's count too.
    auto kept = [](AppState& app, const CommandInput& input) {
      return goalAssignment(app, input).first;
    };
    Command assign = bulk(cmd::assignTasksToGoal, QStringLiteral("Assign to goal"),
                          fixed(QStringLiteral("Assign to goal")), kept,
                          [](AppState& app, const CommandInput& input, const TaskPtr& task) {
                            // Taking front() without a check relies on the selector: with no goals
                            // it returns no tasks, so this action isn't reached.
                            app.setTaskGoal(task, app.resolveGoalLink(input.goals.front()));
                          });
    // The init capture copies the bulk work before `apply` is overwritten, so `body` is the
    // earlier function and the wrapper doesn't call itself.
    assign.apply = [body = assign.apply](AppState& app, const CommandInput& input) {
      // Counted before the body runs, so that the number describes the state the command was given
      // and not one its own assignments have changed.
      const int refused = goalAssignment(app, input).second;
      body(app, input);
      return CommandOutcome{.declined = refused};
    };
    commands.push_back(std::move(assign));
  }

  commands.push_back(Command{
      cmd::clearTaskDependencies,
      [](AppState&, const CommandInput& input) {
        // Tasks without prerequisites don't count. One match gives the bare text and three give
        // "Clear dependencies (3 tasks)"; zero also takes the numbered form.
        const qsizetype n = std::ssize(withDependencies(input));
        return n == 1 ? QStringLiteral("Clear dependencies")
                      : QStringLiteral("Clear dependencies (") + QString::number(n) +
                            QStringLiteral(" tasks)");
      },
      nullptr, [](AppState& app, const CommandInput& input) {
        for (const auto& task : withDependencies(input)) {
          // A copy: each removal shortens the live list.
          const QStringList prerequisites = task->dependencyIds;
          for (const QString& id : prerequisites) app.removeDependency(task, id);
        }
        return CommandOutcome{};
      }});

  commands.push_back(plain(cmd::batchTasks, QStringLiteral("Batch tasks"),
                           [](AppState& app, const CommandInput& input) {
                             CommandOutcome outcome;
                             if (input.tasks.empty()) return outcome;
                             // The first task is the one the others are appended to, so the loop
                             // starts at index 1 and a single task leads to no call at all.
                             const TaskPtr& first = input.tasks.front();
                             // Every task is tried; the first refusal is the one told.
                             for (size_t i = 1; i < input.tasks.size(); ++i) {
                               std::optional<QString> answer =
                                   app.appendTaskToBatch(input.tasks[i], input.number, first);
                               if (answer && !outcome.notice) outcome.notice = std::move(answer);
                             }
                             return outcome;
                           }));

  commands.push_back(plain(
      cmd::dropTasksOnDay, QStringLiteral("Assign"), [](AppState& app, const CommandInput& input) {
        // Expanded up front so that members of a dropped batch are placed like tasks that were
        // dropped themselves.
        const CommandTasks expanded = expandBatches(app, input.tasks);
        if (!input.when) return CommandOutcome{};
        const DateTime day = *input.when;
        // Ids already handled. If A and B are dropped and B needs A, A is placed on its own turn
        // and skipped when B pulls it. The same holds for a prerequisite shared by several tasks.
        QSet<QString> placed;
        const auto place = [&](const TaskPtr& task) {
          if (placed.contains(task->id)) return;
          placed.insert(task->id);
          app.assignTaskToDate(task->id, day);
          // The drop moves the task rather than adding a day to it, so a chapter it was in is
          // given up.
          if (task->chapterId) app.clearTaskChapter(task);
        };
        for (const TaskPtr& task : expanded) {
          // Placed before its prerequisites are asked for, so that query runs with the task
          // already on the new day.
          place(task);
          // The pull walks the prerequisites of each pulled task in turn.
          for (const TaskPtr& prerequisite : app.dependenciesToPull(*task, day))
            for (const TaskPtr& member : expandBatches(app, {prerequisite})) place(member);
        }
        return CommandOutcome{};
      }));

  commands.push_back(plain(cmd::dropTasksOnBacklog, QStringLiteral("Move to backlog"),
                           [](AppState& app, const CommandInput& input) {
                             for (const auto& t : expandBatches(app, input.tasks)) {
                               // Both tests skip needless calls: a task with neither day nor
                               // chapter is already in the backlog and is left untouched.
                               if (t->assignedDate) app.assignTaskToDate(t->id, std::nullopt);
                               if (t->chapterId) app.clearTaskChapter(t);
                             }
                             return CommandOutcome{};
                           }));

  commands.push_back(plain(cmd::moveTasksToChapter, QStringLiteral("Add to chapter"),
                           [](AppState& app, const CommandInput& input) {
                             if (!input.chapter) return CommandOutcome{};
                             for (const TaskPtr& task : expandBatches(app, input.tasks)) {
                               // The day comes off before the chapter is compared. Swapping these
                               // two lines would let a task already in this chapter keep its day.
                               if (task->assignedDate) app.assignTaskToDate(task->id, std::nullopt);
                               if (task->chapterId == input.chapter->id) continue;
                               app.setTaskChapter(task, input.chapter);
                             }
                             return CommandOutcome{};
                           }));

  commands.push_back(plain(cmd::promoteSubtaskToChapter, QStringLiteral("Promote into chapter"),
                           [](AppState& app, const CommandInput& input) {
                             // Exactly two tasks are needed, and their order matters because they
                             // are passed on by position.
                             if (input.tasks.size() != 2 || !input.chapter) return CommandOutcome{};
                             const TaskPtr promoted =
                                 app.promoteSubtask(input.tasks[0], input.tasks[1]);
                             // Promotion can give no task. The chapter step is then skipped, and
                             // `made` is null, which tells the caller nothing was created.
                             if (promoted) app.setTaskChapter(promoted, input.chapter);
                             return CommandOutcome{.made = promoted};
                           }));

  commands.push_back(plain(
      cmd::addTask, QStringLiteral("Add task"), [](AppState& app, const CommandInput& input) {
        const NewTaskOptions options = input.taskOptions.value_or(NewTaskOptions{});
        const TaskPtr task = app.addTask(input.text, input.when, input.ref, options);
        // Without a task there is nothing to hang the subtasks or the recurrence on.
        if (!task) return CommandOutcome{};
        for (const QString& subtask : input.names) app.addSubtask(task, subtask);
        // Last: the series copies take along the subtasks that exist by then.
        if (input.recurrence && input.recurrence->repeats())
          app.setTaskRecurrence(task, *input.recurrence);
        return CommandOutcome{.made = task};
      }));

  commands.push_back(plain(cmd::useExistingTask, QStringLiteral("Use existing task"),
                           [](AppState& app, const CommandInput& input) {
                             if (input.tasks.empty()) return CommandOutcome{};
                             const TaskPtr& task = input.tasks.front();
                             // Each part is optional and applied by itself; what the input leaves
                             // out stays as it is on the task.
                             if (input.when) app.assignTaskToDate(task->id, input.when);
                             if (!input.goals.empty()) app.setTaskGoal(task, input.goals.front());
                             if (input.chapter) app.setTaskChapter(task, input.chapter);
                             return CommandOutcome{};
                           }));

  commands.push_back(plain(
      cmd::clearDoneTask, QStringLiteral("Clear done task"),
      [](AppState& app, const CommandInput& input) {
        // Looked up again by id, so the test for completion uses the current state and not the
        // copy in the input. A task that is gone or has been reopened keeps its events.
        const TaskPtr live = input.tasks.empty() ? nullptr : app.taskById(input.tasks.front()->id);
        if (!live || !live->isCompleted) return CommandOutcome{};
        for (const std::shared_ptr<Event>& event : app.futureEventsForTask(*live)) {
          // An event shared with other tasks must survive for them, so only this task is taken
          // out. With two ids the event stays, with one it is deleted.
          if (event->taskIds.size() > 1)
            app.removeTaskFromEvent(event, live);
          // Only the event asked about: the events of tasks that wait on
          // this one stay where they are.
          else
            app.deleteSingleEvent(event->id);
        }
        return CommandOutcome{};
      }));

  commands.push_back(plain(cmd::editTask, QStringLiteral("Edit task"),
                           [](AppState& app, const CommandInput& input) {
                             // Needs both a task and a draft, and edits only the first task. The
                             // scope is passed on even when empty, without the fallback that the
                             // delete command applies.
                             if (!input.tasks.empty() && input.taskDraft)
                               app.editTask(input.tasks.front(), *input.taskDraft, input.scope);
                             return CommandOutcome{};
                           }));

  commands.push_back(Command{
      cmd::scheduleTask,
      [](AppState&, const CommandInput& input) {
        // Only the first task decides the wording, matching the work below, which schedules that
        // task alone.
        const bool batch = !input.tasks.empty() && input.tasks.front()->batchId;
        return batch ? QStringLiteral("Schedule batch") : QStringLiteral("Schedule task");
      },
      nullptr, [](AppState& app, const CommandInput& input) {
        if (input.tasks.empty() || !input.when) return CommandOutcome{};
        const TaskPtr& task = input.tasks.front();
        const auto made = app.scheduleTask(task, *input.when);
        // Runs after scheduling so that tasks given a place by it are not moved. It covers the
        // whole batch of the task, and `until` carries the day of the drop here, not an end time.
        placeLoose(app, app.batchOf(task), input.until);
        return CommandOutcome{.made = made};
      }});

  commands.push_back(Command{
      cmd::addTasksToEvent,
      [](AppState&, const CommandInput& input) {
        // One task gives the text without a number; four give "Add 4 tasks to event".
        return input.tasks.size() == 1 ? QStringLiteral("Add task to event")
                                       : QStringLiteral("Add ") +
                                             QString::number(input.tasks.size()) +
                                             QStringLiteral(" tasks to event");
      },
      batchedRefusal, [](AppState& app, const CommandInput& input) {
        // The event is fetched by id because the one in the input may be out of date. If it no
        // longer exists, no task is attached or placed.
        const auto event = input.events.isEmpty() ? nullptr : app.eventById(input.events.front()->id);
        if (!event) return CommandOutcome{};
        for (const auto& t : input.tasks) app.addTaskToEvent(event, t);
        // Follows the attaching, so placeLoose sees any day or chapter the tasks gained from it.
        placeLoose(app, input.tasks, input.until);
        return CommandOutcome{};
      }});

  commands.push_back(Command{
      cmd::scheduleTasksTogether,
      [](AppState&, const CommandInput& input) {
        return counted(QStringLiteral("Schedule"), std::ssize(input.tasks), kTasks);
      },
      nullptr, [](AppState& app, const CommandInput& input) {
        if (input.tasks.empty() || !input.when) return CommandOutcome{};
        // All tasks are claimed before the event is created, so none is attached below without
        // having been claimed.
        for (const auto& t : input.tasks) app.claimSharedTask(t);
        // `number` is the length wanted for the event; it is used again after the tasks are
        // attached.
        const auto made = app.addEvent(input.number, input.text, *input.when, input.notes);
        // Without an event there is nothing to attach to, so the tasks are not given a day either.
        if (!made) return CommandOutcome{};
        for (const auto& t : input.tasks) app.addTaskToEvent(made, t);
        // Attaching may have grown it by the estimates.
        app.setEventDuration(made->id, input.number);
        placeLoose(app, input.tasks, input.until);
        return CommandOutcome{.made = made};
      }});

  commands.push_back(plain(cmd::addNewTaskToEvent, QStringLiteral("Add task to event"),
                           [](AppState& app, const CommandInput& input) {
                             const auto event = input.events.isEmpty()
                                                    ? nullptr
                                                    : app.eventById(input.events.front()->id);
                             // Checked before the task is made; otherwise a vanished event would
                             // leave behind a new task that belongs to nothing.
                             if (!event) return CommandOutcome{};
                             // A template takes precedence over the text, and either way the new
                             // task gets the same `when`.
                             const TaskPtr task =
                                 input.taskTemplate
                                     ? app.instantiateTemplate(input.taskTemplate, input.when)
                                     : app.addTask(input.text, input.when);
                             // Creation can fail, in which case nothing is attached and `made` is
                             // null.
                             if (task) app.addTaskToEvent(event, task);
                             return CommandOutcome{.made = task};
                           }));
  return commands;
}

}  // namespace lumenfold::detail
