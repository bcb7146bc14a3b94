#include <gtest/gtest.h>

#include "accounts.h"
#include "pg.h"
#include "server_error.h"
#include "server_harness.h"

namespace lumenfold::test {
namespace {

class ServerApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!h.ok()) GTEST_SKIP() << h.error().toStdString();
  }
  static QByteArray tokenOf(const SJson& signedIn) {
    return QByteArray::fromStdString(signedIn.value("idToken", std::string()));
  }
  static std::string uidOf(const SJson& signedIn) { return signedIn["user"]["uid"]; }

  ServerHarness h;
};

TEST_F(ServerApiTest, AccountsSignUpSignInAndRefuseAlike) {
  const SJson ann = h.signUp("Ann@Example.org ", "secret-1", false);
  ASSERT_TRUE(ann.contains("idToken")) << ann.dump();
  EXPECT_EQ(ann["user"]["email"], "ann@example.org");
  EXPECT_FALSE(ann["user"]["emailVerified"]);
  EXPECT_TRUE(ann["isNewUser"]);

  auto again = h.post("/v1/accounts/signUp", {{"email", "ann@example.org"}, {"password", "x-12345"}});
  EXPECT_EQ(again.code(), "email-already-in-use");
  EXPECT_EQ(h.post("/v1/accounts/signUp", {{"email", "bea@example.org"}, {"password", "12345"}})
                .code(),
            "weak-password");
  EXPECT_EQ(h.post("/v1/accounts/signUp", {{"email", "no-at-sign"}, {"password", "123456"}}).code(),
            "invalid-email");

  const auto in = h.post("/v1/accounts/signIn", {{"email", " ann@example.org"}, {"password", "secret-1"}});
  EXPECT_EQ(in.status, 200);
  EXPECT_FALSE(in.body["isNewUser"]);
  // A wrong password and an unknown address: the same answer, and slowly.
  const auto wrong = h.post("/v1/accounts/signIn", {{"email", "ann@example.org"}, {"password", "nope"}});
  const auto unknown = h.post("/v1/accounts/signIn", {{"email", "zed@example.org"}, {"password", "nope"}});
  EXPECT_EQ(wrong.body, unknown.body);
  EXPECT_EQ(wrong.code(), "invalid-credential");
  EXPECT_GE(wrong.elapsedMs, h.config().failedSignInDelayMs);
  EXPECT_GE(unknown.elapsedMs, h.config().failedSignInDelayMs);

  // The verification link flips the flag that a lookup reports.
  h.post("/v1/accounts/sendVerification", SJson::object(), tokenOf(ann));
  EXPECT_EQ(h.post("/v1/accounts/applyCode", {{"code", "made-up"}}).code(), "invalid-action-code");
  EXPECT_EQ(h.post("/v1/accounts/applyCode", {{"code", h.lastCode("ann@example.org").toStdString()}})
                .status,
            200);
  EXPECT_TRUE(h.post("/v1/accounts/lookup", SJson::object(), tokenOf(ann)).body["user"]["emailVerified"]);
}

TEST_F(ServerApiTest, TokensStopWorkingOnPasswordChangeDeletionAndTampering) {
  const SJson ann = h.signUp("ann@example.org");
  const QByteArray token = tokenOf(ann);
  ASSERT_EQ(h.post("/v1/accounts/lookup", SJson::object(), token).status, 200);

  QByteArray tampered = token;
  tampered[5] = tampered[5] == 'A' ? 'B' : 'A';
  for (const QByteArray& bad : {QByteArray(), QByteArray("x.y"), tampered}) {
    EXPECT_EQ(h.post("/v1/accounts/lookup", SJson::object(), bad).code(), "unauthenticated");
  }

  const auto changed = h.post("/v1/accounts/changePassword", {{"password", "secret-2"}}, token);
  ASSERT_EQ(changed.status, 200) << changed.body.dump();
  EXPECT_EQ(h.post("/v1/accounts/lookup", SJson::object(), token).code(), "unauthenticated");
  const QByteArray fresh = tokenOf(changed.body);
  EXPECT_EQ(h.post("/v1/accounts/refresh", {{"sessionToken", ann["sessionToken"]}}).code(),
            "user-token-expired");
  EXPECT_EQ(h.post("/v1/accounts/signIn", {{"email", "ann@example.org"}, {"password", "secret-2"}})
                .status,
            200);

  ASSERT_EQ(h.post("/v1/documents/commit",
                   {{"writes", {{{"collection", "users/" + uidOf(ann) + "/tasks"},
                                 {"id", "t1"},
                                 {"data", {{"name", "Plan"}}}}}}},
                   fresh)
                .status,
            200);
  ASSERT_EQ(h.post("/v1/accounts/delete", SJson::object(), fresh).status, 200);
  EXPECT_EQ(h.post("/v1/accounts/lookup", SJson::object(), fresh).code(), "unauthenticated");
  server::PgConnection db(h.conninfo());
  EXPECT_EQ(db.exec("SELECT count(*) FROM docs_users").integer(0, 0), 0);
}

TEST_F(ServerApiTest, PasswordResetGoesThroughTheMailedCodeOnly) {
  h.signUp("ann@example.org");
  // Unknown addresses are answered the same and mail nobody.
  EXPECT_EQ(h.post("/v1/accounts/sendPasswordReset", {{"email", "zed@example.org"}}).status, 200);
  EXPECT_TRUE(h.lastCode("zed@example.org").isEmpty());
  ASSERT_EQ(h.post("/v1/accounts/sendPasswordReset", {{"email", " ann@example.org "}}).status, 200);
  const std::string code = h.lastCode("ann@example.org").toStdString();
  EXPECT_EQ(h.post("/v1/accounts/resetPassword", {{"code", code}, {"password", "new-pass"}}).status,
            200);
  EXPECT_EQ(h.post("/v1/accounts/resetPassword", {{"code", code}, {"password", "other-1"}}).code(),
            "invalid-action-code");
  EXPECT_EQ(h.post("/v1/accounts/signIn", {{"email", "ann@example.org"}, {"password", "new-pass"}})
                .status,
            200);
}

}  // namespace
}  // namespace lumenfold::test

namespace lumenfold::test {
namespace {

TEST(ServerAccountsTest, IdTokensRunOutAndTheSessionTokenRenewsThem) {
  ServerHarness h;
  if (!h.ok()) GTEST_SKIP() << h.error().toStdString();
  server::PgConnection db(h.conninfo());
  qint64 now = 1'800'000'000;
  server::Accounts accounts(db, h.config(), [&now] { return now; });
  const server::SignedIn in = accounts.signUp("ann@example.org", "secret-1");
  EXPECT_EQ(accounts.authenticate(in.idToken).uid, in.user.uid);
  now += h.config().idTokenSeconds;
  try {
    accounts.authenticate(in.idToken);
    ADD_FAILURE() << "an expired ID token still works";
  } catch (const server::ServerError& e) {
    EXPECT_EQ(e.code(), QStringLiteral("unauthenticated"));
  }
  const server::SignedIn renewed = accounts.refresh(in.sessionToken);
  EXPECT_EQ(accounts.authenticate(renewed.idToken).uid, in.user.uid);
  now += qint64(h.config().refreshTokenDays) * 86400;
  EXPECT_THROW(accounts.refresh(renewed.sessionToken), server::ServerError);
}

}  // namespace
}  // namespace lumenfold::test
