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
#include "widgets/dialogs/name_description_dialog.h"
#include "widgets/dialogs/prompt_dialogs.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/selection_actions.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/undo_shortcuts.h"
#include "widgets/schedule/schedule_task_drop.h"

namespace lumenfold {

namespace {

// Takes task drags over the grid, previews where the task would land, and on a drop schedules it
// or adds it to the event underneath. While the drag lasts, moved() refreshes the preview and
// starts edge scrolling, whose steps refresh it again; leaving or dropping ends both. The drop
// goes on in the coroutine run(), which can wait on dialogs while the view is destroyed. It
// therefore copies what it needs from the view beforehand and later relies on locals and a guarded
// pointer.
constexpr std::chrono::milliseconds kBatchOnEventHintDuration{4000};
constexpr int kMinGroupMinutes = 15;
constexpr int kMaxGroupMinutes = 1440;

// Dates each task without a day or a chapter to `day`. Kept apart from the
// view: a drop goes on after its dialogs even when the view is gone.
void assignToBin(AppState& app, const TaskList& tasks, DateTime day, bool dropToBin) {
  if (!dropToBin) return;
  for (const auto& t : tasks) {
    // The list may be older than the app's state, so each task is looked up again, and one that
    // has gone or has since got a day is skipped.
    const auto live = app.taskById(t->id);
    if (!live || live->assignedDate || live->chapterId) continue;
    app.assignTaskToDate(live->id, day);
  }
}

QString skippedNotice(int count) {
  return QString::number(count) + QStringLiteral(" batched task") +
         (count == 1 ? QString() : QStringLiteral("s")) +
         QStringLiteral(" skipped — batches schedule as their own chain.");
}

}  // namespace

ScheduleTaskDrop::ScheduleTaskDrop(ScheduleView& view, AppState& app,
                                   std::function<const Theme&()> theme,
                                   std::function<void(const QRectF&)> repaint,
                                   std::function<void(bool)> over)
    : view_(view),
      app_(app),
      geo_(view.geometry()),
      theme_(std::move(theme)),
      repaint_(std::move(repaint)),
      over_(std::move(over)) {
  QWidget* viewport = view_.scrollArea()->viewport();
  // The callbacks capture `this`, so this object must outlive any call from the target. They can
  // use the payload as a TaskDrag unchecked because willAccept turns other kinds away. Positions
  // are passed on as global ones, which is what dropSpot() is given.
  new DropTarget(viewport,
                 {.willAccept = [](const DragPayload& payload,
                                   QPoint) { return payload.is<TaskDrag>(); },
                  .move =
                      [this, viewport](const DragPayload& payload, QPoint local) {
                        moved(payload.as<TaskDrag>()->taskId,
                                      viewport->mapToGlobal(local));
                      },
                  .leave = [this] { left(); },
                  .drop =
                      [this, viewport](const DropDetails& details) {
                        dropped(details.payload.as<TaskDrag>()->taskId,
                                    viewport->mapToGlobal(details.position));
                      }});
}

// Resets the preview and the magnet only. Edge scrolling and taskOver_ are left to the callers.
void ScheduleTaskDrop::clear() {
  setHover(std::nullopt);
  view_.tickNowMagnet(false);
}

void ScheduleTaskDrop::assignToBin(const std::vector<std::shared_ptr<Task>>& tasks, int column) {
  // The qualified name is needed: unqualified, it would find this member instead of the free
  // function.
  lumenfold::assignToBin(app_, tasks, geo_.dateOfCol(column), view_.settings().dropToBin);
}

void ScheduleTaskDrop::moved(const QString& taskId, QPoint global) {
  taskOver_ = true;
  over_(true);
  if (!hoverAt(taskId, global)) return;
  // The grid scrolls under a resting pointer: the preview follows each step.
  if (const auto local = view_.viewportLocal(global))
    view_.edgeScrollFor(local->y(), [this, taskId, global](double) {
      // A scroll step that arrives after the drag has left or dropped must not bring the preview
      // back.
      if (taskOver_) hoverAt(taskId, global);
    });
}

// Returns false, with the hover left as it was, when the task no longer exists or the point is no
// place to drop.
bool ScheduleTaskDrop::hoverAt(const QString& taskId, QPoint global) {
  const std::shared_ptr<Task> task = app_.taskById(taskId);
  if (!task) return false;
  const auto spot = view_.dropSpot(global, task->estimatedMinutes);
  if (!spot) return false;
  setHover(Hover{spot->col,
                         spot->event ? std::optional<QString>(spot->event->id) : std::nullopt,
                         spot->min, task});
  return true;
}

void ScheduleTaskDrop::left() {
  view_.endEdgeScroll();
  clear();
  taskOver_ = false;
  over_(false);
}

void ScheduleTaskDrop::dropped(const QString& taskId, QPoint global) {
  taskOver_ = false;
  over_(false);
  [[maybe_unused]] auto task = run(taskId, global);
}

// Takes its arguments by value because it outlives the call in dropped(): references would dangle
// after the first wait.
QCoro::Task<> ScheduleTaskDrop::run(QString taskId, QPoint global) {
  // Scrolling stops first, so the grid holds still while the drop point is turned into a spot.
  view_.endEdgeScroll();
  std::shared_ptr<Task> task = app_.taskById(taskId);
  const auto spot = task ? view_.dropSpot(global, task->estimatedMinutes) : std::nullopt;
  clear();
  // An empty spot also stands for a missing task, so the task is dereferenced only when it exists.
  if (!spot || refuseViewOnly(&view_, app_, task->shareId)) co_return;
  const TaskList tasks = dragSet(app_, task);
  const std::shared_ptr<Event> target = spot->event;
  const DateTime day = geo_.dateOfCol(spot->col);
  // Over an event the time is that event's start, used just for the confirmation; elsewhere it is
  // the minute dropped on.
  const DateTime time = target ? target->start : geo_.dateAt(day, spot->min);
  // What the steps after the dialogs need, should the view be gone by then.
  AppState& app = app_;
  // Loose tasks land in the day's bin too when the setting asks.
  const std::optional<DateTime> binDay =
      view_.settings().dropToBin ? std::optional<DateTime>(day) : std::nullopt;
  QPointer<ScheduleView> self(&view_);

  if (!co_await confirmTaskScheduling(&view_, app, *task, time)) co_return;
  // The task may have been removed while the dialog was open, so the earlier pointer is not relied
  // on.
  task = app.taskById(taskId);
  if (!task) co_return;

  // True when every dragged task belongs to the grabbed task's batch. Such a set is treated like a
  // single task, and only the grabbed one is handed to the command.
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
    // By now the tasks are added whether or not the view still exists; only the notice depends on
    // it.
    if (added.notice && self)
      showFreshSnackBar(SnackBarMessenger::maybeOf(self), *added.notice, kBatchOnEventHintDuration);
    co_return;
  }

  // A mixed selection goes on without its batched tasks: of five tasks with two batched, three
  // continue and the notice counts two. If all are batched, nothing is scheduled.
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
  // The name dialog needs the view as its parent, so without one the group is not scheduled.
  if (!self) co_return;
  const QString label = commandLabel(app, cmd::scheduleTasksTogether, {.tasks = loose});
  const std::optional<NameAndNotes> named =
      co_await showNameDescriptionDialog(self, label, task->name);
  // Cancelling the dialog leaves all the tasks as they were.
  if (!named) co_return;
  int minutes = 0;
  for (const auto& t : loose) minutes += t->estimatedMinutes;
  // The event lasts as long as its tasks together, within limits: two of 5 minutes get 15, and ten
  // of 180 get 1440 rather than 1800.
  minutes = std::clamp(minutes, kMinGroupMinutes, kMaxGroupMinutes);
  // The view may have gone during the second dialog too, so only `app` and locals are used here.
  runCommand(app, cmd::scheduleTasksTogether,
             {.tasks = loose,
              .when = time,
              .until = binDay,
              .text = named->name,
              .notes = named->notes,
              .number = minutes});
}

}  // namespace lumenfold
