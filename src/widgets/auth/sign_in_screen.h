#pragma once

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "state/sync/sync_timers.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace lumenfold {

class AuthService;
class ThemeScope;

// A small indeterminate ring, for buttons whose request runs.
class BusyRing : public QWidget {
  Q_OBJECT

 public:
  explicit BusyRing(int size, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int size_;
  int angle_ = 0;
  int tick_ = 0;
};

// A button whose label gives way to a small ring while its request runs.
QPushButton* withBusyRing(QPushButton* button, BusyRing** ring);
void showBusyRing(QPushButton* button, BusyRing* ring, const QString& label, bool busy);

// A round button showing a provider's glyph; disabled it fades.
class ProviderCircleButton : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kSize = 48;
  static constexpr int kGlyphSize = 22;

  explicit ProviderCircleButton(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The Google "G" in its four colours.
void paintGoogleGlyph(QPainter& painter, const QRectF& box);

// Asks the user to follow the verification link and notices by itself,
// every five seconds, when they have.
class VerifyEmailPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kPollInterval{5000};

  VerifyEmailPanel(AuthService& auth, bool sendOnOpen, std::function<void()> onVerified,
                   std::function<void()> onBack, QWidget* parent = nullptr);

  bool sent() const { return sent_; }
  bool busy() const { return busy_; }
  QTimer* pollTimer() const { return poll_; }

  QCoro::Task<> resend(bool silent = false);
  QCoro::Task<> check();
  QCoro::Task<> useDifferentAccount();

 private:
  void setBusy(bool busy);
  void refresh();

  AuthService& auth_;
  std::function<void()> onVerified_;
  std::function<void()> onBack_;
  bool sent_;
  bool busy_ = false;
  bool done_ = false;
  QTimer* poll_;
  QLabel* sentNote_;
  QPushButton* checkButton_;
  BusyRing* checkRing_;
  QPushButton* resendButton_;
  QPushButton* backButton_;
};

// E-mail and password sign-in and sign-up, Google sign-in, password reset,
// and the verification panel while the address is unproven.
class SignInForm : public QWidget {
  Q_OBJECT

 public:
  using SignedIn = std::function<void(const QString& email, bool created)>;

  static constexpr std::chrono::milliseconds kRequestLimit{20'000};
  static constexpr std::chrono::milliseconds kProviderLimit{180'000};

  SignInForm(AuthService& auth, SignedIn onSignedIn, QWidget* parent = nullptr);

  // Tests step the time limits by hand.
  void setTimers(SyncTimerFactory timers) { timers_ = std::move(timers); }

  bool busy() const { return busy_; }
  bool signUpMode() const { return signUp_; }
  bool awaitingVerification() const { return awaiting_; }
  std::optional<QString> error() const { return error_; }
  VerifyEmailPanel* panel() const { return panel_; }

  std::optional<QString> validate() const;
  QCoro::Task<> submit();
  QCoro::Task<> resetPassword();
  QCoro::Task<> googleSignIn();

 private:
  void rebuild();
  void buildFields();
  void setBusy(bool busy);
  void setError(std::optional<QString> error);
  void setAwaiting(bool awaiting);
  void toggleMode();
  void toggleShowPassword();
  QCoro::Task<> providerSignIn(std::function<QCoro::Task<bool>()> signIn);
  QCoro::Task<bool> confirmNewAccount();

  AuthService& auth_;
  SignedIn onSignedIn_;
  SyncTimerFactory timers_;
  QString name_;
  QString email_;
  QString password_;
  bool busy_ = false;
  std::optional<QString> error_;
  bool signUp_ = false;
  bool showPassword_ = false;
  bool awaiting_ = false;

  QVBoxLayout* column_;
  QPointer<QWidget> body_;
  QPointer<VerifyEmailPanel> panel_;
  QPointer<QLineEdit> nameField_;
  QPointer<QLineEdit> emailField_;
  QPointer<QLineEdit> passwordField_;
  QPointer<QLabel> errorLabel_;
  QPointer<QPushButton> submitButton_;
  QPointer<BusyRing> submitRing_;
  QList<QPointer<QWidget>> disabledWhileBusy_;
};

// The sign-in page: the logo, the product's name and the form, in a
// column at most 360 wide.
class SignInScreen : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 360;

  explicit SignInScreen(AuthService& auth, QWidget* parent = nullptr);

  SignInForm* form() const { return form_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void close();
  void signedIn(const QString& email, bool created);

  SignInForm* form_;
};

// The sign-in page, to push on the window's navigator.
QWidget* signInScreenRoute(AuthService& auth);

}  // namespace lumenfold
