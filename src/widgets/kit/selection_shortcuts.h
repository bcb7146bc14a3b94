#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace lumenfold {

class AppState;

// The root window's "Delete" (Delete), which deletes everything selected as
// one undo step, and "Clear selection" (Escape). Without modifiers, repeats
// included; dialogs are windows of their own. A view that takes the key
// claims it by accepting its shortcut override (a text field's Delete, a
// drag's Escape). An action with nothing to do is disabled and leaves the
// key alone: both with nothing selected, Delete while a text field has the
// focus.
class SelectionShortcuts : public QObject {
  Q_OBJECT

 public:
  SelectionShortcuts(AppState& state, QWidget* root);

  QAction* deleteAction() const { return delete_; }
  QAction* clearAction() const { return clear_; }

  // The keyboard deletion: the label counted also for one record, the
  // selection cleared afterwards; tasks go as the task menu's Delete does,
  // a repeating one asking which part of its series goes.
  static void deleteSelection(QWidget* context, AppState& state);

 private:
  void syncEnabled();

  AppState& state_;
  QWidget* root_;
  QAction* delete_;
  QAction* clear_;
};

}  // namespace lumenfold
