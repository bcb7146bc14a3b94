#pragma once

#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/recurrence.h"
#include "state/app_state/app_state_context.h"
#include "state/services/record_drafts.h"
#include "state/services/task/new_task_options.h"
#include "util/date_time.h"

namespace lumenfold {

class AppState;

using CommandTasks = AppStateContext::TaskList;
using CommandEvents = AppStateContext::EventList;
using CommandGoals = std::vector<std::shared_ptr<Goal>>;

// What a command acts on and with. Each command reads only the fields its
// id's comment names; the rest stay empty.
struct CommandInput {
  CommandTasks tasks;
  CommandEvents events;
  CommandGoals goals;
  std::shared_ptr<Chapter> chapter;
  std::shared_ptr<Template> taskTemplate;
  std::shared_ptr<Tag> tag;
  std::shared_ptr<Calendar> calendar;
  // A record of any kind, for the operations every kind has (labels).
  std::shared_ptr<ModelObject> record;
  std::optional<DateTime> when;
  std::optional<DateTime> until;
  QString text;
  QString notes;
  std::optional<QString> ref;
  QStringList names;
  int number = 0;
  std::optional<qint64> color;
  bool flag = false;
  std::optional<SeriesScope> scope;
  std::optional<Recurrence> recurrence;
  std::optional<NewTaskOptions> taskOptions;
  QHash<QString, DateTime> starts;
  QHash<QString, int> durations;
  QHash<QString, QPointF> positions;
  QPointF point;
  // An editor's save: the values of the record's own fields.
  std::optional<TaskDraft> taskDraft;
  std::optional<EventDraft> eventDraft;
  std::optional<TemplateDraft> templateDraft;
};

// What running a command came to.
struct CommandOutcome {
  // What the user is told: a refusal, or why part of the input was left.
  std::optional<QString> notice;
  // How many of the input's records the rules left alone.
  int declined = 0;
  // The record the command made, where it makes one.
  std::shared_ptr<ModelObject> made;
};

// One user operation: its id, the label of its undo step, a refusal when
// the input may not run, and the body, which runs inside that one step.
struct Command {
  QString id;
  std::function<QString(AppState&, const CommandInput&)> label;
  std::function<std::optional<QString>(AppState&, const CommandInput&)> refusal;
  std::function<CommandOutcome(AppState&, const CommandInput&)> apply;
  // The body opens its step itself: a counted command on one record runs
  // in the step of that record's own operation.
  bool opensOwnStep = false;
};

namespace cmd {
// Tasks. `tasks` are the targets; counted labels name one task by the
// step of its own operation unless said otherwise.
// Deletes, series members by `scope` (this one when none); counts even
// one task; clears the selection.
inline const QString deleteTasks = QStringLiteral("tasks.delete");
// `flag`: archive, else unarchive. Counts even one; clears the selection.
inline const QString archiveTasks = QStringLiteral("tasks.archive");
// Whole batches to the day `when`, or to the backlog without one.
inline const QString moveTasksToDay = QStringLiteral("tasks.moveToDay");
// To the day `when` as they are, batches not widened.
inline const QString assignTasksToDay = QStringLiteral("tasks.assignToDay");
// Into `chapter` as they are, their days kept.
inline const QString setTasksChapter = QStringLiteral("tasks.setChapter");
// Due on the day `when`.
inline const QString setTasksDue = QStringLiteral("tasks.setDue");
// `flag`: complete, else mark incomplete; those already so stay.
inline const QString completeTasks = QStringLiteral("tasks.complete");
// `flag`: the copies dated today, else in the backlog.
inline const QString duplicateTasks = QStringLiteral("tasks.duplicate");
// The mode `ref`, or none.
inline const QString setTasksMode = QStringLiteral("tasks.setMode");
// The label `ref`, added again when there already.
inline const QString addTasksLabel = QStringLiteral("tasks.addLabel");
inline const QString removeTasksFromGoal = QStringLiteral("tasks.removeFromGoal");
// Under `goals.front()`; those there already are skipped, those the rules
// keep out are declined.
inline const QString assignTasksToGoal = QStringLiteral("tasks.assignToGoal");
inline const QString clearTaskDependencies = QStringLiteral("tasks.clearDependencies");
// Chains the rest under the first with gaps of `number` minutes; the
// first refusal is the notice.
inline const QString batchTasks = QStringLiteral("tasks.batch");
// Dropped on the day `when`: whole batches, their prerequisites pulled.
inline const QString dropTasksOnDay = QStringLiteral("tasks.dropOnDay");
// Dropped on the backlog: whole batches, unplanned.
inline const QString dropTasksOnBacklog = QStringLiteral("tasks.dropOnBacklog");
// Into `chapter`, whole batches, off their days.
inline const QString moveTasksToChapter = QStringLiteral("tasks.moveToChapter");
// `tasks` = {parent, subtask}: the subtask becomes a task of `chapter`.
inline const QString promoteSubtaskToChapter = QStringLiteral("tasks.promoteToChapter");
// A new task `text` on the day `when` under the `taskOptions`, its
// subtasks `names`, repeating by `recurrence`.
inline const QString addTask = QStringLiteral("tasks.add");
// `tasks.front()` onto the day `when`, under `goals.front()` and `chapter`
// where given.
inline const QString useExistingTask = QStringLiteral("tasks.useExisting");
// The done task `tasks.front()` leaves its events ahead: shared events
// lose it, its own ones go.
inline const QString clearDoneTask = QStringLiteral("tasks.clearDone");
// `tasks.front()` takes `taskDraft`, its rule carried to the members of
// `scope` when given.
inline const QString editTask = QStringLiteral("tasks.edit");

// Tasks and events.
// `tasks` scheduled at `when` as one chain (a batch) or one task; with
// `flag`, loose ones also go to the day `until`.
inline const QString scheduleTask = QStringLiteral("tasks.schedule");
// `tasks` into the event `events.front()`; with `until`, those without a
// day or chapter get that day. Dropped on the grid (`flag`), batched tasks
// are refused.
inline const QString addTasksToEvent = QStringLiteral("tasks.addToEvent");
// `tasks` in one new event `text` (`notes`) at `when`, `number` minutes
// long; with `until`, loose ones also go to that day.
inline const QString scheduleTasksTogether = QStringLiteral("tasks.scheduleTogether");
// A new task `text`, or one from `taskTemplate`, on the day `when`, into
// the event `events.front()`.
inline const QString addNewTaskToEvent = QStringLiteral("tasks.addNewToEvent");

// Events. `events` are the targets.
// Deletes, each with its chain, series members by `scope` when one is
// given; counts even one and clears the selection. With `flag`, one event's
// own delete: "Delete event", the selection left as it is.
inline const QString deleteEvents = QStringLiteral("events.delete");
// Dropped on a task list: each event goes, its tasks to the day `when`
// or to the backlog; one event in its own operation's step.
inline const QString deleteEventsPlacingTasks = QStringLiteral("events.deletePlacingTasks");
// The `starts` of several events dropped together.
inline const QString moveEvents = QStringLiteral("events.move");
// The `starts` and `durations` a drag left; `flag`: the drag resized.
inline const QString dragEvents = QStringLiteral("events.drag");
// `flag`: lock, else unlock.
inline const QString lockEvents = QStringLiteral("events.lock");
inline const QString sendEventsToBacklog = QStringLiteral("events.sendToBacklog");
inline const QString setEventsMode = QStringLiteral("events.setMode");
inline const QString addEventsLabel = QStringLiteral("events.addLabel");
// `events.front()` takes `eventDraft`, its rule carried to the members of
// `scope` when given.
inline const QString editEvent = QStringLiteral("events.edit");

// Calendars: `tasks`, `events` or `chapter` into `calendar`, or into a new
// one named `text` when none is given.
inline const QString addToCalendar = QStringLiteral("calendars.add");

// Goals. `goals` are the targets.
inline const QString deleteGoals = QStringLiteral("goals.delete");
// Counted over `goals`, one goal in its own operation's step.
// `flag`: accomplish, else unaccomplish; those already so stay.
inline const QString accomplishGoals = QStringLiteral("goals.accomplish");
// The GoalStatus `number`.
inline const QString setGoalsStatus = QStringLiteral("goals.setStatus");
// Due on the day `when`.
inline const QString setGoalsDue = QStringLiteral("goals.setDue");
// The mode `ref`, or none.
inline const QString setGoalsMode = QStringLiteral("goals.setMode");
// The label `ref`, added only where missing.
inline const QString addGoalsLabel = QStringLiteral("goals.addLabel");
// Onto the canvas `text`.
inline const QString moveGoalsToCanvas = QStringLiteral("goals.moveToCanvas");
// A goal just made and left unnamed goes; `names` = {dependent,
// prerequisite} is the link it had split, put back.
inline const QString cancelNewGoal = QStringLiteral("goals.cancelNew");
// Each goal of `positions` to its new corner.
inline const QString moveGoals = QStringLiteral("goals.move");
// A goal at `point` on the canvas `text`, linked to `goals.front()`:
// above it when `flag`, else below.
inline const QString createLinkedGoal = QStringLiteral("goals.createLinked");
// `goals` = {dependent, prerequisite, target}: the prerequisite moves from
// the dependent to the target.
inline const QString reconnectGoals = QStringLiteral("goals.reconnect");

// Tags, chapters, templates.
// A label `text` made and added to `record`.
inline const QString newLabel = QStringLiteral("tags.newLabel");
// `tag` renamed `text`; recoloured `color` when given.
inline const QString editTag = QStringLiteral("tags.edit");
// A chapter `text` from `when` to `until`, note `notes`, labels `names`,
// mode `ref`, repeating by `recurrence`.
inline const QString addChapter = QStringLiteral("chapters.add");
// `chapter` renamed, noted, dated and repeating as addChapter reads them.
inline const QString editChapter = QStringLiteral("chapters.edit");
// `taskTemplate` takes `templateDraft`.
inline const QString editTemplate = QStringLiteral("templates.edit");
}  // namespace cmd

// Every command, in a fixed order.
const std::vector<Command>& allCommands();
// Fails loudly on an id no command has.
const Command& commandById(const QString& id);

QString commandLabel(AppState& app, const QString& id, const CommandInput& input);
std::optional<QString> commandRefusal(AppState& app, const QString& id, const CommandInput& input);
// A refused command changes nothing and answers its refusal as the notice;
// otherwise the body runs as one undo step under the command's label.
CommandOutcome runCommand(AppState& app, const QString& id, const CommandInput& input);

// Whole batches in place of their members, first seen first, none twice.
CommandTasks expandBatches(AppState& app, const CommandTasks& tasks);
// Whether deleting the tasks asks which part of a series goes.
bool deletingAsksSeriesScope(AppState& app, const CommandTasks& tasks);
// Whether deleting the events asks it: only for one event, as its own menu
// does; several go as they are, as the menu of a selection does.
bool deletingAsksSeriesScope(AppState& app, const CommandEvents& events);

}  // namespace lumenfold
