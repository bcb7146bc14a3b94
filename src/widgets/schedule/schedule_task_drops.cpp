// Tasks dragged onto the grid: scheduled at the drop time, or attached to
// the event they land on.
#include <QPointer>
#include <QScrollArea>
#include <algorithm>
#include <chrono>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "widgets/dialogs/name_description_dialog/name_description_dialog.h"
#include "widgets/dialogs/prompt_dialogs.h"
#include "widgets/drag_manager.h"
#include "widgets/schedule/schedule_drop.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/selection_actions.h"
#include "widgets/snack_bar.h"
#include "widgets/task_drags.h"
#include "widgets/undo_shortcuts.h"

namespace lumenfold {

namespace {

// Used for the notice that adding to an event may bring back; the skipped-batch notice keeps the
// messenger's default time.
constexpr std::chrono::milliseconds kBatchOnEventHintDuration{4000};
constexpr int kMinGroupMinutes = 15;
constexpr int kMaxGroupMinutes = 1440;

// Dates each task without a day or a chapter to `day`. Kept apart from the
// view: a drop goes on after its dialogs even when the view is gone.
void assignToBin(AppState& app, const TaskList& tasks, DateTime day, bool dropToBin) {
  if (!dropToBin) return;
  for (const auto& t : tasks) {
    // Each task is read again by id, so one that has left the store, or got a day or a chapter
    // since the list was made, is passed over.
    const auto live = app.taskById(t->id);
    if (!live || live->assignedDate || live->chapterId) continue;
    app.assignTaskToDate(live->id, day);
  }
}

// A count of 1 reads "1 batched task skipped", a count of 3 "3 batched tasks skipped"; the caller
// leaves the notice out for 0.
QString skippedNotice(int count) {
  return QString::number(count) + QStringLiteral(" batched task") +
         (count == 1 ? QString() : QStringLiteral("s")) +
         QStringLiteral(" skipped — batches schedule as their own chain.");
}

}  // namespace

// The target sits on the viewport, so its positions are viewport-local. They go on as global
// points, which stay valid for a resting pointer while the content scrolls beneath it. The
// handlers read the payload as a TaskDrag without a check because willAccept turns all other
// payloads away.
void ScheduleView::installTaskDrops() {
  QWidget* viewport = scroll_->viewport();
  new DropTarget(viewport,
                 {.willAccept = [](const DragPayload& payload,
                                   QPoint) { return payload.is<TaskDrag>(); },
                  .move =
                      [this, viewport](const DragPayload& payload, QPoint local) {
                        taskDragMoved(payload.as<TaskDrag>()->taskId,
                                      viewport->mapToGlobal(local));
                      },
                  .leave = [this] { taskDragLeft(); },
                  .drop =
                      [this, viewport](const DropDetails& details) {
                        taskDropped(details.payload.as<TaskDrag>()->taskId,
                                    viewport->mapToGlobal(details.position));
                      }});
  setLayerPainter(Layer::TaskHover,
                  [this](QPainter& p, const QRect& exposed) { paintTaskHover(p, exposed); });
}

void ScheduleView::clearHover() {
  setTaskHover(std::nullopt);
  magnetOn_ = false;
}

void ScheduleView::assignDroppedToBin(const std::vector<std::shared_ptr<Task>>& tasks,
                                      int column) {
  assignToBin(app_, tasks, geo_.dateOfCol(column), settings_.dropToBin);
}

// The task counts as over the grid even where it has no spot to land. In that case the edge scroll
// is neither started nor updated.
void ScheduleView::taskDragMoved(const QString& taskId, QPoint global) {
  drop_->setTaskOver(true);
  if (!hoverTaskAt(taskId, global)) return;
  // The grid scrolls under a resting pointer: the preview follows each step.
  if (const auto local = viewportLocal(global))
    edgeScrollFor(local->y(), [this, taskId, global](double) {
      // Each scroll step brings other content under the same global point, so the spot is worked
      // out again. The flag keeps a step that runs after a leave or a drop from bringing the
      // preview back.
      if (drop_->taskOver()) hoverTaskAt(taskId, global);
    });
}

// False means that the task is unknown or the point has no spot; a preview set earlier then stays
// as it was.
bool ScheduleView::hoverTaskAt(const QString& taskId, QPoint global) {
  const std::shared_ptr<Task> task = app_.taskById(taskId);
  if (!task) return false;
  const auto spot = dropSpot(global, task->estimatedMinutes);
  if (!spot) return false;
  setTaskHover(TaskHover{spot->col,
                         spot->event ? std::optional<QString>(spot->event->id) : std::nullopt,
                         spot->min, task});
  return true;
}

// The scroll ends first, so that no further step sets the hover just cleared.
void ScheduleView::taskDragLeft() {
  endEdgeScroll();
  clearHover();
  drop_->setTaskOver(false);
}

// Nobody awaits the drop: the coroutine starts at once, and letting go of its handle does not
// cancel it.
void ScheduleView::taskDropped(const QString& taskId, QPoint global) {
  drop_->setTaskOver(false);
  [[maybe_unused]] auto run = runTaskDrop(taskId, global);
}

// The parameters are taken by value because the coroutine outlives the call: references to the
// caller's arguments could dangle after the first suspension.
QCoro::Task<> ScheduleView::runTaskDrop(QString taskId, QPoint global) {
  endEdgeScroll();
  std::shared_ptr<Task> task = app_.taskById(taskId);
  const auto spot = task ? dropSpot(global, task->estimatedMinutes) : std::nullopt;
  clearHover();
  if (!spot) co_return;
  const TaskList tasks = dragSet(app_, task);
  const std::shared_ptr<Event> target = spot->event;
  const DateTime day = geo_.dateOfCol(spot->col);
  const DateTime time = target ? target->start : geo_.dateAt(day, spot->min);
  // What the steps after the dialogs need, should the view be gone by then.
  AppState& app = app_;
  // Loose tasks land in the day's bin too when the setting asks.
  const std::optional<DateTime> binDay =
      settings_.dropToBin ? std::optional<DateTime>(day) : std::nullopt;
  // After the first co_await the view may be destroyed, so the steps below use only locals and
  // this pointer. Once it is null, notices are left out and the group dialog cannot open, but the
  // other commands still run.
  QPointer<ScheduleView> self(this);

  if (!co_await confirmTaskScheduling(this, app, *task, time)) co_return;
  // The store may have changed while the dialog was open, so the task is fetched again and the
  // drop ends if it is gone.
  task = app.taskById(taskId);
  if (!task) co_return;

  // When the whole set shares the grabbed task's batch, only that task is handed to the command.
  // If the set mixes batches, or batched and loose tasks, this is false and the split below
  // applies.
  const bool oneBatch = task->batchId && std::all_of(tasks.begin(), tasks.end(), [&](const auto& t) {
                          return t->batchId == task->batchId;
                        });
  if (tasks.size() == 1 || oneBatch) {
    if (!target) {
      runCommand(app, cmd::scheduleTask, {.tasks = {task}, .when = time, .until = binDay});
      co_return;
    }
    const CommandOutcome added = runCommand(
        app, cmd::addTasksToEvent, {.tasks = {task}, .events = {target}, .until = binDay, .flag = true});
    if (added.notice && self)
      showFreshSnackBar(SnackBarMessenger::maybeOf(self), *added.notice, kBatchOnEventHintDuration);
    co_return;
  }

  // Of five tasks with two in batches, three go on and the notice counts two. If all are batched,
  // the notice is all that happens.
  TaskList loose;
  int skipped = 0;
  for (const auto& t : tasks) {
    if (t->batchId)
      ++skipped;
    else
      loose.push_back(t);
  }
  if (skipped > 0 && self)
    showFreshSnackBar(SnackBarMessenger::maybeOf(self), skippedNotice(skipped),
                      SnackBarMessenger::kDefaultDuration);
  if (loose.empty()) co_return;

  if (target) {
    runCommand(app, cmd::addTasksToEvent,
               {.tasks = loose, .events = {target}, .until = binDay, .flag = true});
    co_return;
  }
  if (!self) co_return;
  const QString label = commandLabel(app, cmd::scheduleTasksTogether, {.tasks = loose});
  const std::optional<NameAndNotes> named =
      co_await showNameDescriptionDialog(self, label, task->name);
  // A dismissed dialog schedules nothing, neither the group nor its tasks one by one.
  if (!named) co_return;
  int minutes = 0;
  for (const auto& t : loose) minutes += t->estimatedMinutes;
  // Estimates of 20, 45 and 30 give a 95-minute event; a sum of 0 is raised to 15 and one of 2000
  // is cut to 1440.
  minutes = std::clamp(minutes, kMinGroupMinutes, kMaxGroupMinutes);
  runCommand(app, cmd::scheduleTasksTogether,
             {.tasks = loose,
              .when = time,
              .until = binDay,
              .text = named->name,
              .notes = named->notes,
              .number = minutes});
}

}  // namespace lumenfold
