#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace lumenfold {

class AppState;

// Delete deletes everything selected as one undo step; Escape clears the
// selection. Without modifiers, repeats included, for keys that reach the
// root's window unhandled: a view below that takes the key (a text field's
// Delete, a drag's Escape) keeps it. A key whose action has nothing to do
// is not taken either: Delete with nothing selected or while a text field
// has the focus, Escape with nothing selected.
class SelectionShortcuts : public QObject {
  Q_OBJECT

 public:
  SelectionShortcuts(AppState& state, QWidget* root);

  // The keyboard deletion: the label counted also for one record, the
  // selection cleared afterwards; tasks go as the task menu's Delete does,
  // a repeating one asking which part of its series goes.
  static void deleteSelection(QWidget* context, AppState& state);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool handle(const QKeyEvent& key);

  AppState& state_;
  QWidget* root_;
};

}  // namespace lumenfold
