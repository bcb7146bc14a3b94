/*
 * Carries undo and redo from the keyboard and from multi-finger taps to one function that steps
 * the model and reports the result in a snack bar. The keyboard path uses two actions attached to
 * windows and switched on or off as the focus moves. The touch path is an application-wide event
 * filter that feeds pointer events to a small tracker and acts on the outcome it returns. Both
 * paths give way to a focused editable text field.
 */
#include "widgets/kit/undo_shortcuts.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTouchEvent>
#include <QWidget>
#include <QWindow>
#include <cmath>

#include "state/app_state/app_state.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/snack_bar.h"

namespace lumenfold {
namespace {

// A read-only field answers false, so the global undo still works while the focus sits in one.
bool editableText(const QWidget* widget) {
  if (auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
  if (auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
  if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
  return false;
}

// Whether the widget is the root or below it, also in a dialog opened
// from a view of the root.
bool underRoot(const QObject* watched, const QWidget* root) {
  // The filter on the application also sees objects that are not widgets; this check is what makes
  // the cast below valid.
  if (!watched->isWidgetType()) return false;
  for (auto* widget = static_cast<const QWidget*>(watched); widget;
       widget = widget->parentWidget()) {
    if (widget == root) return true;
  }
  return false;
}

}  // namespace

SnackBarMessenger* appMessengerKey() { return SnackBarMessenger::maybeOf(nullptr); }

void showFreshSnackBar(SnackBarMessenger* messenger, const QString& text,
                       std::chrono::milliseconds duration) {
  if (!messenger) return;
  messenger->clear();
  messenger->showSnackBar(text, duration);
}

bool focusInEditableText() {
  // A text view's viewport or an editable combo box's line edit may hold
  // the focus itself.
  for (const QWidget* widget = QApplication::focusWidget(); widget;
       widget = widget->parentWidget()) {
    if (editableText(widget)) return true;
    // The window itself has been tested by now. Going on to its parent would judge a dialog's
    // focus by the window it was opened from.
    if (widget->isWindow()) break;
  }
  return false;
}

void performGlobalUndoRedo(AppState& state, bool undo) {
  // The shortcuts are already disabled in this case, but the finger taps call in directly, without
  // passing through an action.
  if (focusInEditableText()) return;
  // An empty label means no step was taken. The refusal text, if there is one, is shown instead;
  // with neither, nothing appears.
  const std::optional<QString> label = undo ? state.undo().undo() : state.undo().redo();
  SnackBarMessenger* messenger = appMessengerKey();
  if (label) {
    const QString verb = undo ? QStringLiteral("Undid") : QStringLiteral("Redid");
    showFreshSnackBar(messenger, verb + QStringLiteral(": ") + *label, kUndoneSnackDuration);
  } else if (const std::optional<QString>& refusal = state.undo().lastMessage()) {
    showFreshSnackBar(messenger, *refusal, kUndoRefusalSnackDuration);
  }
}

UndoRedoShortcuts::UndoRedoShortcuts(AppState& state, QWidget* root)
    : QObject(root), state_(state), root_(root) {
  // Qt reads the Command key of Apple keyboards as Control, so these serve
  // every platform.
  undo_ = new QAction(QStringLiteral("Undo"), this);
  undo_->setShortcut(QKeySequence::Undo);
  redo_ = new QAction(QStringLiteral("Redo"), this);
  // The standard redo key differs between platforms, so both chords are spelled out.
  redo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y),
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  for (QAction* action : {undo_, redo_}) {
    // A window shortcut fires only in a window that has a widget carrying the action. That is why
    // followFocus must add the actions to each dialog.
    action->setShortcutContext(Qt::WindowShortcut);
    root->addAction(action);
  }
  connect(undo_, &QAction::triggered, this, [this] { performGlobalUndoRedo(state_, true); });
  connect(redo_, &QAction::triggered, this, [this] { performGlobalUndoRedo(state_, false); });
  // The first signal reports moves between widgets, the second a change of window. The direct call
  // below sets the state for the focus as it is now.
  connect(qApp, &QApplication::focusChanged, this, &UndoRedoShortcuts::followFocus);
  connect(qApp, &QGuiApplication::focusWindowChanged, this, &UndoRedoShortcuts::followFocus);
  followFocus();
}

void UndoRedoShortcuts::followFocus() {
  const bool enabled = !focusInEditableText();
  undo_->setEnabled(enabled);
  redo_->setEnabled(enabled);
  // A turn later: the focus also moves while a window is being destroyed,
  // and one must not take actions then.
  QMetaObject::invokeMethod(
      this,
      [this, window = QPointer<QWidget>(QApplication::activeWindow())] {
        // The pointer reads null if the window died before this queued call ran. The root's own
        // window needs nothing, as the root already carries the actions.
        if (!window || window == root_->window() || !underRoot(window, root_)) return;
        // A popup's actions are its rows.
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Dialog && type != Qt::Window && type != Qt::Sheet) return;
        if (!window->actions().contains(undo_)) window->addActions({undo_, redo_});
      },
      Qt::QueuedConnection);
}

// Positions and times are recorded for touches only. A mouse press spoils the gesture in progress;
// the mark it leaves is cleared when the next first finger lands.
void UndoTapTracker::pointerDown(int id, QPointF position, std::chrono::milliseconds time,
                                 bool touch) {
  if (!touch) {
    cancelled_ = true;
    return;
  }
  if (active_.empty()) {
    maxPointers_ = 0;
    cancelled_ = false;
    gestureStart_ = time;
  }
  active_[id] = position;
  // Fingers may lift one by one, so the peak count is kept. Two fingers landing at 0 and 30 ms and
  // lifting at 200 and 220 ms leave a peak of 2 and a span of 220 ms, which is an undo.
  maxPointers_ = std::max(maxPointers_, static_cast<int>(active_.size()));
}

// The stored position stays that of the touch-down, so the distance is the total drift, not the
// last step. A drift of (12, 12) is about 17 px and passes; (13, 13) is about 18.4 px and cancels.
void UndoTapTracker::pointerMove(int id, QPointF position) {
  if (cancelled_) return;
  const auto it = active_.find(id);
  if (it == active_.end()) return;
  const QPointF moved = position - it->second;
  if (std::hypot(moved.x(), moved.y()) > kSlop) cancelled_ = true;
}

std::optional<UndoTapTracker::Outcome> UndoTapTracker::pointerUp(int id,
                                                                 std::chrono::milliseconds time,
                                                                 bool cancelled) {
  // An id that is not down is ignored, such as a finger that landed outside the root or one
  // already released.
  if (active_.erase(id) == 0) return std::nullopt;
  if (cancelled) cancelled_ = true;
  if (!active_.empty()) return std::nullopt;
  std::optional<Outcome> outcome;
  if (!cancelled_ && time - gestureStart_ <= kMaxDuration) {
    // One finger, or four and more, leave the outcome empty.
    if (maxPointers_ == 2) outcome = Outcome::undo;
    if (maxPointers_ == 3) outcome = Outcome::redo;
  }
  maxPointers_ = 0;
  cancelled_ = false;
  return outcome;
}

MultiFingerUndoTaps::MultiFingerUndoTaps(AppState& state, QWidget* root, bool tablet)
    : QObject(root), state_(state), root_(root), enabled_(kTouchPlatform && tablet) {
  // The views below keep every event: the filter only watches.
  if (enabled_) qApp->installEventFilter(this);
}

bool MultiFingerUndoTaps::eventFilter(QObject* watched, QEvent* event) {
  if (!underRoot(watched, root_)) return false;
  const auto type = event->type();
  if (type == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Mouse events synthesized from touches are skipped; counted as mouse presses, they would
    // spoil the very tap they come from.
    if (mouse->source() == Qt::MouseEventNotSynthesized) {
      tracker_.pointerDown(-1, mouse->globalPosition(),
                           std::chrono::milliseconds(mouse->timestamp()), false);
    }
    return false;
  }
  if (type != QEvent::TouchBegin && type != QEvent::TouchUpdate && type != QEvent::TouchEnd &&
      type != QEvent::TouchCancel)
    return false;
  auto* touch = static_cast<QTouchEvent*>(event);
  const std::chrono::milliseconds time(touch->timestamp());
  std::optional<UndoTapTracker::Outcome> outcome;
  for (const QEventPoint& point : touch->points()) {
    const bool cancel = type == QEvent::TouchCancel;
    // When the system cancels the touch, every point counts as released whatever its own state, so
    // the tracker empties and the next touch starts afresh.
    switch (cancel ? QEventPoint::Released : point.state()) {
      case QEventPoint::Pressed:
        tracker_.pointerDown(point.id(), point.globalPosition(), time, true);
        break;
      case QEventPoint::Updated:
        tracker_.pointerMove(point.id(), point.globalPosition());
        break;
      case QEventPoint::Released:
        if (auto done = tracker_.pointerUp(point.id(), time, cancel)) outcome = done;
        break;
      default:
        break;
    }
  }
  // Runs after the loop, once the tracker has seen every point of this event.
  if (outcome) performGlobalUndoRedo(state_, *outcome == UndoTapTracker::Outcome::undo);
  return false;
}

}  // namespace lumenfold
