/*
 * Wraps a text field and adds two behaviours through event filters and caret signals. Tab and
 * Shift+Tab indent or outdent list lines through the controller, and a selection made with the
 * pointer drops the newline it picked up at its end. For the second, onPointer records where and
 * how recently the pointer acted, and onValue checks that record whenever the caret or selection
 * changes.
 */
#include "widgets/markdown/markdown_editor_shell.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include "util/markdown/markdown_rules.h"
#include "widgets/markdown/markdown_editing_controller.h"

namespace lumenfold {

namespace {

constexpr int kMaxPointers = 1 << 20;

}  // namespace

MarkdownEditorShell::MarkdownEditorShell(MarkdownEditingController* controller,
                                         ChangeHandler onChanged, QPlainTextEdit* child,
                                         QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)), child_(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
  setFocusPolicy(Qt::NoFocus);
  // Focus given to the shell goes on to the field.
  setFocusProxy(child);
  // Tab the rules do not take moves the focus on, as in a one-line field.
  child->setTabChangesFocus(true);
  // Qt runs the filter installed last first, so a shell built after the controller sees Tab before
  // the controller passes the key on.
  child->installEventFilter(this);
  child->viewport()->installEventFilter(this);
  // Lets moves without a pressed button arrive too, which keeps the pointer's position current.
  child->viewport()->setMouseTracking(true);
  connect(child, &QPlainTextEdit::cursorPositionChanged, this, &MarkdownEditorShell::onValue);
  connect(child, &QPlainTextEdit::selectionChanged, this, &MarkdownEditorShell::onValue);
  pointerWindow_.setObjectName(QStringLiteral("pointerWindow"));
  pointerWindow_.setSingleShot(true);
  pointerWindow_.setInterval(kPointerWindow);
  setController(controller);
}

MarkdownEditorShell::~MarkdownEditorShell() = default;

void MarkdownEditorShell::setController(MarkdownEditingController* controller) {
  controller_ = controller;
}

bool MarkdownEditorShell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == child_) {
    if (event->type() == QEvent::KeyPress) return onKey(event);
  } else if (watched == child_->viewport()) {
    // Pointer events are just watched; the field still gets them.
    onPointer(event);
  }
  return false;
}

bool MarkdownEditorShell::onKey(QEvent* event) {
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (!controller_) return false;
  const TextFieldValue value = controller_->value();
  const bool outdent =
      key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
  const std::optional<TextFieldValue> result = indentListLines(value, outdent);
  // No list lines to change: the key goes on to the field, which moves the focus.
  if (!result) return false;
  key->accept();
  // A result equal to the current value still takes the key, but makes no edit and reports no
  // change.
  if (*result != value) {
    controller_->setValue(*result);
    if (onChanged_) onChanged_(result->text);
  }
  return true;
}

void MarkdownEditorShell::onPointer(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (event->type() == QEvent::MouseButtonPress)
        pointersDown_ = std::min(pointersDown_ + 1, kMaxPointers);
      break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchCancel:
      // A double click adds nothing to the count but ends in a release, so the count is held at 0
      // or above.
      pointersDown_ = std::clamp(pointersDown_ - 1, 0, kMaxPointers);
      break;
    case QEvent::MouseMove:
      if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
        // A hover: where, but no time.
        lastPointer_ = static_cast<QMouseEvent*>(event)->globalPosition();
        return;
      }
      break;
    default:
      return;
  }
  // A touch cancel is no mouse event, so it has to leave before the cast below.
  if (event->type() == QEvent::TouchCancel) {
    pointerWindow_.start();
    return;
  }
  lastPointer_ = static_cast<QMouseEvent*>(event)->globalPosition();
  pointerWindow_.start();
}

bool MarkdownEditorShell::pointerActive() const {
  if (pointersDown_ > 0) return true;
  return pointerWindow_.isActive();
}

void MarkdownEditorShell::onValue() {
  if (adjusting_ || !isVisible() || !controller_) return;
  // Cheap checks first: this runs on every caret move.
  const QTextCursor cursor = child_->textCursor();
  if (!cursor.hasSelection() ||
      child_->document()->characterAt(cursor.selectionEnd() - 1) != QChar::ParagraphSeparator)
    return;
  if (!lastPointer_ || !pointerActive()) return;
  // Copies the whole text, so it waits until the cheaper checks have passed.
  const TextFieldValue value = controller_->value();
  const std::optional<TextSelection> trimmed =
      selectionWithoutTrailingNewline(value.text, value.selection);
  if (!trimmed) return;
  const QPoint under = child_->viewport()->mapFromGlobal(*lastPointer_).toPoint();
  // With "abc" selected along with its newline, 0 to 4, the newline is at 3. A pointer at position
  // 4 or later has really reached the next line, and the selection stays.
  if (child_->cursorForPosition(under).position() > value.selection.end() - 1) return;
  // Setting the selection emits the signals that call this method again; the flag stops that, and
  // `reset` clears it on leaving.
  adjusting_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{adjusting_};
  // The text is unchanged, so just the selection is set and no undo step arises.
  controller_->setValue({value.text, *trimmed, {}});
}

}  // namespace lumenfold
