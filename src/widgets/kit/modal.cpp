#include "widgets/kit/modal.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <algorithm>
#include <coroutine>

namespace lumenfold {

ModalDialog::ModalDialog(QWidget* context, bool dismissible)
    : QDialog(context ? context->window() : nullptr), dismissible_(dismissible) {}

void ModalDialog::reject() {
  if (dismissible_) QDialog::reject();
}

void ModalDialog::closeEvent(QCloseEvent* event) {
  if (dismissible_) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

namespace {

// Resumes on the next turn of the event loop after `finished` or
// `destroyed`, so the dialog is never deleted inside its own signal.
class DialogClosed {
 public:
  explicit DialogClosed(QDialog* dialog) : dialog_(dialog) {}
  ~DialogClosed() { disconnectAll(); }

  bool await_ready() const noexcept { return dialog_.isNull(); }

  void await_suspend(std::coroutine_handle<> waiting) {
    waiting_ = waiting;
    finished_ = QObject::connect(dialog_.data(), &QDialog::finished, qApp,
                                 [this](int result) { done(result); });
    destroyed_ =
        QObject::connect(dialog_.data(), &QObject::destroyed, qApp, [this] { done(std::nullopt); });
  }

  std::optional<int> await_resume() const { return result_; }

 private:
  void done(std::optional<int> result) {
    disconnectAll();
    result_ = result;
    QMetaObject::invokeMethod(
        qApp, [waiting = waiting_] { waiting.resume(); }, Qt::QueuedConnection);
  }
  void disconnectAll() {
    QObject::disconnect(finished_);
    QObject::disconnect(destroyed_);
  }

  QPointer<QDialog> dialog_;
  std::coroutine_handle<> waiting_;
  QMetaObject::Connection finished_;
  QMetaObject::Connection destroyed_;
  std::optional<int> result_;
};

// The one filled button in sight is the dialog's primary action.
QPushButton* primaryAction(QDialog* dialog) {
  QPushButton* found = nullptr;
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->window() != dialog || !button->property("filled").toBool() || !button->isVisible())
      continue;
    if (found) return nullptr;
    found = button;
  }
  return found;
}

// Enter stays with the fields (some move on with it); Ctrl+Enter submits.
void addSubmitShortcut(QDialog* dialog) {
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return),
                                   QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(keys, dialog);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, dialog, [dialog] {
      QPushButton* primary = primaryAction(dialog);
      if (primary && primary->isEnabled()) primary->click();
    });
  }
}

// Keeps a dialog on the free area of its screen: never taller than that
// and moved back in when it opens or grows past an edge, so its buttons
// stay in reach (a body that could outgrow the screen scrolls, through
// scrollingColumn).
class ScreenFit : public QObject {
 public:
  explicit ScreenFit(QDialog* dialog) : QObject(dialog), dialog_(dialog) {
    dialog->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == dialog_ && !fitting_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::Resize))
      fit();
    return false;
  }

 private:
  void fit() {
    const QScreen* screen = dialog_->screen();
    if (!screen) return;
    QScopedValueRollback busy(fitting_, true);
    const QRect area = screen->availableGeometry();
    // The window manager's frame is known once the window is shown.
    const QMargins frame = dialog_->windowHandle() ? dialog_->windowHandle()->frameMargins()
                                                   : QMargins();
    const int tallest = std::max(1, area.height() - frame.top() - frame.bottom());
    if (dialog_->maximumHeight() > tallest) dialog_->setMaximumHeight(tallest);
    if (!dialog_->isVisible() || dialog_->property(kPlacesItself).toBool()) return;
    const QRect box = dialog_->frameGeometry();
    const QPoint inside(
        std::clamp(box.left(), area.left(), std::max(area.left(), area.right() + 1 - box.width())),
        std::clamp(box.top(), area.top(), std::max(area.top(), area.bottom() + 1 - box.height())));
    if (inside != box.topLeft()) dialog_->move(inside);
  }

  QDialog* dialog_;
  bool fitting_ = false;
};

}  // namespace

QCoro::Task<std::optional<int>> runModal(QDialog* dialog) {
  QPointer<QDialog> guard(dialog);
  // A dialog opened again keeps what its first opening gave it.
  if (!dialog->property("kitPrepared").toBool()) {
    dialog->setProperty("kitPrepared", true);
    addSubmitShortcut(dialog);
    new ScreenFit(dialog);
  }
  dialog->open();
  if (!guard) co_return std::nullopt;
  DialogClosed closed(dialog);
  co_return co_await closed;
}

QCoro::Task<std::optional<QString>> runTextFieldModal(QDialog* dialogArgument, QLineEdit* field) {
  QPointer<QDialog> dialog(dialogArgument);
  QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
  field->setFocus(Qt::OtherFocusReason);
  const std::optional<int> result = co_await runModal(dialog);
  // The field went with the dialog when that was destroyed.
  if (result != QDialog::Accepted || !dialog) co_return std::nullopt;
  co_return field->text().trimmed();
}

bool stillOnScreen(const QPointer<QWidget>& view) { return view && view->isVisible(); }

}  // namespace lumenfold
