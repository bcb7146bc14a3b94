/*
 * Follows how a sign-in turns the local planner's profile into that of the account. The listener
 * reacts to the change signal of the auth service: for a verified account that is not awaiting
 * confirmation it links the local data on a later turn of the event loop, and for an unverified
 * one it asks the server to reload the user. A test therefore acts, lets the queued work run and
 * then reads the profile's uid, which stays "default" until a link is made.
 */
#include "state/sync/local_first_auth_listener.h"

#include <gtest/gtest.h>

#include "state/sync/sync_fixture.h"

namespace lumenfold::test {
namespace {

// Counts the reloads the listener asks of the server.
class CountingAuth : public InProcessAuthClient {
 public:
  using InProcessAuthClient::InProcessAuthClient;
  QCoro::Task<> reloadUser() override {
    // Counted before the base call, so a reload that fails counts as well.
    ++reloads;
    co_await InProcessAuthClient::reloadUser();
  }
  int reloads = 0;
};

class LocalFirstAuthListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString path = dir.filePath(QStringLiteral("planner.db"));
    // The opener has to be in place before the app loads. The task added afterwards gives the link
    // something to take over.
    app.persistence().setOpener(countedOpener(path));
    complete(app.load());
    app.addTask(QStringLiteral("Water the plants"));
  }
  QString account(const QString& email, bool verified) {
    // Made directly on the server, so the service and the listener learn of the account only at
    // the sign-in.
    const AuthSignIn made = cloud.createAccount(email, QStringLiteral("secret-1"));
    if (verified) cloud.confirmEmail(made.user.uid);
    return made.user.uid;
  }
  void signIn(const QString& email) { complete(auth.signIn(email, QStringLiteral("secret-1"))); }

  QTemporaryDir dir;
  InProcessCloud cloud;
  CountingAuth client{cloud};
  AuthService auth{client};
  AppState app;
  // Declared last, so it is destroyed before the app and the service it was built from.
  LocalFirstAuthListener listener{app, auth};
};

TEST_F(LocalFirstAuthListenerTest, AVerifiedAccountIsLinkedOnceUntilASignOut) {
  const QString uid = account(QStringLiteral("ada@example.com"), true);
  signIn(QStringLiteral("ada@example.com"));
  // Linking waits for the turn after the event.
  EXPECT_EQ(app.users().uid, QStringLiteral("default"));
  ASSERT_TRUE(spinUntil([&] { return app.users().uid == uid; }));
  // The task was written before any account existed; linking hands it to the account.
  EXPECT_EQ(app.tasks().first()->ownerId, uid);
  emit auth.authChanges();
  drain();
  EXPECT_EQ(listener.linkedUid(), uid);

  complete(auth.signOut());
  EXPECT_FALSE(listener.linkedUid());
  // The profile already has this uid, so the test does not need to wait for a link this time.
  signIn(QStringLiteral("ada@example.com"));
  EXPECT_EQ(listener.linkedUid(), uid);
}

TEST_F(LocalFirstAuthListenerTest, AnUnverifiedAccountIsAskedAboutOncePerAccount) {
  account(QStringLiteral("ada@example.com"), false);
  signIn(QStringLiteral("ada@example.com"));
  emit auth.authChanges();
  emit auth.authChanges();
  drain();
  // The sign-in and the two extra signals together lead to a single reload.
  EXPECT_EQ(client.reloads, 1);
  EXPECT_EQ(app.users().uid, QStringLiteral("default"));
}

TEST_F(LocalFirstAuthListenerTest, AnAccountGoneBeforeTheLinkRunsIsNotLinked) {
  account(QStringLiteral("ada@example.com"), true);
  signIn(QStringLiteral("ada@example.com"));
  // Deleted in the same turn, as "Go back" does with a fresh account.
  complete(auth.deleteAccount());
  // The queued link runs here, after the account is gone, so it cannot rely on what held when it
  // was queued.
  drain();
  EXPECT_EQ(app.users().uid, QStringLiteral("default"));
  EXPECT_FALSE(listener.linkedUid());
}

TEST_F(LocalFirstAuthListenerTest, AFreshAccountIsLinkedOnlyOnceConfirmed) {
  const QString uid = account(QStringLiteral("ada@example.com"), true);
  // Set before the sign-in, which would otherwise queue the link. The account is verified, so this
  // flag alone holds it back.
  auth.setAwaitingConfirmation(true);
  signIn(QStringLiteral("ada@example.com"));
  drain();
  EXPECT_EQ(app.users().uid, QStringLiteral("default"));
  // Clearing the flag is enough to start the link; no second sign-in is needed.
  auth.setAwaitingConfirmation(false);
  ASSERT_TRUE(spinUntil([&] { return app.users().uid == uid; }));
}

}  // namespace
}  // namespace lumenfold::test
