/*
 * Binds two window-wide key actions to the selection model and turns the selected ids into records
 * to delete. The constructor wires the actions, and selection and focus changes run syncEnabled,
 * which decides whether each action may take its key. A triggered Delete looks the ids up by the
 * selection's kind and hands the records to the task flow, the goal command or the event flow.
 */
#include "widgets/kit/selection_shortcuts.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

#include "state/app_state/app_state.h"
#include "widgets/kit/selection_actions.h"
#include "widgets/kit/undo_shortcuts.h"

namespace lumenfold {
namespace {

// The live records of the selection in selection order; the selection is
// pruned to them first.
template <class Lookup>
auto liveSelection(SelectionController& selection, Lookup lookup) {
  // Pruning has to come before the loop: it leaves only ids that resolve, so no null pointer is
  // pushed below.
  selection.prune([&](const QString& id) { return lookup(id) != nullptr; });
  std::vector<decltype(lookup(QString()))> records;
  for (const QString& id : selection.ids()) records.push_back(lookup(id));
  return records;
}

}  // namespace

SelectionShortcuts::SelectionShortcuts(AppState& state, QWidget* root)
    : QObject(root), state_(state), root_(root) {
  delete_ = new QAction(QStringLiteral("Delete"), this);
  delete_->setShortcut(QKeySequence(Qt::Key_Delete));
  clear_ = new QAction(QStringLiteral("Clear selection"), this);
  clear_->setShortcut(QKeySequence(Qt::Key_Escape));
  for (QAction* action : {delete_, clear_}) {
    action->setShortcutContext(Qt::WindowShortcut);
    root->addAction(action);
  }
  connect(delete_, &QAction::triggered, this, [this] { deleteSelection(root_, state_); });
  connect(clear_, &QAction::triggered, this, [this] { state_.selection().clear(); });
  connect(&state.selection(), &SelectionController::changed, this,
          &SelectionShortcuts::syncEnabled);
  // Not past the model: the root's last focus change comes after it is gone.
  connect(qApp, &QApplication::focusChanged, &state.selection(), [this] { syncEnabled(); });
  // Neither signal has fired yet, so the starting enabled state is set here.
  syncEnabled();
}

void SelectionShortcuts::syncEnabled() {
  const bool selected = state_.selection().isNotEmpty();
  delete_->setEnabled(selected && !focusInEditableText());
  clear_->setEnabled(selected);
}

void SelectionShortcuts::deleteSelection(QWidget* context, AppState& state) {
  SelectionController& selection = state.selection();
  if (!selection.kind()) return;
  // The kind is read before liveSelection prunes, so a selection whose records are all gone still
  // reaches its branch, with an empty list.
  switch (*selection.kind()) {
    case SelectionKind::Task:
      // The coroutine is not awaited: it may still be waiting for an answer when this method
      // returns.
      deleteTasksFlow(
          context, state,
          liveSelection(selection, [&](const QString& id) { return state.taskById(id); }));
      break;
    case SelectionKind::Goal:
      runCommand(state, cmd::deleteGoals,
                 {.goals = liveSelection(selection,
                                         [&](const QString& id) { return state.goalById(id); })});
      break;
    case SelectionKind::Event:
      const auto events =
          liveSelection(selection, [&](const QString& id) { return state.eventById(id); });
      deleteEventsFlow(context, state, EventList(events.begin(), events.end()));
      break;
  }
}

}  // namespace lumenfold
