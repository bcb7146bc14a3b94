/*
 * Runs the sign-in screen against an in-process cloud, from typed fields and clicks to the
 * account, the snack bar and the closing of the page. The fixture builds a window with a page
 * navigator and a snack bar overlay, and an AuthService over a client that plays Google's part
 * too. Tests steer the asynchronous steps through gates that hold a request back, timers that run
 * out on demand and poll timers fired by hand, so they need not wait for real time limits. A
 * navigator depth of 1 means the screen is open, 0 that it has closed itself.
 */
#include "widgets/auth/sign_in_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "dialog_test_support.h"
#include "platform/cloud/in_process_cloud.h"
#include "snapshot.h"
#include "state/sync/auth_service.h"
#include "state/sync/sync_limit.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"

namespace lumenfold::test {
namespace {

// Google as the in-process cloud plays it: the "ID token" is the address,
// and an address without an account gets a new, verified one.
class GoogleInProcess : public InProcessAuthClient {
 public:
  explicit GoogleInProcess(InProcessCloud& cloud) : InProcessAuthClient(cloud), cloud_(cloud) {}

  QCoro::Task<AuthSignIn> signInWithGoogleCredential(const QString& idToken,
                                                     const QString&) override {
    // Copied before the first co_await, because the caller's string may be gone when the coroutine
    // resumes.
    const QString email = idToken;
    const QString password = QStringLiteral("google-only");
    // Has to be asked before the account is made; afterwards the address would be found and a new
    // account would look like an old one.
    const bool created = !cloud_.uidByEmail(email);
    if (created) {
      const AuthSignIn made = cloud_.createAccount(email, password);
      cloud_.confirmEmail(made.user.uid);
    }
    // Goes through the override below, so an unsettled gate holds back this sign-in as well.
    co_await signInWithEmail(email, password);
    co_return AuthSignIn{*currentUser(), created};
  }

  QCoro::Task<AuthSignIn> signInWithEmail(const QString& emailArgument,
                                          const QString& passwordArgument) override {
    // Both arguments are references and are read again after a possible wait, hence the copies.
    const QString email = emailArgument;
    const QString password = passwordArgument;
    // The local pointer keeps the race alive while the coroutine waits on it, even if the test
    // puts another one in the member.
    const std::shared_ptr<SyncRace> held = gate;
    // A race that has already settled is passed straight through, as its signal has gone by and
    // waiting for it could last for ever.
    if (held && !held->settled()) co_await qCoro(held.get(), &SyncRace::done);
    co_return co_await InProcessAuthClient::signInWithEmail(email, password);
  }

  // While set and unsettled, e-mail sign-in waits for it.
  std::shared_ptr<SyncRace> gate;

 private:
  InProcessCloud& cloud_;
};

// Time limits stepped by hand: each timer runs out only when told to.
class SignInSteppedTimers {
 public:
  // The timers enter themselves in timers_ when built and leave it when destroyed, so runOut()
  // meets only those that still exist. The flag the factory is given makes no difference here.
  SyncTimerFactory factory() {
    return [this](bool, std::function<void()> onFire) -> std::unique_ptr<SyncTimer> {
      return std::make_unique<Timer>(*this, std::move(onFire));
    };
  }
  // Runs out every running timer of exactly `interval`; answers how many.
  int runOut(std::chrono::milliseconds interval) {
    // The callbacks are copied out first and run after the loop, because one of them may destroy
    // or create timers and so change the list being walked.
    std::vector<std::function<void()>> due;
    for (Timer* t : timers_) {
      if (t->active && t->interval == interval) {
        // Each start runs out once. The timer is stopped before its callback runs, so the callback
        // may start it again.
        t->active = false;
        due.push_back(t->onFire);
      }
    }
    for (const auto& fire : due) fire();
    // Tests use the count to tell which limit a request runs under; 0 means no running timer has
    // that interval.
    return int(due.size());
  }

 private:
  struct Timer : SyncTimer {
    Timer(SignInSteppedTimers& owner, std::function<void()> onFire)
        : owner(owner), onFire(std::move(onFire)) {
      owner.timers_.push_back(this);
    }
    ~Timer() override { std::erase(owner.timers_, this); }
    void start(std::chrono::milliseconds ms) override {
      interval = ms;
      active = true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    SignInSteppedTimers& owner;
    std::function<void()> onFire;
    std::chrono::milliseconds interval{0};
    bool active = false;
  };
  // Doesn't own the timers; they belong to whoever called the factory.
  std::vector<Timer*> timers_;
};

// The sign-in screen pushed on a window's pages, over an in-process cloud.
class SignInScreenTest : public ::testing::Test {
 protected:
  SignInScreenTest() {
    // Animations take no time, so a page is in place without waiting for a transition. The factor
    // is global, which is why the destructor puts it back to 1.
    animation::setDurationFactor(0);
    Scope<ThemeScope>::provide(&window, &themes);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
      applyTheme(*app, themes.theme());
    }
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new PageNavigator(new QWidget, &window);
    layout->addWidget(navigator);
    // The messenger can be reached from the window only while an overlay is attached to it.
    new SnackBarOverlay(&window);
    window.resize(900, 760);
    window.show();
    // The fields are read when the flow runs, not now, so a test can change the address, the gate
    // or the cancelling after the screen is open. The address is handed over as the ID token,
    // which the client above takes as the account's e-mail.
    auth.setGoogleCredentialSource([this]() -> QCoro::Task<GoogleCredential> {
      const std::shared_ptr<SyncRace> held = googleGate;
      if (held && !held->settled()) co_await qCoro(held.get(), &SyncRace::done);
      if (googleCancels) throw CloudError(QStringLiteral("canceled"), QStringLiteral("cancelled"));
      co_return GoogleCredential{googleEmail, QStringLiteral("at")};
    });
  }
  ~SignInScreenTest() override {
    // The messenger is shared by the whole process, so a message left in it would still be there
    // for the next test.
    SnackBarMessenger::instance().clear();
    animation::setDurationFactor(1);
  }

  SignInScreen* open() {
    navigator->push(signInScreenRoute(auth));
    QCoreApplication::processEvents();
    return qobject_cast<SignInScreen*>(navigator->top());
  }
  static QLineEdit* field(SignInForm* form, const char* name) {
    return form->findChild<QLineEdit*>(QString::fromLatin1(name));
  }
  // A failed assertion here leaves only this helper, not the test that called it. The visibility
  // check catches typing into a field that the current mode hides, such as the name while signing
  // in.
  static void type(SignInForm* form, const char* name, const QString& text) {
    QLineEdit* edit = field(form, name);
    ASSERT_TRUE(edit && edit->isVisible()) << name;
    // Text from an earlier case would otherwise stay in front of the new one.
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  static void click(QAbstractButton* button) {
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // Lets queued work run, so the caller sees the form after its immediate reactions to the
    // click.
    QCoreApplication::processEvents();
  }
  void makeAccount(const QString& email, bool verified) {
    // The tests type this same password into the form.
    const AuthSignIn made = cloud.createAccount(email, QStringLiteral("secret-1"));
    if (verified) cloud.confirmEmail(made.user.uid);
  }

  QWidget window;
  ThemeScope themes{plannerTheme(0xff6750a4, Brightness::Light, false)};
  PageNavigator* navigator = nullptr;
  // The order matters: the client is built on the cloud and the service on the client, and members
  // are initialised as they are declared.
  InProcessCloud cloud;
  GoogleInProcess client{cloud};
  AuthService auth{client};
  QString googleEmail = QStringLiteral("grace@example.com");
  bool googleCancels = false;
  // While set and unsettled, the Google flow waits for it.
  std::shared_ptr<SyncRace> googleGate;
};

TEST_F(SignInScreenTest, ValidationGivesTheFirstMessageThatApplies) {
  SignInForm* form = open()->form();
  struct Case {
    bool signUp;
    QString name, email, password;
    std::optional<QString> message;
  };
  // Name comes before address and address before password: the fifth row fails all three and gets
  // the name's message. The length rule holds only for signing up, so "x" passes in the first row,
  // while "12345" is one character short in the sixth.
  const std::vector<Case> cases = {
      {false, "", "a@b", "x", std::nullopt},
      {false, "", "  ", "x", "Enter your email address."},
      {false, "", "nobody", "secret", "Enter your email address."},
      {false, "", "a@b", "", "Enter a password."},
      {true, "   ", "", "", "Enter a display name."},
      {true, "Ada", "a@b", "12345", "Passwords need at least 6 characters."},
      {true, "Ada", "a@b", "123456", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email.toStdString() + "/" + c.password.toStdString());
    // The toggle flips the mode, so it is clicked only when the row needs the other one.
    if (form->signUpMode() != c.signUp) click(form->findChild<QPushButton*>(QStringLiteral("modeToggle")));
    if (c.signUp) type(form, "nameField", c.name);
    type(form, "emailField", c.email);
    type(form, "passwordField", c.password);
    EXPECT_EQ(form->validate(), c.message);
  }
  // Submitting shows it under the password, in the error colour.
  type(form, "passwordField", QStringLiteral("123"));
  // The form still holds the name and address of the last row, so the short password is the only
  // thing wrong.
  QTest::keyClick(field(form, "passwordField"), Qt::Key_Return);
  EXPECT_EQ(form->error(), QStringLiteral("Passwords need at least 6 characters."));
  auto* error = form->findChild<QLabel*>(QStringLiteral("signInError"));
  ASSERT_TRUE(error && error->isVisible());
  EXPECT_TRUE(error->styleSheet().contains(
      themes.theme().color(themes.theme().colors.error).name()));
}

TEST_F(SignInScreenTest, AnUnverifiedSignInShowsThePanelAndADifferentAccountGoesBack) {
  makeAccount(QStringLiteral("ada@example.com"), false);
  SignInForm* form = open()->form();
  type(form, "emailField", QStringLiteral("ada@example.com"));
  type(form, "passwordField", QStringLiteral("secret-1"));
  // The rise is measured rather than the total, so mails from making the account don't matter.
  const int mailsBefore = int(cloud.mails().size());
  click(form->findChild<QPushButton*>(QStringLiteral("submitButton")));
  ASSERT_TRUE(waitUntil([&] { return form->awaitingVerification(); }));
  VerifyEmailPanel* panel = form->panel();
  ASSERT_TRUE(panel);
  // In sign-in mode the panel sends a mail at once and says so.
  ASSERT_TRUE(waitUntil([&] { return panel->sent(); }));
  EXPECT_EQ(int(cloud.mails().size()), mailsBefore + 1);
  EXPECT_TRUE(panel->findChild<QLabel*>(QStringLiteral("sentNote"))->isVisible());
  EXPECT_EQ(panel->pollTimer()->interval(), 5000);
  // A poll before the link is followed changes nothing.
  QMetaObject::invokeMethod(panel->pollTimer(), "timeout");
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->awaitingVerification());

  click(test::buttonReading(panel, QStringLiteral("Use a different account")));
  ASSERT_TRUE(waitUntil([&] { return !form->awaitingVerification(); }));
  EXPECT_FALSE(auth.uid());
  // Going back signs out but keeps both fields, so the user can correct them.
  EXPECT_EQ(field(form, "emailField")->text(), QStringLiteral("ada@example.com"));
  EXPECT_EQ(field(form, "passwordField")->text(), QStringLiteral("secret-1"));
}

TEST_F(SignInScreenTest, FollowingTheLinkClosesTheScreenAtTheNextPoll) {
  makeAccount(QStringLiteral("ada@example.com"), false);
  SignInScreen* screen = open();
  SignInForm* form = screen->form();
  // The spaces around the address must be gone both from the sign-in and from the message at the
  // end.
  type(form, "emailField", QStringLiteral(" ada@example.com "));
  type(form, "passwordField", QStringLiteral("secret-1"));
  click(form->findChild<QPushButton*>(QStringLiteral("submitButton")));
  ASSERT_TRUE(waitUntil([&] { return form->panel(); }));
  // The account is already signed in while unverified, which is why its uid is known here.
  cloud.confirmEmail(*auth.uid());
  QMetaObject::invokeMethod(form->panel()->pollTimer(), "timeout");
  ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 0; }));
  EXPECT_EQ(SnackBarMessenger::instance().currentText(),
            QStringLiteral("Your data on this device now syncs to ada@example.com."));
}

TEST_F(SignInScreenTest, ANewGoogleAccountIsConfirmedOrDeletedAgain) {
  SignInForm* form = open()->form();
  click(form->findChild<QAbstractButton*>(QStringLiteral("googleButton")));
  QDialog* ask = nullptr;
  // The predicate also stores the dialog it finds, so ask is set once the wait succeeds.
  ASSERT_TRUE(waitUntil([&] { return (ask = shownDialog()) != nullptr; }));
  EXPECT_TRUE(ask->findChild<QLabel*>() != nullptr);
  EXPECT_TRUE(buttonReading(ask, QStringLiteral("Create account")));
  // Held: nothing may link the local data to it yet.
  EXPECT_TRUE(auth.awaitingConfirmation());
  EXPECT_FALSE(auth.accountReady());
  click(buttonReading(ask, QStringLiteral("Go back")));
  ASSERT_TRUE(waitUntil([&] { return !auth.uid(); }));
  // The account made for the question is deleted, not just signed out. That makes the address new
  // again, so the second attempt below has to ask once more.
  EXPECT_FALSE(cloud.uidByEmail(googleEmail));
  EXPECT_FALSE(auth.awaitingConfirmation());
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_FALSE(form->error());

  // This time the user wants it.
  click(form->findChild<QAbstractButton*>(QStringLiteral("googleButton")));
  ASSERT_TRUE(waitUntil([&] { return (ask = shownDialog()) != nullptr; }));
  click(buttonReading(ask, QStringLiteral("Create account")));
  ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 0; }));
  EXPECT_TRUE(auth.accountReady());
  EXPECT_EQ(SnackBarMessenger::instance().currentText(),
            QStringLiteral("Account created — your data on this device now syncs to ") +
                googleEmail + QStringLiteral("."));
}

TEST_F(SignInScreenTest, ARequestThatOutlastsItsLimitEndsWithTheTimeOutText) {
  makeAccount(QStringLiteral("ada@example.com"), true);
  SignInSteppedTimers timers;
  SignInForm* form = open()->form();
  // Has to be in place before submitting, so that the request's time limit comes from the stepped
  // timers.
  form->setTimers(timers.factory());

  // E-mail sign-in: 20 seconds.
  client.gate = std::make_shared<SyncRace>();
  type(form, "emailField", QStringLiteral("ada@example.com"));
  type(form, "passwordField", QStringLiteral("secret-1"));
  click(form->findChild<QPushButton*>(QStringLiteral("submitButton")));
  EXPECT_TRUE(form->busy());
  // No timer of the Google limit is running, so the e-mail request is still busy after this.
  EXPECT_EQ(timers.runOut(std::chrono::seconds(180)), 0);
  EXPECT_TRUE(form->busy());
  EXPECT_EQ(timers.runOut(std::chrono::seconds(20)), 1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->busy());
  EXPECT_EQ(form->error(),
            QStringLiteral("The sign-in server didn't answer within 20 seconds — check your connection."));
  // The late answer changes nothing on the form.
  client.gate->settle();
  QCoreApplication::processEvents();
  // The account is verified, so a sign-in that still counted would have closed the screen.
  EXPECT_EQ(navigator->depth(), 1);

  // Google: 180 seconds.
  googleGate = std::make_shared<SyncRace>();
  // This time the credential source is held, before the client is reached. The e-mail gate is
  // still set but settled, so it holds nothing back.
  click(form->findChild<QAbstractButton*>(QStringLiteral("googleButton")));
  EXPECT_TRUE(form->busy());
  // The 20 second timer of the earlier request no longer runs, and Google's limit is the longer
  // one.
  EXPECT_EQ(timers.runOut(std::chrono::seconds(20)), 0);
  EXPECT_EQ(timers.runOut(std::chrono::seconds(180)), 1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->busy());
  EXPECT_EQ(form->error(),
            QStringLiteral("Google sign-in didn't finish within 3 minutes — please try again."));
  // Lets the held coroutine run on while the objects it uses still exist.
  googleGate->settle();
  QCoreApplication::processEvents();
}

TEST_F(SignInScreenTest, GoogleOnTheSignUpPageAsksNothingAndACancelSaysNothing) {
  SignInForm* form = open()->form();
  googleCancels = true;
  click(form->findChild<QAbstractButton*>(QStringLiteral("googleButton")));
  QCoreApplication::processEvents();
  // The "canceled" code is the user's own choice, so it ends the attempt without an error.
  EXPECT_FALSE(form->error());
  EXPECT_FALSE(form->busy());

  googleCancels = false;
  click(form->findChild<QPushButton*>(QStringLiteral("modeToggle")));
  click(form->findChild<QAbstractButton*>(QStringLiteral("googleButton")));
  ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 0; }));
  // In sign-up mode a new account is what the user asked for, so the question from sign-in mode is
  // left out.
  EXPECT_FALSE(shownDialog());
  EXPECT_TRUE(auth.accountReady());
}

TEST_F(SignInScreenTest, ResetNeedsAnAddressAndConfirmsTheMail) {
  SignInForm* form = open()->form();
  click(buttonReading(form, QStringLiteral("Forgot password?")));
  EXPECT_EQ(form->error(), QStringLiteral("Enter your email first, then tap reset."));
  makeAccount(QStringLiteral("ada@example.com"), true);
  type(form, "emailField", QStringLiteral(" ada@example.com"));
  click(buttonReading(form, QStringLiteral("Forgot password?")));
  // The message from the first attempt is still showing, so its disappearance marks that the
  // second one was accepted.
  ASSERT_TRUE(waitUntil([&] { return !form->error(); }));
  EXPECT_EQ(SnackBarMessenger::instance().currentText(),
            QStringLiteral("Password reset email sent to ada@example.com."));
}

TEST_F(SignInScreenTest, LooksRightLightAndDarkNarrowAndWide) {
  for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    // The theme is changed before the screen is opened, and the application's own style has to be
    // changed along with it.
    themes.setTheme(plannerTheme(0xff6750a4, brightness, false));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
      applyTheme(*app, themes.theme());
    }
    const QString tone = brightness == Brightness::Light ? QStringLiteral("light") : QStringLiteral("dark");
    SignInScreen* screen = open();
    for (const QSize size : {QSize(380, 760), QSize(1000, 760)}) {
      window.resize(size);
      // The new size must have reached the layout before the picture is taken and the edges are
      // measured.
      QCoreApplication::processEvents();
      saveSnapshot(window.grab().toImage(),
                   QStringLiteral("sign_in_%1_%2").arg(tone).arg(size.width()));
      // The column never outgrows its limit nor leaves the window.
      SignInForm* form = screen->form();
      EXPECT_LE(form->width(), SignInScreen::kMaxWidth);
      EXPECT_GE(form->mapTo(&window, QPoint()).x(), 0);
      EXPECT_LE(form->mapTo(&window, QPoint(form->width(), 0)).x(), size.width());
    }
    // The window is still 1000 wide from the last round, so the sign-up picture is a wide one.
    click(screen->form()->findChild<QPushButton*>(QStringLiteral("modeToggle")));
    saveSnapshot(window.grab().toImage(), QStringLiteral("sign_up_%1").arg(tone));
    // The next tone then starts with a new screen instead of one stacked on this one.
    navigator->pop();
  }
}

}  // namespace
}  // namespace lumenfold::test
