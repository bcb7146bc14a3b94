#pragma once

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace lumenfold {

class AppState;

// An undo and a redo icon button whose tooltips name the next step. A
// button that cannot act is absent, not disabled. A press that the undo
// service refuses shows its reason; a successful one shows nothing, the
// tooltips already tell.
class UndoRedoButtons : public QWidget {
  Q_OBJECT

 public:
  explicit UndoRedoButtons(QWidget* parent = nullptr);

  QToolButton* undoButton() const { return undo_; }
  QToolButton* redoButton() const { return redo_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void attach();
  void rebuild();
  void run(bool undo);

  QPointer<AppState> state_;
  QToolButton* undo_;
  QToolButton* redo_;
};

}  // namespace lumenfold
