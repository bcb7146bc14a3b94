/*
 * Carries out drag, menu, delete, goal and share actions on a single record or on the whole
 * selection it belongs to. The set functions turn selected ids into records, and the flows then
 * take such a list. Deleting and goal assignment go through runCommand, while sharing awaits its
 * service calls one after another and sums them up in one message. The coroutine flows take their
 * lists by value, because a dialog or request can keep them pending long after the caller has
 * moved on.
 */
#include "widgets/kit/selection_actions.h"

#include <QLineEdit>
#include <QPointer>
#include <QStringList>

#include "state/app_state/app_state.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/series_scope_dialog.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/task_sharing.h"
#include "widgets/kit/undo_shortcuts.h"

namespace lumenfold {
namespace {

constexpr std::chrono::milliseconds kSelectionSnackDuration{4000};
constexpr int kShareDialogMinWidth = 340;

// The selected records in selection order when `id` is among them, else
// none.
template <class Lookup>
auto selectedIncluding(const SelectionController& selection, SelectionKind kind, const QString& id,
                       Lookup lookup) -> std::optional<std::vector<decltype(lookup(id))>> {
  // An action on a record outside the selection concerns that record alone; on none, the callers
  // fall back to a list of just that record.
  if (!selection.contains(kind, id)) return std::nullopt;
  std::vector<decltype(lookup(id))> records;
  for (const QString& selected : selection.ids()) {
    // An id that no longer resolves is skipped, so the result can be shorter than the selection.
    if (auto record = lookup(selected)) records.push_back(record);
  }
  return records;
}

// Asks for the address to share with. The count serves only the title: 1 gives "Share 1 task" and
// 3 gives "Share 3 tasks".
QCoro::Task<std::optional<QString>> promptShareEmail(QWidget* context, int count) {
  const QString title = QStringLiteral("Share ") + QString::number(count) +
                        QStringLiteral(" task") + (count == 1 ? QString() : QStringLiteral("s"));
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("shareEmailDialog"));
  dialog->setWindowTitle(title);
  dialog->setMinimumWidth(kShareDialogMinWidth);

  auto* column = dialogColumn(dialog.get(), title);
  column->addWidget(
      dialogBody(QStringLiteral("Each task becomes its own shared item. Members you invite can "
                                "edit it and see updates live.")));
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("memberEmailField"));
  field->setPlaceholderText(QStringLiteral("name@example.com"));
  field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  column->addWidget(captioned(QStringLiteral("Member email"), field));
  addCancelConfirmRow(dialog.get(), column, QStringLiteral("Cancel"),
                      filledButton(QStringLiteral("Share")));
  co_return co_await runTextFieldModal(dialog.get(), field);
}

// A count of zero adds no part, and the parts are joined by semicolons. With 2 shared, 1 not
// shareable and 1 failed, the text names the two shared tasks and the address, then "1 not
// shareable", then "1 failed" with the reason. A missing or empty reason reads "unknown error".
QString shareSummary(int shared, const QString& email, int notShareable, int failures,
                     const std::optional<QString>& error) {
  QStringList parts;
  if (shared > 0) {
    parts << QStringLiteral("Shared ") + QString::number(shared) + QStringLiteral(" task") +
                 (shared == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" with ") + email;
  }
  if (notShareable > 0) parts << QString::number(notShareable) + QStringLiteral(" not shareable");
  if (failures > 0) {
    parts << QString::number(failures) + QStringLiteral(" failed — ") +
                 (error && !error->isEmpty() ? *error : QStringLiteral("unknown error"));
  }
  return parts.join(QStringLiteral("; "));
}

}  // namespace

// With A, B and C selected, acting on B yields all three in selection order, while acting on D
// yields D alone. Pruning comes first so that ids of tasks that are gone leave the selection
// itself and not just this result.
TaskList dragSet(AppState& state, const std::shared_ptr<Task>& task) {
  SelectionController& selection = state.selection();
  selection.prune([&](const QString& id) { return state.taskById(id) != nullptr; });
  const auto lookup = [&](const QString& id) { return state.taskById(id); };
  if (auto selected = selectedIncluding(selection, SelectionKind::Task, task->id, lookup)) {
    return *selected;
  }
  return {task};
}

// The menu shares the drag's rule, so both act on the same tasks.
TaskList menuTargets(AppState& state, const std::shared_ptr<Task>& task) {
  return dragSet(state, task);
}

EventList eventDragSet(AppState& state, const std::shared_ptr<Event>& event) {
  SelectionController& selection = state.selection();
  // The kind is tested before pruning because the predicate below looks ids up as events, which
  // ids of another kind would fail.
  if (selection.kind() != SelectionKind::Event) return {event};
  selection.prune([&](const QString& id) { return state.eventById(id) != nullptr; });
  const auto lookup = [&](const QString& id) { return state.eventById(id); };
  if (auto selected = selectedIncluding(selection, SelectionKind::Event, event->id, lookup)) {
    return EventList(selected->begin(), selected->end());
  }
  return {event};
}

namespace {

// Runs the delete command `id`, first asking which part of a series goes
// when `asks`; a dismissed question deletes nothing.
QCoro::Task<> deleteAskingScope(QWidget* context, AppState& state, QString id,
                                CommandInput input, bool asks, bool forTask) {
  // The state may be destroyed while the question is open. The QPointer notices that, so after the
  // wait the state is reached only through it and not through the reference.
  QPointer<AppState> guarded(&state);
  if (asks) {
    // With no widget to open the question on, the scope stays unknown and nothing is deleted.
    if (!context) co_return;
    QCoro::Task<std::optional<SeriesScope>> asking =
        showSeriesScopeDialog(context, /*deleting=*/true, forTask);
    input.scope = co_await asking;
    if (!input.scope || !guarded) co_return;
  }
  runCommand(*guarded, id, input);
}

}  // namespace

QCoro::Task<> deleteTasksFlow(QWidget* context, AppState& state, TaskList tasks) {
  if (tasks.empty()) co_return;
  // Decided before the list is moved into the command input below, since a moved-from list could
  // no longer answer the question.
  const bool asks = deletingAsksSeriesScope(state, tasks);
  QCoro::Task<> deleting = deleteAskingScope(context, state, cmd::deleteTasks,
                                             {.tasks = std::move(tasks)}, asks, /*forTask=*/true);
  co_await deleting;
}

// Takes the same path as deleteTasksFlow, but puts the question for events and hands `own` on
// unchanged as the command's flag.
QCoro::Task<> deleteEventsFlow(QWidget* context, AppState& state, EventList events, bool own) {
  if (events.isEmpty()) co_return;
  const bool asks = deletingAsksSeriesScope(state, events);
  QCoro::Task<> deleting =
      deleteAskingScope(context, state, cmd::deleteEvents,
                        {.events = std::move(events), .flag = own}, asks, /*forTask=*/false);
  co_await deleting;
}

void assignTasksToGoal(QWidget* context, AppState& state, const TaskList& tasks,
                       const std::shared_ptr<Goal>& goal) {
  if (!goal) return;
  // The command reports how many tasks it declined, and only those lead to a message: 0 stays
  // silent, 1 reads "1 task" and 3 reads "3 tasks".
  const int refused =
      runCommand(state, cmd::assignTasksToGoal, {.tasks = tasks, .goals = {goal}}).declined;
  if (refused == 0) return;
  const QString who =
      refused == 1 ? QStringLiteral("1 task") : QString::number(refused) + QStringLiteral(" tasks");
  showFreshSnackBar(SnackBarMessenger::maybeOf(context),
                    who + QStringLiteral(" couldn't be added — recurring/habit tasks and tasks in "
                                         "another shared project stay where they are"),
                    kSelectionSnackDuration);
}

QCoro::Task<> shareTasksFlow(QWidget* context, AppState& state, TaskSharing* cloud,
                             TaskList tasks) {
  Q_UNUSED(state);
  if (!cloud) co_return;
  // Only a lone shared task opens its share for managing. In a larger set the tasks already shared
  // are filtered out below and counted as not shareable.
  if (tasks.size() == 1 && tasks.front()->shareId) {
    QCoro::Task<> managing = cloud->showManageShareDialog(context, *tasks.front()->shareId);
    co_await managing;
    co_return;
  }
  TaskList shareable;
  for (const auto& task : tasks) {
    if (!task->shareId && AppState::shareableTask(*task)) shareable.push_back(task);
  }
  if (shareable.empty()) {
    if (SnackBarMessenger* messenger = appMessengerKey()) {
      messenger->showSnackBar(QStringLiteral("Nothing to share — recurring/series/habit tasks and "
                                             "already-shared tasks are skipped."),
                              kSelectionSnackDuration);
    }
    co_return;
  }

  // The dialog's title counts just the tasks that can be shared, not all that were chosen.
  QCoro::Task<std::optional<QString>> asking =
      promptShareEmail(context, static_cast<int>(shareable.size()));
  const std::optional<QString> email = co_await asking;
  // A dismissed dialog or an empty address ends the flow before any call to the service.
  if (!email || email->isEmpty()) co_return;

  // An address nobody uses would leave a share with nobody in it per task:
  // it is looked up before any share is made.
  QCoro::Task<SharingResult> lookingUp = cloud->lookUpAccount(*email);
  const SharingResult account = co_await lookingUp;
  if (!account.ok()) {
    if (SnackBarMessenger* messenger = appMessengerKey()) {
      messenger->showSnackBar(account.error.value_or(QStringLiteral("unknown error")),
                              kSelectionSnackDuration);
    }
    co_return;
  }

  // Each task takes two calls in a fixed order, since the invitation needs the shareId that
  // shareTask returns. A task counts as shared only when both succeed; a failure of either adds
  // one to failures, and the loop normally goes on to the next task.
  int shared = 0;
  int failures = 0;
  // Overwritten by each failure, so the summary gives the latest reason however many tasks failed.
  std::optional<QString> error;
  for (const auto& task : shareable) {
    QCoro::Task<SharingResult> sharing = cloud->shareTask(task);
    const SharingResult share = co_await sharing;
    if (!share.ok()) {
      ++failures;
      error = share.error;
      continue;
    }
    QCoro::Task<SharingResult> inviting = cloud->addMemberByEmail(share.shareId, *email);
    const SharingResult invited = co_await inviting;
    if (invited.ok()) {
      ++shared;
      continue;
    }
    ++failures;
    error = invited.error;
    // The account went meanwhile: no more shares for nobody.
    if (invited.status == SharingStatus::unknownAccount) break;
  }

  // The skipped tasks are worked out from the list sizes: 5 chosen with 3 shareable give "2 not
  // shareable".
  const QString summary = shareSummary(
      shared, *email, static_cast<int>(tasks.size() - shareable.size()), failures, error);
  // Fetched after the waits and without `context`, as the widget that started the flow may be gone
  // by now.
  SnackBarMessenger* messenger = appMessengerKey();
  if (messenger && !summary.isEmpty()) messenger->showSnackBar(summary, kSelectionSnackDuration);
}

}  // namespace lumenfold
