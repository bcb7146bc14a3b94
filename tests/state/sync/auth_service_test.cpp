/*
 * Exercises the account operations over an in-process cloud, then how a session's sync and the
 * cloud configuration build on them. The fixture's service talks to a client of a cloud that the
 * test can also change directly, which is how a test plays the server: it confirms an address
 * there, then refreshes to bring the result into the service. Failures are compared by code. The
 * last two tests make an app of their own and redirect APPDATA before they do so.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "sync_fixture.h"

namespace lumenfold::test {
namespace {

struct AuthServiceTest : ::testing::Test {
  // Each member is built from the one above it, so this order also makes sure that each is
  // destroyed before what it depends on.
  InProcessCloud cloud;
  InProcessAuthClient client{cloud};
  AuthService auth{client};

  // Only a CloudError is turned into its code; any other exception passes through and fails the
  // test.
  QString codeOf(QCoro::Task<> task) {
    try {
      complete(std::move(task));
    } catch (const CloudError& e) {
      return e.code();
    }
    return QStringLiteral("<none>");
  }
};

TEST_F(AuthServiceTest, AnUnverifiedAccountIsNotReadyUntilReloaded) {
  int changes = 0;
  QObject::connect(&auth, &AuthService::authChanges, [&] { ++changes; });
  complete(auth.signUp(QStringLiteral("  ada@example.com "), QStringLiteral(" pass word "), QStringLiteral("   ")));
  ASSERT_TRUE(auth.uid());
  EXPECT_EQ(auth.currentUser()->email, QStringLiteral("ada@example.com"));
  EXPECT_EQ(auth.currentUser()->displayName, QString()) << "a blank name is not set";
  EXPECT_EQ(cloud.mails(), QStringList{QStringLiteral("verify ada@example.com")});
  EXPECT_FALSE(auth.emailVerified());
  EXPECT_FALSE(auth.accountReady());
  // A lower bound, because a sign-up may signal more than one change.
  EXPECT_GE(changes, 1);

  cloud.confirmEmail(*auth.uid());
  EXPECT_FALSE(auth.accountReady()) << "the flag is as last loaded";
  EXPECT_TRUE(complete(auth.refreshEmailVerified()));
  EXPECT_TRUE(auth.accountReady());

  // The password is taken as typed, the address trimmed.
  complete(auth.signOut());
  EXPECT_FALSE(auth.uid());
  // The same password without its outer spaces counts as a different one.
  EXPECT_EQ(codeOf(auth.signIn(QStringLiteral("ada@example.com"), QStringLiteral("pass word"))),
            QStringLiteral("wrong-password"));
  complete(auth.signIn(QStringLiteral(" ada@example.com"), QStringLiteral(" pass word ")));
  EXPECT_TRUE(auth.accountReady());
  EXPECT_TRUE(auth.hasPasswordProvider());
  EXPECT_FALSE(auth.hasGoogleProvider());
}

TEST_F(AuthServiceTest, SignedOutOperationsFailOrDoNothing) {
  EXPECT_FALSE(auth.hasPasswordProvider());
  EXPECT_FALSE(auth.hasGoogleProvider());
  EXPECT_FALSE(auth.hasAppleProvider());
  EXPECT_FALSE(complete(auth.refreshEmailVerified()));
  // The unary plus turns each lambda into a plain function pointer. Every lambda has a type of its
  // own, and the list needs a single type for all its entries.
  for (auto* operation : {+[](AuthService& a) { return a.changePassword(QStringLiteral("secret-2")); },
                          +[](AuthService& a) { return a.linkPassword(QStringLiteral("secret-2")); },
                          +[](AuthService& a) { return a.changeEmail(QStringLiteral("b@example.com")); },
                          +[](AuthService& a) { return a.reauthenticate(QStringLiteral("secret-2")); },
                          +[](AuthService& a) { return a.reauthenticateWithApple(); }}) {
    EXPECT_EQ(codeOf(operation(auth)), QStringLiteral("no-current-user"));
  }
  // The loop above has already shown that this call throws, so this block looks only at the text
  // of the error.
  try {
    complete(auth.changePassword(QStringLiteral("x")));
  } catch (const CloudError& e) {
    EXPECT_TRUE(e.text().isEmpty()) << "the missing-user failure carries no message";
  }
  // Unlike the operations above, these three complete quietly without a user, and no mail goes
  // out.
  complete(auth.sendEmailVerification());
  complete(auth.updateAuthDisplayName(QStringLiteral("Ada")));
  complete(auth.deleteAccount());
  EXPECT_TRUE(cloud.mails().isEmpty());
}

TEST_F(AuthServiceTest, AccountOperationsTrimAndReachTheServer) {
  complete(auth.signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret-1"), QStringLiteral(" Ada ")));
  EXPECT_EQ(auth.currentUser()->displayName, QStringLiteral("Ada"));
  complete(auth.sendPasswordReset(QStringLiteral("  ada@example.com ")));
  complete(auth.changeEmail(QStringLiteral(" new@example.com ")));
  // The first mail is the verification sent at sign-up, so mid(1) leaves the two requested here,
  // in the order they were requested.
  EXPECT_EQ(cloud.mails().mid(1), (QStringList{"reset ada@example.com", "change-email new@example.com"}));
  EXPECT_EQ(auth.currentUser()->email, QStringLiteral("ada@example.com")) << "until the link is followed";
  // Confirming also stands for following the link sent to a changed address. The service still
  // shows the old address until the refresh.
  cloud.confirmEmail(*auth.uid());
  complete(auth.refreshEmailVerified());
  EXPECT_EQ(auth.currentUser()->email, QStringLiteral("new@example.com"));

  complete(auth.reauthenticate(QStringLiteral("secret-1")));
  EXPECT_EQ(codeOf(auth.reauthenticate(QStringLiteral("wrong-1"))), QStringLiteral("wrong-password"));
  complete(auth.changePassword(QStringLiteral("secret-2")));
  // Shows that the new password is the one the server now checks.
  complete(auth.reauthenticate(QStringLiteral("secret-2")));
  // Signing up with a password has already attached that provider, so linking it again is refused.
  EXPECT_EQ(codeOf(auth.linkPassword(QStringLiteral("secret-3"))), QStringLiteral("provider-already-linked"));
  try {
    complete(auth.reauthenticateWithApple());
    // A call that returned normally would slip past the catch, so it is reported as a failure
    // here.
    ADD_FAILURE();
  } catch (const CloudError& e) {
    EXPECT_EQ(e.text(), QStringLiteral("Apple re-auth: unsupported platform"));
  }
  // Fetched while the account exists. It maps to the uid now and to nothing after the deletion, so
  // a token does not outlive its account.
  const QString token = complete(client.idToken(false));
  EXPECT_EQ(cloud.uidOfToken(token), auth.uid());

  // Copied first, since the service has no uid left after the deletion with which to look the
  // account up.
  const QString uid = *auth.uid();
  complete(auth.deleteAccount());
  EXPECT_FALSE(auth.uid());
  EXPECT_FALSE(cloud.account(uid));
  EXPECT_FALSE(cloud.uidOfToken(token));
}

TEST_F(AuthServiceTest, TheSessionResumesSyncOnceTheVerifiedAccountIsTheProfile) {
  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  auto shared = std::make_shared<InProcessCloud>();
  QTemporaryDir dir;
  ScopedEnv appData{"APPDATA", dir.path().toUtf8()};
  AppState app;
  complete(app.load());
  CloudSession session(CloudClients::inProcess(shared), app, timers.factory());
  // Listens from before the sign-up, so that a cycle started too early would be counted.
  CycleCounter counter(session.sync());

  complete(session.auth().signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret-1"), {}));
  settle(session.sync());
  EXPECT_FALSE(session.usableUid()()) << "not verified";
  shared->confirmEmail(*session.auth().uid());
  complete(session.auth().refreshEmailVerified());
  EXPECT_EQ(session.usableUid()(), session.auth().uid());
  EXPECT_TRUE(session.accountReady());
  // Without settling first, a count of zero could just mean that a cycle had not run yet.
  settle(session.sync());
  EXPECT_EQ(counter.cycles, 0) << "the account is not the current profile yet";

  complete(app.linkLocalDataToAccount(*session.auth().uid()));
  settle(session.sync());
  EXPECT_EQ(counter.cycles, 1) << "the engine follows the profile change";
  // This refresh and the next load the same account, yet only this one leads to a cycle: the
  // counter goes from 1 to 2 and then stays at 2.
  complete(session.auth().refreshEmailVerified());
  settle(session.sync());
  EXPECT_EQ(counter.cycles, 2) << "a user change for the ready account resumes once";
  complete(session.auth().refreshEmailVerified());
  settle(session.sync());
  EXPECT_EQ(counter.cycles, 2);
}

TEST(CloudConfigTest, NoBackendKeepsThePlannerLocal) {
  QTemporaryDir dir;
  ScopedEnv appData{"APPDATA", dir.path().toUtf8()};
  AppState app;
  complete(app.load());
  const CloudConfig none = complete(CloudConfig::read(app));
  EXPECT_EQ(none.backend, CloudConfig::Backend::None);
  EXPECT_FALSE(complete(initCloud(none)));

  complete(app.setSetting(QStringLiteral("cloud_backend"), QStringLiteral("in-process")));
  // The backend setting picks the in-process cloud, and the address names the file it keeps its
  // data in.
  complete(app.setSetting(QStringLiteral("cloud_address"), dir.filePath(QStringLiteral("cloud.db"))));
  const CloudConfig config = complete(CloudConfig::read(app));
  EXPECT_EQ(config.backend, CloudConfig::Backend::InProcess);
  auto clients = complete(initCloud(config));
  ASSERT_TRUE(clients);
  // Creating an account before looking for the file means the check covers a cloud that has had
  // something to store.
  complete(clients->auth->createUserWithEmail(QStringLiteral("ada@example.com"), QStringLiteral("secret-1")));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("cloud.db"))));
}

}  // namespace
}  // namespace lumenfold::test
