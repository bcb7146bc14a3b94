#pragma once

#include <QPlainTextEdit>
#include <functional>

class QEvent;

namespace lumenfold {

// Ignores the focus moves that leave the field where it was: the window
// losing activation, a context menu.
bool losesFocus(const QEvent* event);

// A note being written: borderless, as tall as its text.
class NoteEditor : public QPlainTextEdit {
 public:
  NoteEditor();

  std::function<void()> onFocusLost;

  // Styled lines differ in height, so the field then adds up its blocks
  // instead of counting lines; once per turn of the event loop.
  void measureBlocks();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void fit();

  bool measured_ = false;
  bool fitQueued_ = false;
};

}  // namespace lumenfold
