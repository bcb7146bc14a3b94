/*
 * Lists the account's sign-in methods and runs the dialogs that change its email or password. The
 * section rebuilds its rows whenever the auth service reports a change, and a click opens a
 * self-deleting modal dialog. Both dialogs work alike: submit checks the input, sets the busy
 * state, proves the user's identity through reauth, then makes the change. State lives in the
 * busy_ and error_ members, and redraw carries it to the widgets, so a change to either needs a
 * redraw after it. Because a dialog or session can vanish during a wait, submit holds guarded
 * pointers and tests them before going on.
 */
#include "pages/settings/sign_in_security_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "pages/settings/settings_kit.h"
#include "platform/cloud/cloud_error.h"
#include "state/sync/auth_service.h"
#include "state/sync/cloud_startup.h"
#include "widgets/auth/sign_in_screen.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// A placeholder disappears once typing starts, so the label is also given as the accessible name.
QLineEdit* passwordField(const QString& label) {
  auto* field = new QLineEdit;
  field->setEchoMode(QLineEdit::Password);
  field->setPlaceholderText(label);
  field->setAccessibleName(label);
  return field;
}

// Both codes count as a wrong password, but they say so reliably only when a password was asked
// for; callers therefore also test passwordSignIn_.
bool wrongPassword(const QString& code) {
  return code == QStringLiteral("wrong-password") || code == QStringLiteral("invalid-credential");
}

QLabel* errorLabel() {
  auto* label = new QLabel;
  label->setObjectName(QStringLiteral("dialogError"));
  label->setWordWrap(true);
  // Messages can come from the service, so they are shown literally and never parsed as rich text.
  label->setTextFormat(Qt::PlainText);
  // A ratio, not a fixed size: a 14 px base gives 12 px, and other bases shrink in proportion.
  label->setFont(scaledFont(label->font(), 12.0 / 14.0));
  label->hide();
  return label;
}

}  // namespace

// An empty optional both hides the line and clears its text. The colour is looked up on each call,
// and outside a theme scope the label keeps its default one.
void showDialogError(QLabel* line, const std::optional<QString>& error, const QWidget* context) {
  line->setVisible(error.has_value());
  line->setText(error.value_or(QString()));
  if (const ThemeScope* themes = ThemeScope::maybeOf(context)) {
    const Theme& t = themes->theme();
    line->setStyleSheet(QStringLiteral("color: %1;").arg(t.color(t.colors.error).name()));
  }
}

// Appends the shared bottom part of a dialog. The caller must have added its inputs to fields
// already, since the error line goes in after them. Cancel is wired up here, but the caller
// connects confirm and gives it a caption, which is empty until the first redraw.
DialogFooter addDialogFooter(QDialog* dialog, QVBoxLayout* fields, QVBoxLayout* column,
                             QWidget* body, bool destructive) {
  DialogFooter footer{};
  fields->addSpacing(8);
  footer.errorLine = errorLabel();
  fields->addWidget(footer.errorLine);
  column->addWidget(body);
  footer.cancel = textButton(QStringLiteral("Cancel"));
  QObject::connect(footer.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  footer.confirm = withBusyRing(filledButton(QString(), destructive), &footer.ring);
  footer.confirm->setObjectName(QStringLiteral("confirmButton"));
  column->addLayout(dialogButtonRow({footer.cancel, footer.confirm}));
  fitContentWidth(dialog, column, kAccountDialogWidth);
  return footer;
}

// Rethrows to recover the type, so the pointer must not be null. Anything that isn't a CloudError
// gives an empty code, which matches none of the codes the dialogs compare with.
QString accountErrorCode(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CloudError& e) {
    return e.code();
  } catch (...) {
  }
  return {};
}

// Picks the most specific text there is: the cloud error's own text, else its code, else the
// message of a standard exception, else a fixed phrase. As above, the pointer must not be null.
QString accountErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CloudError& e) {
    return e.text().isEmpty() ? e.code() : e.text();
  } catch (const std::exception& e) {
    return errorMessage(e);
  } catch (...) {
  }
  return QStringLiteral("Unknown error");
}

QLabel* providerNote(const AuthService& auth) {
  return mutedLine(QStringLiteral("You'll be asked to confirm with your ") + providerLabel(auth) +
                   QStringLiteral(" account."));
}

// With both Google and Apple linked this names Google, the same choice reauth makes, so the note
// announces the provider that will really be asked. The two orders must change together.
QString providerLabel(const AuthService& auth) {
  return auth.hasGoogleProvider() ? QStringLiteral("Google") : QStringLiteral("Apple");
}

// A password takes precedence over linked providers, and currentPassword is ignored when there is
// none. It is passed by value so the coroutine owns its copy across the wait; auth is a reference
// and must outlive the task. A failure is thrown to whoever awaits it.
QCoro::Task<> reauth(AuthService& auth, QString currentPassword) {
  if (auth.hasPasswordProvider()) {
    co_await auth.reauthenticate(currentPassword);
  } else if (auth.hasGoogleProvider()) {
    co_await auth.reauthenticateWithGoogle();
  } else {
    co_await auth.reauthenticateWithApple();
  }
}

// --- AccountRow

AccountRow::AccountRow(Glyph glyph, const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph) {
  // paintEvent doesn't draw this text; the labels do. It gives the button a name for accessibility
  // and lookups.
  setText(title);
  retintOnThemeChange(this, [this] { tintIcon(); });
  QHBoxLayout* row = bareRow(this, 16);
  row->setContentsMargins(0, 10, 0, 10);
  icon_ = new QLabel;
  icon_->setFixedSize(tokens::kIconXl, tokens::kIconXl);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  auto* texts = new QWidget;
  QVBoxLayout* column = bareColumn(texts, 2);
  auto* titleLabel = new QLabel(title);
  titleLabel->setTextFormat(Qt::PlainText);
  column->addWidget(titleLabel);
  subtitle_ = mutedLine(subtitle);
  // A hidden label takes no room in the layout, so a row without a subtitle has its title centred.
  subtitle_->setVisible(!subtitle.isEmpty());
  column->addWidget(subtitle_);
  row->addWidget(texts, 1);
  // The labels cover most of the button and would otherwise be what the mouse hits; made
  // transparent, they let hover and clicks reach the row.
  for (QWidget* child : {static_cast<QWidget*>(icon_), texts, static_cast<QWidget*>(titleLabel),
                         static_cast<QWidget*>(subtitle_)}) {
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

QString AccountRow::subtitle() const { return subtitle_->text(); }

bool AccountRow::event(QEvent* event) {
  // Rows are created without a parent, so the constructor may find no theme scope. By the time of
  // polishing the row is in its place and the icon can be coloured.
  if (event->type() == QEvent::Polish) tintIcon();
  return QAbstractButton::event(event);
}

void AccountRow::tintIcon() {
  if (const ThemeScope* themes = ThemeScope::maybeOf(this)) {
    const Theme& t = themes->theme();
    icon_->setPixmap(glyphIcon(glyph_, t.color(t.colors.primary), tokens::kIconXl)
                         .pixmap(tokens::kIconXl, tokens::kIconXl));
  }
}

void AccountRow::paintEvent(QPaintEvent*) {
  // A row whose clicked signal nobody listens to shows no hover or press wash. "Sign-in methods"
  // is such a row: it informs but opens nothing. The signature must be spelled clicked(bool) for
  // the lookup to match.
  if (!(underMouse() || isDown()) || receivers(SIGNAL(clicked(bool))) == 0) return;
  QPainter painter(this);
  QColor wash = palette().color(QPalette::WindowText);
  wash.setAlphaF(isDown() ? 0.12 : 0.06);
  painter.fillRect(rect(), wash);
}

// --- SignInSecuritySection

SignInSecuritySection::SignInSecuritySection(CloudSession& session, QWidget* parent)
    : QWidget(parent), session_(&session) {
  setObjectName(QStringLiteral("signInSecurity"));
  // Installs the layout that rebuild clears and fills through layout(), so it has to come before
  // the first rebuild.
  bareColumn(this, 0);
  connect(&session.auth(), &AuthService::authChanges, this, &SignInSecuritySection::rebuild);
  rebuild();
}

// Joins the linked kinds in a fixed order: password and Google give "Email & password · Google",
// and an account with none gives a dash.
QString SignInSecuritySection::methodsText(const AuthService& auth) {
  QStringList kinds;
  if (auth.hasPasswordProvider()) kinds << QStringLiteral("Email & password");
  if (auth.hasGoogleProvider()) kinds << QStringLiteral("Google");
  if (auth.hasAppleProvider()) kinds << QStringLiteral("Apple");
  return kinds.isEmpty() ? QStringLiteral("—") : kinds.join(QStringLiteral(" · "));
}

void SignInSecuritySection::rebuild() {
  if (!session_) return;
  clearLayout(layout());
  AuthService& auth = session_->auth();
  auto* methods = new AccountRow(Glyph::lockClosed, QStringLiteral("Sign-in methods"),
                                 methodsText(auth));
  methods->setObjectName(QStringLiteral("signInMethods"));
  layout()->addWidget(methods);

  auto* email = new AccountRow(Glyph::mailOutlined, QStringLiteral("Change email…"),
                               QStringLiteral("Sends a verification link to the new address"));
  email->setObjectName(QStringLiteral("changeEmailRow"));
  connect(email, &QAbstractButton::clicked, this, [this] {
    if (!session_) return;
    // The dialog gets the section as its context, not the row, because the rows are replaced at
    // the next auth change. It deletes itself on closing, and the task of running it is left to go
    // on by itself.
    auto* dialog = new ChangeEmailDialog(this, *session_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    [[maybe_unused]] auto run = runModal(dialog);
  });
  layout()->addWidget(email);

  // Captured by value in the click handler below, so the dialog opens in the mode the row's title
  // promised.
  const bool hasPassword = auth.hasPasswordProvider();
  auto* password = hasPassword
                       ? new AccountRow(Glyph::lockOpen, QStringLiteral("Change password…"), {})
                       : new AccountRow(Glyph::lockOpen, QStringLiteral("Set a password…"),
                                        QStringLiteral("Adds email & password sign-in beside your provider"));
  password->setObjectName(QStringLiteral("passwordRow"));
  connect(password, &QAbstractButton::clicked, this, [this, hasPassword] {
    if (!session_) return;
    auto* dialog = new PasswordDialog(this, *session_, !hasPassword);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    [[maybe_unused]] auto run = runModal(dialog);
  });
  layout()->addWidget(password);
}

// --- PasswordDialog

PasswordDialog::PasswordDialog(QWidget* context, CloudSession& session, bool isSet)
    : ModalDialog(context), session_(&session), isSet_(isSet),
      passwordSignIn_(session.auth().hasPasswordProvider()) {
  // Whether the account has a password was read once, in the initialiser; the form's layout and
  // the wording of errors both follow that one answer.
  setObjectName(QStringLiteral("passwordDialog"));
  const QString title = isSet ? QStringLiteral("Set a password") : QStringLiteral("Change password");
  setWindowTitle(title);
  QVBoxLayout* column = dialogColumn(this, title);
  auto* body = new QWidget;
  body->setFixedWidth(kAccountDialogWidth);
  QVBoxLayout* fields = bareColumn(body, 0);
  // Without a password to ask for, the form shows a note about the provider instead and current_
  // is never created. redraw and submit therefore test it for null.
  const bool note = !passwordSignIn_ || isSet;
  if (note) {
    fields->addWidget(providerNote(session.auth()));
  } else {
    current_ = passwordField(QStringLiteral("Current password"));
    current_->setObjectName(QStringLiteral("currentPassword"));
    fields->addWidget(captioned(QStringLiteral("Current password"), current_));
  }
  fields->addSpacing(12);
  new_ = passwordField(QStringLiteral("New password"));
  new_->setObjectName(QStringLiteral("newPassword"));
  fields->addWidget(captioned(QStringLiteral("New password"), new_));
  connect(new_, &QLineEdit::returnPressed, this, [this] {
    if (!busy_) [[maybe_unused]] auto run = submit();
  });
  const DialogFooter footer = addDialogFooter(this, fields, column, body);
  errorLine_ = footer.errorLine;
  cancel_ = footer.cancel;
  confirm_ = footer.confirm;
  ring_ = footer.ring;
  connect(confirm_, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto run = submit(); });
  (note ? new_ : current_)->setFocus();
  // Has to come last: it touches all the widgets above and gives the confirm button its caption.
  redraw();
}

// The one place where busy_ and error_ reach the widgets. The size is adjusted at the end because
// the error line changes the dialog's height as it comes and goes.
void PasswordDialog::redraw() {
  for (QWidget* w : {static_cast<QWidget*>(current_), static_cast<QWidget*>(new_),
                     static_cast<QWidget*>(cancel_), static_cast<QWidget*>(confirm_)}) {
    if (w) w->setEnabled(!busy_);
  }
  showBusyRing(confirm_, ring_, isSet_ ? QStringLiteral("Set password") : QStringLiteral("Change password"),
               busy_);
  showDialogError(errorLine_, error_, this);
  adjustSize();
}

QCoro::Task<> PasswordDialog::submit() {
  if (busy_ || !session_) co_return;
  // Copied before the first wait, so the password sent is the one that was checked, whatever
  // becomes of the field.
  const QString password = new_->text();
  // Counts UTF-16 units without trimming, so spaces count: five characters are refused here with
  // no request made, six go on to the service, which may still find them weak.
  if (password.size() < 6) {
    error_ = QStringLiteral("Use at least 6 characters.");
    redraw();
    co_return;
  }
  // Set before anything is awaited, so that a second Return or click meets the test at the top and
  // leaves.
  busy_ = true;
  error_.reset();
  redraw();
  // Closing the dialog deletes it, even during a wait. What is needed afterwards, the messenger
  // and isSet included, is therefore copied to locals while the dialog is known to exist.
  const QPointer<PasswordDialog> self(this);
  const QPointer<CloudSession> session = session_;
  const QPointer<SnackBarMessenger> messenger = SnackBarMessenger::maybeOf(this);
  const bool isSet = isSet_;
  std::exception_ptr failure;
  try {
    // Identity comes first: if the proof fails, the exception skips the change altogether. The
    // session is tested again afterwards because the wait may have outlasted it.
    QCoro::Task<> proving = reauth(session->auth(), current_ ? current_->text() : QString());
    co_await proving;
    if (!session) co_return;
    if (isSet) {
      co_await session->auth().linkPassword(password);
    } else {
      co_await session->auth().changePassword(password);
    }
  } catch (...) {
    // Kept for after the try block, where success and failure are sorted out in one place.
    failure = std::current_exception();
  }
  if (!failure) {
    // If the dialog has been closed meanwhile the password is changed all the same, so the snack
    // bar still appears, through the messenger fetched earlier.
    if (self) self->accept();
    if (messenger) {
      messenger->showSnackBar(isSet ? QStringLiteral("Password set — you can now sign in with your email too.")
                                    : QStringLiteral("Password changed."));
    }
    co_return;
  }
  if (!self) co_return;
  const QString code = accountErrorCode(failure);
  // For an account that confirms through a provider, the same codes can't mean a mistyped
  // password, so they fall through to the general text.
  if (wrongPassword(code) && passwordSignIn_) {
    error_ = QStringLiteral("Wrong current password.");
  } else if (code == QStringLiteral("weak-password")) {
    error_ = QStringLiteral("That password is too weak.");
  } else {
    error_ = accountErrorText(failure);
  }
  // Cleared before the redraw, which turns the inputs on again with their text kept for another
  // try.
  busy_ = false;
  redraw();
}

// --- ChangeEmailDialog

ChangeEmailDialog::ChangeEmailDialog(QWidget* context, CloudSession& session)
    : ModalDialog(context), session_(&session),
      passwordSignIn_(session.auth().hasPasswordProvider()) {
  setObjectName(QStringLiteral("changeEmailDialog"));
  setWindowTitle(QStringLiteral("Change email"));
  QVBoxLayout* outer = bareColumn(this, 0);
  // Page 0 is the form and page 1 the confirmation; redraw relies on these indices, so the order
  // of adding matters.
  pages_ = new QStackedWidget;
  outer->addWidget(pages_);

  auto* editing = new QWidget;
  QVBoxLayout* column = dialogColumn(editing, QStringLiteral("Change email"));
  auto* body = new QWidget;
  body->setFixedWidth(kAccountDialogWidth);
  QVBoxLayout* fields = bareColumn(body, 0);
  address_ = new QLineEdit;
  address_->setObjectName(QStringLiteral("newEmail"));
  address_->setPlaceholderText(QStringLiteral("New email address"));
  address_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  fields->addWidget(captioned(QStringLiteral("New email address"), address_));
  fields->addSpacing(12);
  if (passwordSignIn_) {
    current_ = passwordField(QStringLiteral("Current password"));
    current_->setObjectName(QStringLiteral("currentPassword"));
    // Return submits from the password field; the address field has no such connection.
    connect(current_, &QLineEdit::returnPressed, this, [this] {
      if (!busy_) [[maybe_unused]] auto run = submit();
    });
    fields->addWidget(captioned(QStringLiteral("Current password"), current_));
  } else {
    fields->addWidget(providerNote(session.auth()));
  }
  const DialogFooter footer = addDialogFooter(this, fields, column, body);
  errorLine_ = footer.errorLine;
  cancel_ = footer.cancel;
  confirm_ = footer.confirm;
  ring_ = footer.ring;
  connect(confirm_, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto run = submit(); });
  pages_->addWidget(editing);

  auto* sentPage = new QWidget;
  QVBoxLayout* sentColumn = dialogColumn(sentPage, QStringLiteral("Check the new inbox"));
  // Left empty because the text names the address, which submit fills in after the link is sent.
  sentText_ = dialogBody(QString());
  sentText_->setObjectName(QStringLiteral("sentText"));
  sentText_->setFixedWidth(kAccountDialogWidth);
  sentColumn->addWidget(sentText_);
  QPushButton* done = filledButton(QStringLiteral("Done"));
  done->setObjectName(QStringLiteral("doneButton"));
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  sentColumn->addLayout(dialogButtonRow({done}));
  pages_->addWidget(sentPage);
  address_->setFocus();
  redraw();
}

void ChangeEmailDialog::redraw() {
  for (QWidget* w : {static_cast<QWidget*>(current_), static_cast<QWidget*>(address_),
                     static_cast<QWidget*>(cancel_), static_cast<QWidget*>(confirm_)}) {
    // current_ is null for accounts without a password, hence the test.
    if (w) w->setEnabled(!busy_);
  }
  showBusyRing(confirm_, ring_, QStringLiteral("Send link"), busy_);
  showDialogError(errorLine_, error_, this);
  adjustSize();
  // The index test makes the switch happen once; later redraws leave the title and page alone.
  if (sent_ && pages_->currentIndex() != 1) {
    setWindowTitle(QStringLiteral("Check the new inbox"));
    // The form's height no longer counts.
    pages_->widget(0)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pages_->setCurrentIndex(1);
    // The adjustment above still measured the form, so the dialog is fitted again to the page now
    // shown.
    adjustSize();
  }
}

// Follows the same steps as the password dialog, but success turns the page and leaves the dialog
// open.
QCoro::Task<> ChangeEmailDialog::submit() {
  if (busy_ || !session_) co_return;
  const QString address = address_->text().trimmed();
  // A light check that catches slips: " a@b " is trimmed and passes, while "ab" is refused.
  // Whether the address really works is left to the service and the emailed link.
  if (address.isEmpty() || !address.contains(u'@')) {
    error_ = QStringLiteral("Enter the new email address.");
    redraw();
    co_return;
  }
  busy_ = true;
  error_.reset();
  redraw();
  const QPointer<ChangeEmailDialog> self(this);
  const QPointer<CloudSession> session = session_;
  std::exception_ptr failure;
  try {
    QCoro::Task<> proving = reauth(session->auth(), current_ ? current_->text() : QString());
    co_await proving;
    if (!session) co_return;
    co_await session->auth().changeEmail(address);
  } catch (...) {
    failure = std::current_exception();
  }
  // Everything below writes to the dialog's own widgets, so a closed dialog ends the work here,
  // whether or not the change went through.
  if (!self) co_return;
  if (!failure) {
    // Just a flag; the page is turned by the redraw at the end, which must run after the text has
    // been set so that the size fits it.
    sent_ = true;
    sentText_->setText(QStringLiteral("We sent a verification link to ") + address +
                       QStringLiteral(". Your email changes as soon as you click it — you may be "
                                      "asked to sign in again afterwards."));
  } else if (wrongPassword(accountErrorCode(failure)) && passwordSignIn_) {
    // Accounts confirming through a provider get the general error text, since they typed no
    // password here.
    error_ = QStringLiteral("Wrong password.");
  } else {
    error_ = accountErrorText(failure);
  }
  busy_ = false;
  redraw();
}

}  // namespace lumenfold
