// Tasks dragged onto the grid: scheduled at the drop time, or attached to
// the event they land on.
#include <QPointer>
#include <QScrollArea>
#include <algorithm>
#include <chrono>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "widgets/dialogs/name_description_dialog/name_description_dialog.h"
#include "widgets/dialogs/prompt_dialogs.h"
#include "widgets/drag_manager.h"
#include "widgets/schedule_view.h"
#include "widgets/selection_actions.h"
#include "widgets/snack_bar.h"
#include "widgets/task_drags.h"
#include "widgets/undo_shortcuts.h"

namespace lumenfold {

namespace {

constexpr std::chrono::milliseconds kBatchOnEventHintDuration{4000};
constexpr int kMinGroupMinutes = 15;
constexpr int kMaxGroupMinutes = 1440;

// Dates each task without a day or a chapter to `day`. Kept apart from the
// view: a drop goes on after its dialogs even when the view is gone.
void assignToBin(AppState& app, const TaskList& tasks, DateTime day, bool dropToBin) {
  if (!dropToBin) return;
  for (const auto& t : tasks) {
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

void ScheduleView::setTaskOver(bool over) {
  taskOver_ = over;
  setEventOver(eventOver_);
}

void ScheduleView::clearHover() {
  setTaskHover(std::nullopt);
  magnetOn_ = false;
}

void ScheduleView::assignDroppedToBin(const std::vector<std::shared_ptr<Task>>& tasks,
                                      int column) {
  assignToBin(app_, tasks, geo_.dateOfCol(column), settings_.dropToBin);
}

void ScheduleView::taskDragMoved(const QString& taskId, QPoint global) {
  setTaskOver(true);
  const std::shared_ptr<Task> task = app_.taskById(taskId);
  if (!task) return;
  const auto spot = dropSpot(global, task->estimatedMinutes);
  if (!spot) return;
  setTaskHover(TaskHover{spot->col,
                         spot->event ? std::optional<QString>(spot->event->id) : std::nullopt,
                         spot->min, task});
  if (const auto local = viewportLocal(global)) edgeScrollFor(local->y());
}

void ScheduleView::taskDragLeft() {
  endEdgeScroll();
  clearHover();
  setTaskOver(false);
}

void ScheduleView::taskDropped(const QString& taskId, QPoint global) {
  setTaskOver(false);
  [[maybe_unused]] auto run = runTaskDrop(taskId, global);
}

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
  const bool dropToBin = settings_.dropToBin;
  QPointer<ScheduleView> self(this);

  if (!co_await confirmTaskScheduling(this, app, *task, time)) co_return;
  task = app.taskById(taskId);
  if (!task) co_return;

  const bool oneBatch = task->batchId && std::all_of(tasks.begin(), tasks.end(), [&](const auto& t) {
                          return t->batchId == task->batchId;
                        });
  if (tasks.size() == 1 || oneBatch) {
    if (!target) {
      app.undo().transact(
          task->batchId ? QStringLiteral("Schedule batch") : QStringLiteral("Schedule task"), [&] {
            app.scheduleTask(task, time);
            assignToBin(app, app.batchOf(task), day, dropToBin);
          });
    } else if (!task->batchId) {
      app.undo().transact(QStringLiteral("Add task to event"), [&] {
        app.addTaskToEvent(target, task);
        assignToBin(app, {task}, day, dropToBin);
      });
    } else if (self) {
      showFreshSnackBar(
          SnackBarMessenger::maybeOf(self),
          QStringLiteral(
              "Batched tasks schedule as their own chain — drop them on empty space instead."),
          kBatchOnEventHintDuration);
    }
    co_return;
  }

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
  const QString count = QString::number(loose.size());

  if (target) {
    app.undo().transact(QStringLiteral("Add ") + count + QStringLiteral(" tasks to event"), [&] {
      for (const auto& t : loose) app.addTaskToEvent(target, t);
      assignToBin(app, loose, day, dropToBin);
    });
    co_return;
  }
  if (!self) co_return;
  const QString label = QStringLiteral("Schedule ") + count + QStringLiteral(" tasks");
  const std::optional<NameAndNotes> named =
      co_await showNameDescriptionDialog(self, label, task->name);
  if (!named) co_return;
  int minutes = 0;
  for (const auto& t : loose) minutes += t->estimatedMinutes;
  minutes = std::clamp(minutes, kMinGroupMinutes, kMaxGroupMinutes);
  app.undo().transact(label, [&] {
    for (const auto& t : loose) app.claimSharedTask(t);
    const std::shared_ptr<Event> made = app.addEvent(minutes, named->name, time, named->notes);
    if (!made) return;
    for (const auto& t : loose) app.addTaskToEvent(made, t);
    // Attaching may have grown it by the estimates.
    app.setEventDuration(made->id, minutes);
    assignToBin(app, loose, day, dropToBin);
  });
}

}  // namespace lumenfold
