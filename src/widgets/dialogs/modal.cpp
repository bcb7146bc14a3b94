/*
 * Lets a coroutine show a dialog and wait for its end. runModal opens the dialog and suspends on
 * DialogClosed, which yields the result code, or nullopt when the dialog is destroyed first.
 * runTextFieldModal builds on it and reads the field once the dialog was accepted.
 */
#include "widgets/dialogs/modal.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <coroutine>

namespace lumenfold {

ModalDialog::ModalDialog(QWidget* context, bool dismissible)
    : QDialog(context ? context->window() : nullptr), dismissible_(dismissible) {}

void ModalDialog::reject() {
  // QDialog turns Escape into reject(), so a dialog that isn't dismissible stays open; done() and
  // accept() don't come through here and still close it.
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
  // Both connections capture this, so they must not outlive the awaiter.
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
    // Disconnecting first keeps a dialog that finishes and is then destroyed from resuming the
    // coroutine twice.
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

}  // namespace

QCoro::Task<std::optional<int>> runModal(QDialog* dialog) {
  QPointer<QDialog> guard(dialog);
  dialog->open();
  // Opening runs event handlers that may delete the dialog, and waiting on a dead one would never
  // end.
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
