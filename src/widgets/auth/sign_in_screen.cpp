/*
 * Builds the sign-in page: a scrolling screen around a form for email and password, Google sign-in
 * and password reset. The form keeps its state in members and rebuilds its whole body from them
 * when the mode, the error or the password's visibility changes. If the account's email is not
 * verified, a panel that polls for the verification takes the fields' place. Success goes through
 * one callback to the screen, which closes itself and shows a snack bar. The requests are
 * coroutines that can outlive their widget, so they hold a QPointer and test it after waiting
 * before they touch the widget again.
 */
#include "widgets/auth/sign_in_screen.h"

#include <QAction>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/cloud/cloud_error.h"
#include "state/sync/auth_service.h"
#include "state/sync/sync_limit.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/lumenfold_logo.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kLogoSize = 72;
constexpr int kButtonGap = 20;
constexpr int kSpinnerSize = 18;
constexpr int kMailIconSize = 40;
constexpr int kEyeSize = 20;
// About 60 steps a second.
constexpr int kRingStepMs = 16;

// The text spells out the limit, so it has to change together with kRequestLimit.
const char* const kTimeoutText =
    "The sign-in server didn't answer within 20 seconds — check your connection.";

// A label whose colour is a theme role, following theme changes.
class RoleLabel : public QLabel {
 public:
  using Role = Argb ColorScheme::*;

  RoleLabel(const QString& text, Role role, QWidget* parent = nullptr)
      : QLabel(text, parent), role_(role) {
    // Error messages from outside are shown through this label; as plain text, any markup in them
    // appears literally.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
  }

 protected:
  bool event(QEvent* event) override {
    // The label can be created before it has a parent, so the scope is looked up again at each of
    // these events.
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show) {
      ThemeScope* themes = ThemeScope::maybeOf(this);
      if (themes != themes_.data()) {
        // A scope the label has left must no longer recolour it.
        if (themes_) disconnect(themes_, nullptr, this, nullptr);
        themes_ = themes;
        if (themes_) connect(themes_, &ThemeScope::changed, this, [this] { recolor(); });
      }
      recolor();
    }
    return QLabel::event(event);
  }

 private:
  void recolor() {
    // Outside a theme scope the label keeps its default colour.
    if (!themes_) return;
    const Theme& t = themes_->theme();
    // The application's style sheet draws labels past a palette colour.
    setStyleSheet(QStringLiteral("color: %1;").arg(t.color(t.colors.*role_).name()));
  }

  Role role_;
  QPointer<ThemeScope> themes_;
};

// A painted glyph in a theme role's colour.
class RoleIcon : public QWidget {
 public:
  RoleIcon(Glyph glyph, int size, RoleLabel::Role role, QWidget* parent = nullptr)
      : QWidget(parent), glyph_(glyph), size_(size), role_(role) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The theme is read at each paint, so no colour is stored that could go stale; outside a scope
    // the palette serves.
    const Theme* t = ThemeScope::maybeOf(this) ? &ThemeScope::of(this) : nullptr;
    const QColor color = t ? t->color(t->colors.*role_) : palette().color(QPalette::WindowText);
    glyphIcon(glyph_, color, size_).paint(&p, rect());
  }

 private:
  Glyph glyph_;
  int size_;
  RoleLabel::Role role_;
};

// The label has no parent yet; the layout it is added to gives it one.
QLabel* headline(const QString& text, double factor) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setFont(scaledFont(label->font(), factor));
  return label;
}

QFrame* line() {
  auto* frame = new QFrame;
  frame->setFrameShape(QFrame::HLine);
  frame->setFrameShadow(QFrame::Plain);
  // A plain frame line is drawn in the foreground colour, so this role sets its shade.
  frame->setForegroundRole(QPalette::Mid);
  return frame;
}

// Tells whether the user backed out of the provider's sign-in; providerSignIn then shows no error.
bool quietCancel(const QString& code) {
  static const QStringList codes = {
      QStringLiteral("canceled"), QStringLiteral("user-cancelled"),
      QStringLiteral("popup-closed-by-user"), QStringLiteral("web-context-canceled"),
      QStringLiteral("web-context-cancelled")};
  return codes.contains(code);
}

// An error without text is shown by its code, so the error label does not stay blank.
QString authFailureText(const CloudError& e) { return e.text().isEmpty() ? e.code() : e.text(); }

// Runs `work` within `limit`: a void task as one with an answer.
QCoro::Task<bool> asFlag(QCoro::Task<> work) {
  // Applies no limit itself: the callers pass the returned task to withinLimit. An exception from
  // `work` passes through to them.
  co_await work;
  co_return true;
}

// Creates the account or signs in to it.
QCoro::Task<> accountRequest(AuthService& auth, bool signUp, QString email, QString password,
                             QString name) {
  // The strings are parameters by value, so the coroutine's frame owns them during the wait.
  // `auth` is only a reference and must outlive the request.
  if (signUp) {
    co_await auth.signUp(email, password, name);
  } else {
    co_await auth.signIn(email, password);
  }
}

}  // namespace

// --- BusyRing

BusyRing::BusyRing(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(size, size);
  // The ring lies on top of a button, and clicks on it have to reach that button.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BusyRing::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The timer runs only while the ring is shown. A show event can come again without a hide event
  // the code has handled, and the test prevents a second timer.
  if (!tick_) tick_ = startTimer(kRingStepMs);
}

void BusyRing::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Sets the id to 0 as it stops the timer, so the next show event starts a new one.
  if (tick_) killTimer(std::exchange(tick_, 0));
}

void BusyRing::timerEvent(QTimerEvent*) {
  // 6 degrees a tick makes a full turn in 60 ticks, which is 960 ms at 16 ms each.
  angle_ = (angle_ + 6) % 360;
  update();
}

void BusyRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme* t = ThemeScope::maybeOf(this) ? &ThemeScope::of(this) : nullptr;
  const QColor color = t ? t->color(t->colors.primary) : palette().color(QPalette::Highlight);
  p.setPen(QPen(color, tokens::kStroke, Qt::SolidLine, Qt::RoundCap));
  // Inset by the pen's width so that the stroke and its round caps are not cut off at the widget's
  // edge.
  const QRectF box =
      QRectF(rect()).adjusted(tokens::kStroke, tokens::kStroke, -tokens::kStroke, -tokens::kStroke);
  // Qt counts arcs in sixteenths of a degree, anticlockwise. The negative start therefore turns
  // the ring clockwise, and a span of 270 degrees leaves a quarter open.
  p.drawArc(box, -angle_ * 16, 270 * 16);
}

// --- ProviderCircleButton

ProviderCircleButton::ProviderCircleButton(const QString& label, QWidget* parent)
    : QAbstractButton(parent) {
  // The label is not painted; it reaches the user as the tool tip and the accessible name.
  setText(label);
  setToolTip(label);
  setAccessibleName(label);
  setFixedSize(kSize, kSize);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

void paintGoogleGlyph(QPainter& p, const QRectF& box) {
  // The brand's own colours: the mark is drawn as Google publishes it.
  const QColor blue(0x42, 0x85, 0xF4), green(0x34, 0xA8, 0x53), yellow(0xFB, 0xBC, 0x05),
      red(0xEA, 0x43, 0x35);
  const double stroke = box.width() * 0.2;
  // A pen is centred on its path, so the ring moves in by half a stroke to keep its outer edge
  // inside the box. A box 20 wide has a stroke of 4 and an inset of 2.
  const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const auto arc = [&](const QColor& color, double from, double span) {
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ring, int(from * 16), int(span * 16));
  };
  // The arcs join up anticlockwise from 40 degrees: 140, 220, 315 and 360. The 40 degrees left
  // over are the letter's opening.
  arc(red, 40, 100);
  arc(yellow, 140, 80);
  arc(green, 220, 95);
  arc(blue, 315, 45);
  p.setPen(Qt::NoPen);
  p.setBrush(blue);
  // The bar runs from the centre to the right edge and meets the blue arc where it ends, at 0
  // degrees.
  p.drawRect(QRectF(box.center().x(), box.center().y() - stroke / 2, box.width() / 2, stroke));
  p.restore();
}

void ProviderCircleButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // There is no palette fallback here, unlike in BusyRing, so the button belongs under a
  // ThemeScope.
  const Theme& t = ThemeScope::of(this);
  QColor fill = t.color(t.colors.surface);
  // Pressed comes before hovered or focused, because a pressed button is usually both.
  if (isDown()) {
    fill = t.color(t.colors.surfaceContainerHigh);
  } else if (underMouse() || hasFocus()) {
    fill = t.color(t.colors.surfaceContainer);
  }
  p.setBrush(fill);
  p.setPen(QPen(t.color(t.colors.outlineVariant), 1));
  // Half a pixel in, so that the outline, one pixel wide, lies fully inside the widget.
  p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  // Set after the circle is drawn, so only the glyph fades on a disabled button.
  p.setOpacity(isEnabled() ? 1.0 : 0.4);
  const QRectF glyph((width() - kGlyphSize) / 2.0, (height() - kGlyphSize) / 2.0, kGlyphSize,
                     kGlyphSize);
  paintGoogleGlyph(p, glyph);
}

// --- VerifyEmailPanel

VerifyEmailPanel::VerifyEmailPanel(AuthService& auth, bool sendOnOpen,
                                   std::function<void()> onVerified, std::function<void()> onBack,
                                   QWidget* parent)
    : QWidget(parent),
      auth_(auth),
      onVerified_(std::move(onVerified)),
      onBack_(std::move(onBack)),
      sent_(sendOnOpen) {
  setObjectName(QStringLiteral("verifyEmailPanel"));
  auto* column = bareColumn(this, 12);
  column->addWidget(new RoleIcon(Glyph::mailOutlined, kMailIconSize, &ColorScheme::tertiary),
                    0, Qt::AlignHCenter);
  QLabel* title = headline(QStringLiteral("Verify your email"), 22.0 / 14.0);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  // Without a user or an address the sentence still reads well, with "your email" in its place.
  const std::optional<AuthUser> user = auth_.currentUser();
  const QString address =
      user && user->email && !user->email->isEmpty() ? *user->email : QStringLiteral("your email");
  QLabel* explanation = mutedLine(
      QStringLiteral("We sent a link to ") + address +
      QStringLiteral(". Click it, then come back here — this screen moves on by itself."));
  explanation->setAlignment(Qt::AlignCenter);
  column->addWidget(explanation);
  sentNote_ = new RoleLabel(
      QStringLiteral("Verification email sent — check your inbox (and spam)."),
      &ColorScheme::tertiary);
  sentNote_->setObjectName(QStringLiteral("sentNote"));
  sentNote_->setAlignment(Qt::AlignCenter);
  sentNote_->setFont(scaledFont(sentNote_->font(), 12.0 / 14.0));
  column->addWidget(sentNote_);
  checkButton_ = withBusyRing(filledButton(QStringLiteral("I clicked the link")), &checkRing_);
  resendButton_ = textButton(QStringLiteral("Resend email"));
  backButton_ = textButton(QStringLiteral("Use a different account"));
  column->addSpacing(8);
  column->addWidget(checkButton_);
  column->addWidget(resendButton_);
  column->addWidget(backButton_);
  // A QCoro task starts at once and runs on after its handle is dropped, so the result is not
  // kept. The same holds for the other handlers here.
  connect(checkButton_, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto r = check(); });
  connect(resendButton_, &QPushButton::clicked, this,
          [this] { [[maybe_unused]] auto r = resend(); });
  connect(backButton_, &QPushButton::clicked, this,
          [this] { [[maybe_unused]] auto r = useDifferentAccount(); });

  poll_ = new QTimer(this);
  poll_->setObjectName(QStringLiteral("verifyPoll"));
  poll_->setInterval(kPollInterval);
  // The timer and the button share check(), which returns at once while an earlier check is
  // running, so slow answers do not pile up requests.
  connect(poll_, &QTimer::timeout, this, [this] { [[maybe_unused]] auto r = check(); });
  if (sendOnOpen) {
    // Silent, so the buttons stay usable while the first mail is being sent.
    [[maybe_unused]] auto r = resend(true);
  }
  poll_->start();
  refresh();
}

// Brings the widgets in line with sent_ and busy_. Code that changes either one calls this
// afterwards, except on the way out after a successful check.
void VerifyEmailPanel::refresh() {
  sentNote_->setVisible(sent_);
  showBusyRing(checkButton_, checkRing_, QStringLiteral("I clicked the link"), busy_);
  for (QPushButton* b : {checkButton_, resendButton_, backButton_}) b->setEnabled(!busy_);
}

void VerifyEmailPanel::setBusy(bool busy) {
  busy_ = busy;
  refresh();
}

QCoro::Task<> VerifyEmailPanel::resend(bool silent) {
  const QPointer<VerifyEmailPanel> self(this);
  if (!silent) setBusy(true);
  // An exception is dropped here: the note stays as it was, and the user can press the button
  // again.
  try {
    co_await auth_.sendEmailVerification();
    if (self) {
      sent_ = true;
      refresh();
    }
  } catch (const std::exception&) {
  }
  // Only a call that set the busy state clears it. A silent one could otherwise unlock the buttons
  // in the middle of a check.
  if (!silent && self) setBusy(false);
}

QCoro::Task<> VerifyEmailPanel::check() {
  // busy_ turns away timer ticks during a request, and done_ keeps onVerified_ from running twice.
  if (busy_ || done_) co_return;
  const QPointer<VerifyEmailPanel> self(this);
  setBusy(true);
  try {
    const bool verified = co_await auth_.refreshEmailVerified();
    if (verified && self && !done_) {
      // All state is settled before the callback, because it may lead to the panel's removal;
      // nothing is touched after it.
      done_ = true;
      poll_->stop();
      busy_ = false;
      onVerified_();
      co_return;
    }
  } catch (const std::exception&) {
  }
  if (self) setBusy(false);
}

QCoro::Task<> VerifyEmailPanel::useDifferentAccount() {
  const QPointer<VerifyEmailPanel> self(this);
  // The form returns only after the sign-out is over, so the next attempt does not start with the
  // old user still signed in.
  co_await auth_.signOut();
  if (self) onBack_();
}

// --- SignInForm

SignInForm::SignInForm(AuthService& auth, SignedIn onSignedIn, QWidget* parent)
    : QWidget(parent), auth_(auth), onSignedIn_(std::move(onSignedIn)), timers_(wallClockTimers()) {
  setObjectName(QStringLiteral("signInForm"));
  column_ = bareColumn(this);
  rebuild();
}

// Saves the typed texts, discards the old body and builds either the verification panel or the
// fields from the form's state. Text selection and keyboard focus are not carried over, so callers
// avoid needless rebuilds.
void SignInForm::rebuild() {
  // The texts live on in the form's state while the fields are rebuilt.
  if (nameField_) name_ = nameField_->text();
  if (emailField_) email_ = emailField_->text();
  if (passwordField_) password_ = passwordField_->text();
  if (QWidget* old = body_) {
    // Gone from view at once; deleted later, as its button may be calling.
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  // Its entries belong to the old body; buildFields fills the list again.
  disabledWhileBusy_.clear();
  // The old panel exists until its deferred deletion, so its timer has to be stopped here or it
  // could still start a check.
  if (panel_) panel_->pollTimer()->stop();
  panel_ = nullptr;
  if (awaiting_) {
    // Copied for the panel's callback, which runs much later and should report the address and
    // mode of this attempt.
    const QString email = email_.trimmed();
    const bool created = signUp_;
    const QPointer<SignInForm> self(this);
    // The second argument makes the panel send a mail when it opens after a sign-in, but not after
    // a sign-up.
    panel_ = new VerifyEmailPanel(
        auth_, !signUp_,
        [self, email, created] {
          if (self) self->onSignedIn_(email, created);
        },
        [self] {
          if (self) self->setAwaiting(false);
        },
        this);
    body_ = panel_;
    column_->addWidget(panel_);
  } else {
    buildFields();
  }
  // A body added to a shown form shows only when told.
  if (isVisible()) body_->show();
}

// Creates the fields from the saved texts, the mode, the error and showPassword_. A widget that
// must not be used during a request has to be added to disabledWhileBusy_, or setBusy will miss
// it.
void SignInForm::buildFields() {
  auto* body = new QWidget(this);
  body_ = body;
  auto* column = bareColumn(body);
  const auto field = [&](const QString& caption, const QString& text, const char* name) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(caption);
    connect(edit, &QLineEdit::returnPressed, this, [this] {
      if (busy_) return;
      [[maybe_unused]] auto r = submit();
    });
    disabledWhileBusy_.append(edit);
    column->addWidget(captioned(caption, edit));
    return edit;
  };
  const auto note = [&](const char* text) {
    QLabel* label = mutedLine(QString::fromUtf8(text));
    column->addWidget(label);
  };
  if (signUp_) {
    nameField_ = field(QStringLiteral("Display name"), name_, "nameField");
    nameField_->setInputMethodHints(Qt::ImhNone);
    note("Shown to people you share projects with");
    column->addSpacing(tokens::kSpaceLg);
  } else {
    // Null means that there is no name field. rebuild then leaves name_ alone, so a typed name
    // survives switching to sign-in and back.
    nameField_ = nullptr;
  }
  emailField_ = field(QStringLiteral("Email"), email_, "emailField");
  emailField_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  column->addSpacing(tokens::kSpaceLg);
  passwordField_ = field(QStringLiteral("Password"), password_, "passwordField");
  passwordField_->setEchoMode(showPassword_ ? QLineEdit::Normal : QLineEdit::Password);
  QAction* eye = passwordField_->addAction(
      glyphIcon(showPassword_ ? Glyph::visibilityOffOutlined : Glyph::visibilityOutlined,
                palette().color(QPalette::WindowText), kEyeSize),
      QLineEdit::TrailingPosition);
  eye->setObjectName(QStringLiteral("showPassword"));
  eye->setToolTip(showPassword_ ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
  connect(eye, &QAction::triggered, this, &SignInForm::toggleShowPassword);
  if (signUp_) note("At least 6 characters");

  // The error's label is part of the body, which is why setError rebuilds to show or remove a
  // message.
  if (error_) {
    column->addSpacing(tokens::kSpaceLg);
    errorLabel_ = new RoleLabel(*error_, &ColorScheme::error);
    errorLabel_->setObjectName(QStringLiteral("signInError"));
    errorLabel_->setAlignment(Qt::AlignCenter);
    column->addWidget(errorLabel_);
  } else {
    errorLabel_ = nullptr;
  }

  column->addSpacing(kButtonGap);
  BusyRing* ring = nullptr;
  submitButton_ = withBusyRing(filledButton(signUp_ ? QStringLiteral("Create account")
                                                : QStringLiteral("Sign in")),
                           &ring);
  submitButton_->setObjectName(QStringLiteral("submitButton"));
  submitRing_ = ring;
  connect(submitButton_, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto r = submit(); });
  disabledWhileBusy_.append(submitButton_.data());
  column->addWidget(submitButton_);

  column->addSpacing(tokens::kSpaceLg);
  auto* divider = new QWidget;
  QHBoxLayout* dividerRow = bareRow(divider, 12);
  dividerRow->addWidget(line(), 1);
  dividerRow->addWidget(mutedLine(signUp_ ? QStringLiteral("or sign up with")
                                          : QStringLiteral("or continue with")));
  dividerRow->addWidget(line(), 1);
  column->addWidget(divider);
  column->addSpacing(tokens::kSpaceLg);
  // Both captions start the same request. The mode matters later, in providerSignIn, where sign-up
  // skips the question about a new account.
  auto* google = new ProviderCircleButton(signUp_ ? QStringLiteral("Sign up with Google")
                                                  : QStringLiteral("Continue with Google"));
  google->setObjectName(QStringLiteral("googleButton"));
  connect(google, &QAbstractButton::clicked, this,
          [this] { [[maybe_unused]] auto r = googleSignIn(); });
  disabledWhileBusy_.append(google);
  column->addWidget(google, 0, Qt::AlignHCenter);

  if (!signUp_) {
    QPushButton* forgot = textButton(QStringLiteral("Forgot password?"));
    connect(forgot, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto r = resetPassword(); });
    disabledWhileBusy_.append(forgot);
    column->addWidget(forgot, 0, Qt::AlignHCenter);
  }
  QPushButton* toggle = textButton(signUp_ ? QStringLiteral("Already have an account? Sign in")
                                           : QStringLiteral("New here? Create an account"));
  toggle->setObjectName(QStringLiteral("modeToggle"));
  connect(toggle, &QPushButton::clicked, this, &SignInForm::toggleMode);
  disabledWhileBusy_.append(toggle);
  column->addWidget(toggle, 0, Qt::AlignHCenter);

  column_->addWidget(body);
  // A rebuild can happen during a request, so the new widgets take over the current busy state.
  setBusy(busy_);
}

void SignInForm::setBusy(bool busy) {
  busy_ = busy;
  // The pointers are guarded, so a widget that was deleted in the meantime is skipped.
  for (const QPointer<QWidget>& w : disabledWhileBusy_)
    if (w) w->setEnabled(!busy);
  // busy_ covers all requests that lock the form, so this ring also turns during a Google sign-in.
  if (submitButton_ && submitRing_) {
    showBusyRing(submitButton_, submitRing_,
             signUp_ ? QStringLiteral("Create account") : QStringLiteral("Sign in"), busy);
  }
}

void SignInForm::setError(std::optional<QString> error) {
  // An unchanged error must not rebuild the form, which would take the focus from the field being
  // edited.
  if (error_ == error) return;
  error_ = std::move(error);
  // While the panel is shown the error is only stored; it appears when the fields return.
  if (!awaiting_) rebuild();
}

void SignInForm::setAwaiting(bool awaiting) {
  if (awaiting_ == awaiting) return;
  awaiting_ = awaiting;
  rebuild();
}

void SignInForm::toggleMode() {
  signUp_ = !signUp_;
  // The message belonged to the other mode. It is cleared directly rather than through setError,
  // so that one rebuild covers both changes.
  error_.reset();
  rebuild();
}

void SignInForm::toggleShowPassword() {
  showPassword_ = !showPassword_;
  // Rebuilt after the action's own signal has returned.
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

// Returns the first problem found, or none. It reads the live fields, because the saved texts are
// only brought up to date by a rebuild.
std::optional<QString> SignInForm::validate() const {
  const QString name = nameField_ ? nameField_->text() : name_;
  const QString email = emailField_ ? emailField_->text() : email_;
  const QString password = passwordField_ ? passwordField_->text() : password_;
  if (signUp_ && name.trimmed().isEmpty()) return QStringLiteral("Enter a display name.");
  // The "@" is the only part of the form tested, so "a@" passes here.
  if (email.trimmed().isEmpty() || !email.contains(u'@'))
    return QStringLiteral("Enter your email address.");
  if (password.isEmpty()) return QStringLiteral("Enter a password.");
  // The length counts only for a new account: five characters are refused at sign-up but are sent
  // at sign-in.
  if (signUp_ && password.size() < 6) return QStringLiteral("Passwords need at least 6 characters.");
  return std::nullopt;
}

QCoro::Task<> SignInForm::submit() {
  // The Return key and the button both lead here, and a second press during a request does
  // nothing.
  if (busy_ || awaiting_) co_return;
  if (const std::optional<QString> message = validate()) {
    setError(message);
    co_return;
  }
  const QPointer<SignInForm> self(this);
  // Copied into the coroutine's frame: setError below may replace the fields, and the form may be
  // gone after the wait.
  const QString name = nameField_ ? nameField_->text() : name_;
  const QString email = emailField_->text();
  const QString password = passwordField_->text();
  const bool signUp = signUp_;
  setError(std::nullopt);
  setBusy(true);
  std::optional<QString> failure;
  try {
    // Covers either request with one limit; when it runs out, a SyncTimeout arrives in the handler
    // below.
    co_await withinLimit(asFlag(accountRequest(auth_, signUp, email, password, name)),
                         kRequestLimit, timers_, QStringLiteral("Sign-in"));
    if (self) {
      // An unverified account does not count as signed in yet: the panel takes over and calls
      // onSignedIn_ later.
      if (!auth_.emailVerified()) {
        setAwaiting(true);
      } else {
        onSignedIn_(email.trimmed(), signUp);
      }
    }
  } catch (const SyncTimeout&) {
    failure = QString::fromUtf8(kTimeoutText);
  } catch (const CloudError& e) {
    // This code gets its own text because the way out is the other mode, not another try.
    failure = e.code() == QStringLiteral("email-already-in-use")
                  ? QStringLiteral("That email already has an account — sign in instead.")
                  : authFailureText(e);
  } catch (const std::exception& e) {
    failure = errorMessage(e);
  }
  if (!self) co_return;
  if (failure) setError(failure);
  // Also runs after setAwaiting, so that the fields are usable if the user comes back from the
  // panel.
  setBusy(false);
}

QCoro::Task<> SignInForm::resetPassword() {
  // Only the address is needed, so validate() is not used. The form is not locked during this
  // request either.
  const QString email = (emailField_ ? emailField_->text() : email_).trimmed();
  if (email.isEmpty()) {
    setError(QStringLiteral("Enter your email first, then tap reset."));
    co_return;
  }
  const QPointer<SignInForm> self(this);
  std::optional<QString> failure;
  try {
    co_await withinLimit(asFlag(auth_.sendPasswordReset(email)), kRequestLimit, timers_,
                         QStringLiteral("Password reset"));
    if (!self) co_return;
    // A message from an earlier attempt would contradict the success shown next.
    setError(std::nullopt);
    if (SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(this)) {
      messenger->showSnackBar(QStringLiteral("Password reset email sent to ") + email +
                              QStringLiteral("."));
    }
    co_return;
  } catch (const SyncTimeout&) {
    failure = QString::fromUtf8(kTimeoutText);
  } catch (const CloudError& e) {
    failure = authFailureText(e);
  } catch (const std::exception& e) {
    failure = errorMessage(e);
  }
  if (self) setError(failure);
}

QCoro::Task<> SignInForm::googleSignIn() {
  AuthService* auth = &auth_;
  // The lambda captures the service and not the form, so it does not depend on the form's
  // lifetime.
  co_await providerSignIn([auth] { return auth->signInWithGoogle(); });
}

QCoro::Task<> SignInForm::providerSignIn(std::function<QCoro::Task<bool>()> signInArgument) {
  if (busy_) co_return;
  // Kept in the coroutine's frame, so the closure and what it captured live until the sign-in has
  // ended.
  const std::function<QCoro::Task<bool>()> signIn = std::move(signInArgument);
  const QPointer<SignInForm> self(this);
  // The steps after the wait use this pointer, because auth_ is out of reach once the form is
  // gone.
  AuthService* auth = &auth_;
  setBusy(true);
  setError(std::nullopt);
  std::optional<QString> failure;
  try {
    const bool created = co_await withinLimit(signIn(), kProviderLimit, timers_,
                                              QStringLiteral("Google sign-in"));
    // Unlocks the form before the dialog or the callback; the early returns below never reach the
    // setBusy at the end.
    if (self) setBusy(false);
    // An account made by a sign-in needs the user's consent, while sign-up mode already gives it.
    // If the form is gone nobody can be asked, so `confirmed` stays false and the account is
    // deleted.
    if (created && !(self && self->signUp_)) {
      bool confirmed = false;
      if (self) confirmed = co_await confirmNewAccount();
      if (!confirmed) {
        // The account exists only because of this sign-in: it goes again,
        // and nothing local was ever linked to it.
        try {
          co_await auth->deleteAccount();
        } catch (const std::exception&) {
        }
        // Cleared on this path too, but only when the attempt to delete the account is over,
        // whether it worked or not.
        auth->setAwaitingConfirmation(false);
        co_return;
      }
    }
    // Comes before the test of `self`, because the service's flag has to be cleared even if the
    // form is gone.
    auth->setAwaitingConfirmation(false);
    if (!self) co_return;
    if (!auth->emailVerified()) {
      setAwaiting(true);
      co_return;
    }
    const std::optional<AuthUser> user = auth->currentUser();
    onSignedIn_(user && user->email ? *user->email : QString(), created);
    co_return;
  } catch (const SyncTimeout&) {
    failure = QStringLiteral("Google sign-in didn't finish within 3 minutes — please try again.");
  } catch (const CloudError& e) {
    // After a cancel `failure` stays empty, so the form is unlocked without a message.
    if (!quietCancel(e.code())) failure = authFailureText(e);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("Provider sign-in failed: ") + errorMessage(e);
    const QString text = errorMessage(e);
    // A plain exception carries no code, so these cases are recognised by words in its message. If
    // that wording changes, the general text is shown instead.
    failure = text.contains(QStringLiteral("Database is closing")) ||
                      text.contains(QStringLiteral("IndexedDB"))
                  ? QStringLiteral("Sign-in failed — close and reopen the app, then try again.")
                  : QStringLiteral("Sign-in failed — please try again.");
  }
  if (!self) co_return;
  if (failure) setError(failure);
  setBusy(false);
}

// Asks whether to keep an account that a sign-in has just created. The options live in this
// coroutine's frame while the dialog is open.
QCoro::Task<bool> SignInForm::confirmNewAccount() {
  const std::optional<AuthUser> user = auth_.currentUser();
  const QString address =
      user && user->email && !user->email->isEmpty() ? *user->email : QStringLiteral("this email");
  ConfirmOptions options;
  options.message = QStringLiteral("There's no Lumenfold account for ") + address +
                    QStringLiteral(". Create one, or go back if you meant to pick a different "
                                   "account.");
  options.confirmLabel = QStringLiteral("Create account");
  options.cancelLabel = QStringLiteral("Go back");
  // The answer decides whether the account is deleted, so a stray click beside the dialog must not
  // give it.
  options.barrierDismissible = false;
  co_return co_await confirmDialog(this, QStringLiteral("No account yet"), options);
}

// --- SignInScreen

SignInScreen::SignInScreen(AuthService& auth, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("signInScreen"));
  setAutoFillBackground(true);
  // Lets the screen itself take the focus, so the back key works when no field has it.
  setFocusPolicy(Qt::StrongFocus);
  QVBoxLayout* outer = bareColumn(this);
  auto* bar = new QWidget(this);
  bar->setFixedHeight(56);
  QHBoxLayout* barRow = bareRow(bar);
  barRow->setContentsMargins(4, 0, 16, 0);
  auto* back = new QPushButton(bar);
  back->setObjectName(QStringLiteral("signInBack"));
  back->setFlat(true);
  back->setToolTip(QStringLiteral("Back"));
  back->setIcon(glyphIcon(Glyph::arrowBack, palette().color(QPalette::WindowText), 24));
  back->setIconSize(QSize(24, 24));
  connect(back, &QPushButton::clicked, this, &SignInScreen::close);
  barRow->addWidget(back);
  barRow->addStretch(1);
  outer->addWidget(bar);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The canvas grows with the viewport, which gives the stretches room to centre the column; when
  // space is short it scrolls.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* canvas = new QWidget;
  QHBoxLayout* centre = bareRow(canvas);
  auto* columnHost = new QWidget(canvas);
  // Adds both side margins, so that the form itself can reach kMaxWidth.
  columnHost->setMaximumWidth(kMaxWidth + 2 * tokens::kSpace2xl);
  QVBoxLayout* column = bareColumn(columnHost);
  column->setContentsMargins(tokens::kSpace2xl, tokens::kSpace2xl, tokens::kSpace2xl,
                             tokens::kSpace2xl);
  column->addStretch(1);
  column->addWidget(new LumenfoldLogo(kLogoSize), 0, Qt::AlignHCenter);
  column->addSpacing(16);
  QLabel* name = headline(QStringLiteral("Lumenfold"), 24.0 / 14.0);
  name->setAlignment(Qt::AlignCenter);
  column->addWidget(name);
  column->addSpacing(24);
  // The form is a descendant of the screen and tests its own QPointer before calling back, so
  // capturing `this` is enough.
  form_ = new SignInForm(
      auth, [this](const QString& email, bool created) { signedIn(email, created); }, columnHost);
  column->addWidget(form_);
  column->addStretch(1);
  centre->addStretch(1);
  // Against 1 on each side, 100 gives the column nearly all the width until its maximum is
  // reached; the sides then share the rest evenly.
  centre->addWidget(columnHost, 100);
  centre->addStretch(1);
  scroll->setWidget(canvas);
  outer->addWidget(scroll, 1);
}

void SignInScreen::close() {
  // Without a navigator above the screen nothing happens.
  if (PageNavigator* navigator = PageNavigator::maybeOf(this)) navigator->popPage(this);
}

void SignInScreen::keyPressEvent(QKeyEvent* event) {
  // Other keys go on to the base class, so they can still reach a parent widget.
  if (isBackKey(event)) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SignInScreen::signedIn(const QString& email, bool created) {
  // Looked up before close(), because the screen may no longer have the messenger above it once
  // its page is popped.
  SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(this);
  close();
  if (!messenger) return;
  messenger->showSnackBar(
      (created ? QStringLiteral("Account created — your data on this device now syncs to ")
               : QStringLiteral("Your data on this device now syncs to ")) +
      email + QStringLiteral("."));
}

// The screen has no parent here, so whoever calls this has to take ownership.
QWidget* signInScreenRoute(AuthService& auth) { return new SignInScreen(auth); }

// Puts a hidden ring in the middle of the button and hands it back through `ring`, which must not
// be null. The button owns the ring, and showBusyRing switches between the two.
QPushButton* withBusyRing(QPushButton* button, BusyRing** ring) {
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(0, 0, 0, 0);
  *ring = new BusyRing(kSpinnerSize, button);
  (*ring)->hide();
  row->addWidget(*ring, 0, Qt::AlignCenter);
  return button;
}

void showBusyRing(QPushButton* button, BusyRing* ring, const QString& label, bool busy) {
  // The text is blanked so that the ring does not cover it. The button therefore no longer knows
  // its label, and the caller passes it each time.
  button->setText(busy ? QString() : buttonText(label));
  ring->setVisible(busy);
}

}  // namespace lumenfold
