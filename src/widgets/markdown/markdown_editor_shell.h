#pragma once

#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QPlainTextEdit;

namespace lumenfold {

class MarkdownEditingController;

// Wraps a note's text field in markdown mode: Tab and Shift+Tab indent and
// outdent list lines (elsewhere Tab moves the focus on), and a mouse drag
// that runs just past a line's end stops before its line break. Selections
// made from the keyboard are left as they are.
class MarkdownEditorShell : public QWidget {
  Q_OBJECT

 public:
  using ChangeHandler = std::function<void(const QString&)>;

  // How long after the last pointer event a selection still counts as the
  // pointer's.
  static constexpr std::chrono::milliseconds kPointerWindow{400};

  MarkdownEditorShell(MarkdownEditingController* controller, ChangeHandler onChanged,
                      QPlainTextEdit* child, QWidget* parent = nullptr);
  ~MarkdownEditorShell() override;

  void setController(MarkdownEditingController* controller);
  MarkdownEditingController* controller() const { return controller_; }
  QPlainTextEdit* child() const { return child_; }

  int pointersDown() const { return pointersDown_; }
  std::optional<QPointF> lastPointer() const { return lastPointer_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool onKey(QEvent* event);
  void onValue();
  void onPointer(QEvent* event);
  bool pointerActive() const;

  QPointer<MarkdownEditingController> controller_;
  ChangeHandler onChanged_;
  QPlainTextEdit* child_;
  int pointersDown_ = 0;
  std::optional<QPointF> lastPointer_;  // global
  // Runs for kPointerWindow after the last pointer event.
  QTimer pointerWindow_{this};
  bool adjusting_ = false;
};

}  // namespace lumenfold
