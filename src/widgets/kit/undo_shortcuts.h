#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <chrono>
#include <map>
#include <optional>

class QAction;
class QWidget;

namespace lumenfold {

class AppState;
class SnackBarMessenger;

// The application's messenger, for messages that must outlive the view that
// raised them; null until the main window's overlay exists.
SnackBarMessenger* appMessengerKey();
// Clears what the messenger shows, then shows `text`; nothing without one.
void showFreshSnackBar(SnackBarMessenger* messenger, const QString& text,
                       std::chrono::milliseconds duration);

inline constexpr std::chrono::milliseconds kUndoneSnackDuration{2000};
inline constexpr std::chrono::milliseconds kUndoRefusalSnackDuration{3000};

// Whether the keyboard focus is in a field that keeps its own text undo.
bool focusInEditableText();

// One undo (`undo` true) or redo of the model, then a snack bar naming the
// step, or the service's refusal. Does nothing while a text field has the
// focus: the field undoes its own text.
void performGlobalUndoRedo(AppState& state, bool undo);

// The "Undo" (Ctrl+Z) and "Redo" (Ctrl+Y, Ctrl+Shift+Z) actions of the
// root's window and of every window opened from it; other modifiers leave
// the keys alone, repeats act again. Disabled while a text field has the
// focus, so the field gets the keys for its own text.
class UndoRedoShortcuts : public QObject {
  Q_OBJECT

 public:
  UndoRedoShortcuts(AppState& state, QWidget* root);

  QAction* undoAction() const { return undo_; }
  QAction* redoAction() const { return redo_; }

 private:
  // Follows the focus. The dialogs opened from the root are windows of
  // their own: each one that becomes active carries the actions too.
  void followFocus();

  AppState& state_;
  QWidget* root_;
  QAction* undo_;
  QAction* redo_;
};

// The tap rules of the touch undo: two fingers down and up together undo,
// three redo, as long as none moved more than 18 px and all lifted within
// 400 ms of the first touch. A mouse press or a cancelled touch spoils the
// gesture.
class UndoTapTracker {
 public:
  static constexpr double kSlop = 18;
  static constexpr std::chrono::milliseconds kMaxDuration{400};

  enum class Outcome { undo, redo };

  void pointerDown(int id, QPointF position, std::chrono::milliseconds time, bool touch);
  void pointerMove(int id, QPointF position);
  // The outcome once the last finger of a tap lifts.
  std::optional<Outcome> pointerUp(int id, std::chrono::milliseconds time, bool cancelled);

 private:
  std::map<int, QPointF> active_;
  int maxPointers_ = 0;
  std::chrono::milliseconds gestureStart_{0};
  bool cancelled_ = false;
};

// Two- and three-finger taps anywhere on the root. Listens only on a touch
// platform when the device is a tablet; otherwise every pointer passes by
// untouched. Never takes an event from the views below.
class MultiFingerUndoTaps : public QObject {
  Q_OBJECT

 public:
  MultiFingerUndoTaps(AppState& state, QWidget* root, bool tablet);

  bool enabled() const { return enabled_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppState& state_;
  QWidget* root_;
  bool enabled_;
  UndoTapTracker tracker_;
};

}  // namespace lumenfold
