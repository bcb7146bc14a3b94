#pragma once

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <optional>

#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/tokens.h"

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace lumenfold {

class AuthService;
class BusyRing;
class CloudSession;

// A row of the account page: an icon, a title and a muted subtitle;
// clickable when it has an action.
class AccountRow : public QAbstractButton {
  Q_OBJECT

 public:
  AccountRow(Glyph glyph, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
  QString subtitle() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void tintIcon();
  Glyph glyph_;
  QLabel* icon_;
  QLabel* subtitle_;
};

// How the account signs in, and changing its address and password.
class SignInSecuritySection : public QWidget {
  Q_OBJECT

 public:
  explicit SignInSecuritySection(CloudSession& session, QWidget* parent = nullptr);

  // "Email & password · Google", or "—".
  static QString methodsText(const AuthService& auth);

 private:
  void rebuild();

  QPointer<CloudSession> session_;
};

// "Google" when the account has a Google sign-in, else "Apple".
QString providerLabel(const AuthService& auth);
// The muted line of an account without a password: the provider confirms.
QLabel* providerNote(const AuthService& auth);
// Proves the user again: the typed password with a password sign-in,
// else Google, else Apple (which fails on the desktop).
QCoro::Task<> reauth(AuthService& auth, QString currentPassword);

// Sets a first password (linking e-mail sign-in) or changes it.
class PasswordDialog : public ModalDialog {
  Q_OBJECT

 public:
  PasswordDialog(QWidget* context, CloudSession& session, bool isSet);

  QCoro::Task<> submit();
  const std::optional<QString>& error() const { return error_; }
  bool busy() const { return busy_; }
  QLineEdit* currentField() const { return current_; }
  QLineEdit* newField() const { return new_; }

 private:
  void redraw();

  QPointer<CloudSession> session_;
  bool isSet_;
  bool passwordSignIn_;
  bool busy_ = false;
  std::optional<QString> error_;
  QLineEdit* current_ = nullptr;
  QLineEdit* new_;
  QLabel* errorLine_;
  QPushButton* cancel_;
  QPushButton* confirm_;
  BusyRing* ring_;
};

// Sends a verify-before-update link to a new address.
class ChangeEmailDialog : public ModalDialog {
  Q_OBJECT

 public:
  ChangeEmailDialog(QWidget* context, CloudSession& session);

  QCoro::Task<> submit();
  const std::optional<QString>& error() const { return error_; }
  bool busy() const { return busy_; }
  bool sent() const { return sent_; }
  QLineEdit* addressField() const { return address_; }
  QLineEdit* currentField() const { return current_; }

 private:
  void redraw();

  QPointer<CloudSession> session_;
  bool passwordSignIn_;
  bool busy_ = false;
  bool sent_ = false;
  std::optional<QString> error_;
  QStackedWidget* pages_;
  QLineEdit* address_;
  QLineEdit* current_ = nullptr;
  QLabel* errorLine_;
  QLabel* sentText_;
  QPushButton* cancel_;
  QPushButton* confirm_;
  BusyRing* ring_;
};

inline constexpr int kAccountDialogWidth = tokens::kDialogWidthSm;

// How the account dialogs end: the error line under the fields, then
// Cancel and the confirm button with its busy ring.
struct DialogFooter {
  QLabel* errorLine;
  QPushButton* cancel;
  QPushButton* confirm;
  BusyRing* ring;
};
// Adds the footer: the error line closes `fields`, `body` joins `column`
// and the buttons follow; the confirm button is in the error colours when
// `destructive`.
DialogFooter addDialogFooter(QDialog* dialog, QVBoxLayout* fields, QVBoxLayout* column,
                             QWidget* body, bool destructive = false);
// Shows `error` in the footer's line, hidden when none.
void showDialogError(QLabel* line, const std::optional<QString>& error, const QWidget* context);

// An error as the account dialogs show it: an auth error's message (its
// code when it has none), anything else's text.
QString accountErrorText(const std::exception_ptr& error);
// The code of an auth error; empty for anything else.
QString accountErrorCode(const std::exception_ptr& error);

}  // namespace lumenfold
