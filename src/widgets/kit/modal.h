#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLineEdit;

namespace lumenfold {

// The base of the kit's dialogs. Escape and the window's close button are
// the desktop's "tap outside": they reject only while `dismissible`.
class ModalDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ModalDialog(QWidget* context, bool dismissible = true);

  bool dismissible() const { return dismissible_; }
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool dismissible_;
};

// A dialog with this property set to true places itself (a sheet along its
// window's edge); runModal leaves its position alone.
inline constexpr char kPlacesItself[] = "placesItself";

// Opens the dialog window-modal over its parent and waits until it closes;
// Ctrl+Enter presses its primary action (its one filled button in sight).
// Answers its result code, or none when the dialog was destroyed first
// (its window went away).
QCoro::Task<std::optional<int>> runModal(QDialog* dialog);

// Runs a dialog that asks for one line of text: Enter in `field` confirms.
// Answers the text trimmed, or none when the dialog was not accepted.
QCoro::Task<std::optional<QString>> runTextFieldModal(QDialog* dialog, QLineEdit* field);

// Deletes the dialog later when the owning coroutine frame ends, unless it
// went with its parent already.
template <class D>
class DialogHandle {
 public:
  explicit DialogHandle(D* dialog) : dialog_(dialog) {}
  ~DialogHandle() {
    if (dialog_) dialog_->deleteLater();
  }
  DialogHandle(const DialogHandle&) = delete;
  DialogHandle& operator=(const DialogHandle&) = delete;

  D* get() const { return dialog_.data(); }
  D* operator->() const { return dialog_.data(); }
  explicit operator bool() const { return !dialog_.isNull(); }

 private:
  QPointer<D> dialog_;
};

// True while the view a flow started from still exists and is shown.
bool stillOnScreen(const QPointer<QWidget>& view);

}  // namespace lumenfold
