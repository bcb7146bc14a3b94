#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <optional>

#include "widgets/kit/modal.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumenfold {

class AppState;
class BusyRing;
class CloudSession;

// Confirms the user (password, or the provider for accounts without one),
// asks whether this device keeps the plans, deletes the account and
// everything synced to it, and closes with the Account subpage.
class DeleteAccountDialog : public ModalDialog {
  Q_OBJECT

 public:
  DeleteAccountDialog(QWidget* context, CloudSession& session, AppState& app);

  QCoro::Task<> run();
  const std::optional<QString>& error() const { return error_; }
  bool busy() const { return busy_; }
  bool socialOnly() const { return socialOnly_; }
  QLineEdit* passwordField() const { return password_; }
  QCheckBox* eraseLocalBox() const { return eraseLocal_; }

 private:
  void redraw();

  QPointer<CloudSession> session_;
  QPointer<AppState> app_;
  // Where it was opened: the Account subpage closes with it.
  QPointer<QWidget> context_;
  bool socialOnly_;
  QString providerLabel_;
  bool busy_ = false;
  std::optional<QString> error_;
  QLineEdit* password_ = nullptr;
  QCheckBox* eraseLocal_;
  QLabel* errorLine_;
  QPushButton* cancel_;
  QPushButton* confirm_;
  BusyRing* ring_;
};

// Shows the dialog when a cloud session with a signed-in account is in
// reach of `context`; completes when it closes.
QCoro::Task<> showDeleteAccountDialog(QWidget* context);

}  // namespace lumenfold
