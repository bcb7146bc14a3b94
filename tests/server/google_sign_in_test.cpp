/*
 * Checks Google sign-in from the desktop's accounts client through to the sync server, with a fake
 * issuer and a fake browser in place of Google. The client obtains an ID token from the issuer and
 * the server checks it against that issuer's keys, then creates an account or finds the existing
 * one. Some tests go through AuthService, others post a token straight to the server to see its
 * exact answer. SetUp gives server, client and issuer the same client ID and addresses; the tests
 * then change one claim or setting at a time.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "pg.h"
#include "platform/cloud/network_cloud.h"
#include "platform/secrets/memory_secret_store.h"
#include "server_harness.h"
#include "state/database_test_support.h"
#include "state/sync/auth_service.h"
#include "support/fake_google_issuer.h"

namespace lumenfold::test {
namespace {

// The sync server trusting a fake issuer on loopback, and one app's
// accounts client whose browser signs in there.
struct GoogleSignInTest : ::testing::Test {
  FakeGoogleIssuer issuer;
  FakeBrowser browser;
  std::unique_ptr<ServerHarness> server = std::make_unique<ServerHarness>();
  // From here on each member is built on earlier ones: cloud on secrets and server, client on
  // cloud, auth on client. Members are destroyed in reverse, so keep this order.
  MemorySecretStore secrets;
  std::shared_ptr<NetworkCloud> cloud;
  std::unique_ptr<NetworkAuthClient> client;
  std::unique_ptr<AuthService> auth;

  void SetUp() override {
    if (!server->ok()) GTEST_SKIP() << server->error().toStdString();
    // The issuer dates its tokens from this value, so it has to agree with the server's real clock
    // or good tokens would look expired.
    issuer.now = QDateTime::currentSecsSinceEpoch();
    server->config().googleClientId = issuer.clientId;
    server->config().googleIssuers = {issuer.issuer()};
    server->config().googleKeysUrl = issuer.url(QStringLiteral("/keys")).toString();
    cloud = std::make_shared<NetworkCloud>(server->url(QString()), &secrets);
    client = std::make_unique<NetworkAuthClient>(*cloud);
    auth = std::make_unique<AuthService>(*client);
    OAuthClientConfig google;
    google.authorizationEndpoint = issuer.url(QStringLiteral("/authorize"));
    google.tokenEndpoint = issuer.url(QStringLiteral("/token"));
    google.clientId = issuer.clientId;
    // The configuration is captured by value, since the local one ends with SetUp while the source
    // is called at each later sign-in.
    auth->setGoogleCredentialSource([this, google] {
      OAuthEnvironment environment;
      environment.openUrl = [this](const QUrl& url) { return browser.open(url); };
      return googleDesktopCredential(google, environment);
    });
  }

  // True means that the sign-in created an account; signing in to an existing one gives false.
  bool signInWithGoogle() {
    QCoro::Task<bool> task = auth->signInWithGoogle();
    return complete(std::move(task));
  }
  // Skips the client and its browser, so a test can send a token the client would never obtain.
  ServerHarness::Reply postToken(const QByteArray& token) {
    return server->post("/v1/accounts/signInWithGoogle", {{"idToken", token.toStdString()}});
  }
};

TEST_F(GoogleSignInTest, ANewGoogleAccountIsCreatedVerifiedAndHeldUntilConfirmed) {
  int events = 0;
  QObject::connect(auth.get(), &AuthService::authChanges, [&] { ++events; });
  EXPECT_TRUE(signInWithGoogle());
  ASSERT_TRUE(auth->uid());
  const QString uid = *auth->uid();
  EXPECT_TRUE(auth->emailVerified());
  EXPECT_TRUE(auth->hasGoogleProvider());
  // Nothing may act on the fresh account before the user says so.
  EXPECT_TRUE(auth->awaitingConfirmation());
  EXPECT_FALSE(auth->accountReady());
  const int before = events;
  auth->setAwaitingConfirmation(false);
  EXPECT_TRUE(auth->accountReady());
  // Confirming must announce itself exactly once, so that listeners learn the account is now
  // ready.
  EXPECT_EQ(events, before + 1);

  QCoro::Task<> out = auth->signOut();
  complete(std::move(out));
  EXPECT_FALSE(signInWithGoogle());
  // The same account is found again, and being known already it is ready without a second
  // confirmation.
  EXPECT_EQ(auth->uid(), uid);
  EXPECT_TRUE(auth->accountReady());
}

TEST_F(GoogleSignInTest, GoingBackDeletesTheFreshAccount) {
  ASSERT_TRUE(signInWithGoogle());
  // Works without proving oneself again because the sign-in has only just happened; ten minutes
  // later the server would refuse.
  QCoro::Task<> removed = auth->deleteAccount();
  complete(std::move(removed));
  EXPECT_FALSE(auth->uid());
  EXPECT_FALSE(auth->awaitingConfirmation());
  // The next sign-in finds no account again.
  EXPECT_TRUE(signInWithGoogle());
}

TEST_F(GoogleSignInTest, ForgedOrStaleIdTokensAreRefused) {
  // An unspoiled token passes first, so each refusal below is due to the one thing its case
  // changes.
  ASSERT_EQ(postToken(issuer.idToken()).status, 200);
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const std::vector<Case> cases = {
      {"signed by another key", [&] { issuer.forgeSignature = true; }},
      {"for another client", [&] { issuer.claimOverrides["aud"] = "someone-else"; }},
      {"from another issuer", [&] { issuer.claimOverrides["iss"] = "https://evil.example"; }},
      {"expired", [&] { issuer.claimOverrides["exp"] = issuer.now - 10; }},
      {"unverified address", [&] { issuer.claimOverrides["email_verified"] = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are reset before each case, or the forged signature of the first would make all later
    // ones fail for the wrong reason.
    issuer.forgeSignature = false;
    issuer.claimOverrides = nlohmann::json::object();
    c.spoil();
    const ServerHarness::Reply r = postToken(issuer.idToken());
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.code(), "invalid-credential");
  }
  // Text that is no token at all gets the same code as a well-formed but refused one.
  const ServerHarness::Reply garbage = postToken("not.a.token");
  EXPECT_EQ(garbage.code(), "invalid-credential");
}

TEST_F(GoogleSignInTest, AnAddressSomeoneRegisteredWithoutProvingItGoesToItsGoogleOwner) {
  const SJson squatter = server->signUp(issuer.email, QStringLiteral("squatter-1"), false);
  const std::string uid = squatter["user"]["uid"].get<std::string>();
  const ServerHarness::Reply r = postToken(issuer.idToken());
  ASSERT_EQ(r.status, 200);
  // The account keeps its uid and passes to the address's proven owner, so it does not count as
  // new.
  EXPECT_EQ(r.body["user"]["uid"], uid);
  EXPECT_EQ(r.body["isNewUser"], false);
  // The squatter's password and session no longer work.
  EXPECT_EQ(server->post("/v1/accounts/signIn", {{"email", issuer.email.toStdString()},
                                                  {"password", "squatter-1"}})
                .code(),
            "invalid-credential");
  // An ID token issued before the takeover is refused at once, without waiting for it to expire.
  EXPECT_EQ(server->post("/v1/accounts/lookup", SJson::object(),
                         QByteArray::fromStdString(squatter["idToken"].get<std::string>()))
                .status,
            401);
}

TEST_F(GoogleSignInTest, AGoogleOnlyAccountProvesItselfThroughGoogleToAddAPasswordOrBeDeleted) {
  ASSERT_TRUE(signInWithGoogle());
  auth->setAwaitingConfirmation(false);
  const QString uid = *auth->uid();
  EXPECT_FALSE(auth->hasPasswordProvider());
  // A connection of its own, used at the end to see that the row is really gone and not just that
  // the client has signed out.
  server::PgConnection db(server->conninfo());
  // Ten minutes on, the sign-in is no longer recent.
  server->server().setClock([] { return QDateTime::currentSecsSinceEpoch() + 600; });
  // The token itself is still accepted: the answer asks for a recent login instead of calling the
  // credential invalid.
  const QByteArray stale = complete(client->idToken(false)).toUtf8();
  EXPECT_EQ(server->post("/v1/accounts/delete", SJson::object(), stale).code(), "requires-recent-login");
  // Another Google user's sign-in proves nothing about this account.
  issuer.claimOverrides["sub"] = "g-2002";
  // This token is properly signed and differs only in its subject. The stale session says which
  // account is meant, and the two must belong together.
  EXPECT_EQ(server->post("/v1/accounts/reauthenticateWithGoogle",
                         {{"idToken", issuer.idToken().toStdString()}}, stale)
                .code(),
            "user-mismatch");
  issuer.claimOverrides = nlohmann::json::object();

  // Has to come before both steps below: the server's clock stays ten minutes ahead, so the first
  // sign-in no longer counts for them.
  complete(auth->reauthenticateWithGoogle());
  complete(auth->linkPassword(QStringLiteral("secret-9")));
  EXPECT_TRUE(auth->hasPasswordProvider());
  EXPECT_TRUE(auth->hasGoogleProvider());
  complete(auth->deleteAccount());
  EXPECT_FALSE(auth->uid());
  EXPECT_EQ(db.exec("SELECT count(*) FROM accounts WHERE uid = $1", {server::param(uid)}).integer(0, 0), 0);
}

TEST_F(GoogleSignInTest, AServerWithoutAClientIdRefusesGoogleSignIn) {
  // The token posted next is a good one, so the refusal comes from the empty setting alone.
  server->config().googleClientId.clear();
  EXPECT_EQ(postToken(issuer.idToken()).code(), "operation-not-allowed");
}

}  // namespace
}  // namespace lumenfold::test
