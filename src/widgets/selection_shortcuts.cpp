/*
 * Turns Delete and Escape presses into actions on the current selection. The constructor installs
 * one event filter on the application, eventFilter picks out the key presses addressed to the
 * root, and handle decides whether the key has anything to do. deleteSelection needs just a
 * context widget and the app state, so it can also be called without a key press.
 */
#include "widgets/selection_shortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "state/app_state/app_state.h"
#include "widgets/selection_actions.h"
#include "widgets/undo_shortcuts.h"

namespace lumenfold {
namespace {

// The keypad modifier is not in this mask, so Delete on the numeric keypad still passes the test
// in handle.
constexpr Qt::KeyboardModifiers kHeldModifiers =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

// The live records of the selection in selection order; the selection is
// pruned to them first.
template <class Lookup>
auto liveSelection(SelectionController& selection, Lookup lookup) {
  // Dropping dead ids first means that the lookups in the loop below find a record, so no null
  // pointer reaches the delete commands.
  selection.prune([&](const QString& id) { return lookup(id) != nullptr; });
  std::vector<decltype(lookup(QString()))> records;
  for (const QString& id : selection.ids()) records.push_back(lookup(id));
  return records;
}

}  // namespace

SelectionShortcuts::SelectionShortcuts(AppState& state, QWidget* root)
    : QObject(root), state_(state), root_(root) {
  // An application filter sees the events of all widgets, hence the comparison of watched with
  // root_ in eventFilter.
  qApp->installEventFilter(this);
}

void SelectionShortcuts::deleteSelection(QWidget* context, AppState& state) {
  SelectionController& selection = state.selection();
  if (!selection.kind()) return;
  switch (*selection.kind()) {
    case SelectionKind::Task:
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
      runCommand(state, cmd::deleteEvents, {.events = EventList(events.begin(), events.end())});
      break;
  }
}

bool SelectionShortcuts::eventFilter(QObject* watched, QEvent* event) {
  // Only what the window's views left: a key they took never gets here,
  // and dialogs are windows of their own.
  if (event->type() != QEvent::KeyPress || watched != root_) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (!handle(*key)) return false;
  key->accept();
  return true;
}

bool SelectionShortcuts::handle(const QKeyEvent& key) {
  if (key.modifiers() & kHeldModifiers) return false;
  if (!state_.selection().isNotEmpty()) return false;
  switch (key.key()) {
    case Qt::Key_Delete:
      // Returning false lets the key travel on as if this filter were not there.
      if (focusInEditableText()) return false;
      deleteSelection(root_, state_);
      return true;
    case Qt::Key_Escape:
      state_.selection().clear();
      return true;
    default:
      return false;
  }
}

}  // namespace lumenfold
