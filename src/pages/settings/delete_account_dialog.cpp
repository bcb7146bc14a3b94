/*
 * Asks a signed-in user to confirm deleting their account, then carries the deletion out and
 * reports the result. The constructor picks the form from the linked sign-in providers: a password
 * field, or a provider note when there is no password. Confirming starts a coroutine that
 * reauthenticates, deletes the account with its cloud data, and then either erases or keeps the
 * local data. The busy flag and the error text are the shared state, and the widgets follow them
 * only when redrawn, so a change to either needs a redraw after it.
 */
#include "pages/settings/delete_account_dialog.h"

#include <QCheckBox>
#include <chrono>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/settings/sign_in_security_section.h"
#include "state/app_state/app_state.h"
#include "state/sync/account_deletion.h"
#include "state/sync/auth_service.h"
#include "state/sync/cloud_startup.h"
#include "widgets/auth/sign_in_screen.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr std::chrono::milliseconds kDeletedNotice{4000};

// These codes mean the user backed out of a provider's sign-in, so the dialog can say so instead
// of showing a general error.
bool cancelled(const QString& code) {
  return code == QStringLiteral("canceled") || code == QStringLiteral("popup-closed-by-user") ||
         code == QStringLiteral("web-context-canceled");
}

}  // namespace

DeleteAccountDialog::DeleteAccountDialog(QWidget* context, CloudSession& session, AppState& app)
    : ModalDialog(context), session_(&session), app_(&app), context_(context) {
  setObjectName(QStringLiteral("deleteAccountDialog"));
  setWindowTitle(QStringLiteral("Delete account?"));
  const AuthService& auth = session.auth();
  // True only when a provider is linked and no password exists. An account with both a password
  // and Google gives false, so it gets the password field.
  socialOnly_ = !auth.hasPasswordProvider() && (auth.hasGoogleProvider() || auth.hasAppleProvider());
  providerLabel_ = providerLabel(auth);
  QVBoxLayout* column = dialogColumn(this, QStringLiteral("Delete account?"));
  auto* body = new QWidget;
  // A known width lets the wrapped texts take their full height.
  body->setFixedWidth(kAccountDialogWidth);
  QVBoxLayout* fields = bareColumn(body, 12);
  fields->addWidget(dialogBody(QStringLiteral(
      "This permanently deletes your account and all synced data from Lumenfold's servers — plans, "
      "projects, shares you own, and published template links. There is no undo.")));
  if (socialOnly_) {
    fields->addWidget(providerNote(auth));
  } else {
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("confirmPassword"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(QStringLiteral("Confirm your password"));
    password_->setAccessibleName(QStringLiteral("Confirm your password"));
    // Enter bypasses the confirm button, so disabling that button doesn't stop it; the busy check
    // does.
    connect(password_, &QLineEdit::returnPressed, this, [this] {
      if (!busy_) [[maybe_unused]] auto r = run();
    });
    fields->addWidget(captioned(QStringLiteral("Confirm your password"), password_));
  }
  eraseLocal_ = new QCheckBox(QStringLiteral("Also erase my plans from this device"));
  eraseLocal_->setObjectName(QStringLiteral("eraseLocal"));
  fields->addWidget(eraseLocal_);
  QLabel* subtitle =
      mutedLine(QStringLiteral("Off: they stay here and the app keeps working without an account."));
  subtitle->setContentsMargins(24, 0, 0, 0);
  fields->addWidget(subtitle);
  const DialogFooter footer = addDialogFooter(this, fields, column, body, true);
  errorLine_ = footer.errorLine;
  cancel_ = footer.cancel;
  confirm_ = footer.confirm;
  ring_ = footer.ring;
  confirm_->setObjectName(QStringLiteral("deleteForever"));
  connect(confirm_, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto r = run(); });
  if (password_) password_->setFocus();
  redraw();
}

// Brings the widgets in line with busy_ and error_. password_ is null for a provider-only account,
// hence the null check in the loop.
void DeleteAccountDialog::redraw() {
  for (QWidget* w : {static_cast<QWidget*>(password_), static_cast<QWidget*>(eraseLocal_),
                     static_cast<QWidget*>(cancel_), static_cast<QWidget*>(confirm_)}) {
    if (w) w->setEnabled(!busy_);
  }
  showBusyRing(confirm_, ring_, QStringLiteral("Delete forever"), busy_);
  showDialogError(errorLine_, error_, this);
  // The error line takes room of its own rather than squeezing the text.
  adjustSize();
}

// Runs eagerly up to its first suspension, so busy_ is already set when a second click arrives and
// that call returns at once. The dialog may be destroyed during any await, so what is needed later
// is copied into locals first, and members are used again only after checking self.
QCoro::Task<> DeleteAccountDialog::run() {
  if (busy_ || !session_ || !app_) co_return;
  if (!socialOnly_ && password_->text().isEmpty()) {
    error_ = QStringLiteral("Enter your password to confirm.");
    redraw();
    co_return;
  }
  busy_ = true;
  error_.reset();
  redraw();
  const QPointer<DeleteAccountDialog> self(this);
  const QPointer<CloudSession> session = session_;
  const QPointer<AppState> app = app_;
  // The page, not its body: the body is rebuilt on every auth change.
  const QPointer<PageNavigator> navigator = context_ ? PageNavigator::maybeOf(context_) : nullptr;
  // Looked up before the first await, because context_ is a member and can't be read once the
  // dialog is gone.
  const QPointer<QWidget> subpage = navigator ? navigator->pageHolding(context_) : nullptr;
  const QPointer<SnackBarMessenger> messenger = SnackBarMessenger::maybeOf(this);
  const QString password = password_ ? password_->text() : QString();
  const bool socialOnly = socialOnly_;
  const bool erase = eraseLocal_->isChecked();
  // Read while the account still exists, since keeping the local data needs it after the deletion.
  const QString uid = session->auth().uid().value_or(QString());
  std::exception_ptr failure;
  try {
    // Handed to the deletion as its first step. If reauthentication throws, the exception reaches
    // the catch below and its code selects the message. With both Google and Apple linked, Google
    // is used.
    auto preStep = [session, password, socialOnly]() -> QCoro::Task<> {
      AuthService& auth = session->auth();
      if (!socialOnly) {
        co_await auth.reauthenticate(password);
      } else if (auth.hasGoogleProvider()) {
        co_await auth.reauthenticateWithGoogle();
      } else {
        co_await auth.reauthenticateWithApple();
      }
    };
    QCoro::Task<> deleting = deleteAccountAndCloudData(preStep, *session);
    co_await deleting;
    // Both are weak pointers and may have been cleared during the deletion; the local step below
    // needs both.
    if (!session || !app) co_return;
    if (erase) {
      co_await app->clearLocalDataForSignOut();
    } else {
      co_await keepLocalDataAfterDeletion(*session, *app, uid);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    // Each target is checked separately, so the page still closes and the notice still appears if
    // the dialog has already gone.
    if (self) self->accept();
    if (navigator && subpage) navigator->popPage(subpage);
    if (messenger) messenger->showSnackBar(QStringLiteral("Your account has been deleted."), kDeletedNotice);
    co_return;
  }
  if (!self) co_return;
  const QString code = accountErrorCode(failure);
  // Both codes read as a wrong password only when one was typed. For a provider-only account,
  // "invalid-credential" falls through to the general text.
  if (!socialOnly && (code == QStringLiteral("wrong-password") ||
                      code == QStringLiteral("invalid-credential"))) {
    error_ = QStringLiteral("Wrong password.");
  } else if (cancelled(code)) {
    error_ = providerLabel_ + QStringLiteral(" confirmation was cancelled.");
  } else {
    error_ = accountErrorText(failure);
  }
  // Only a failure gets here, and clearing the flag re-enables the fields for another try.
  busy_ = false;
  redraw();
}

// Does nothing without a session, an app state or a signed-in user. The modal result is ignored
// because the dialog does the deletion itself before it accepts.
QCoro::Task<> showDeleteAccountDialog(QWidget* context) {
  CloudSession* session = CloudSessionScope::sessionOf(context);
  AppState* app = AppScope::maybeOf(context);
  if (!session || !app || !session->auth().uid()) co_return;
  auto* dialog = new DeleteAccountDialog(context, *session, *app);
  DialogHandle<DeleteAccountDialog> handle(dialog);
  QCoro::Task<std::optional<int>> shown = runModal(dialog);
  co_await shown;
}

}  // namespace lumenfold
