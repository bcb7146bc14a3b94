/*
 * Drives a server harness with HTTP posts and checks the replies, the access rules and the mail
 * queue. The lookup test signs up three accounts and asks for uids with each one's token, so that
 * the answer, the refusals and the allowance are checked in one run. The outbox test reads the
 * waiting mail over a database connection of its own, before and after a verification mail is
 * requested. Both skip themselves when the harness could not start.
 */
#include <gtest/gtest.h>

#include "outbox.h"
#include "pg.h"
#include "server_harness.h"

namespace lumenfold::test {
namespace {

TEST(LookupUid, AnswersAUidAndNothingMoreAndOnlySoOften) {
  ServerHarness server;
  if (!server.ok()) GTEST_SKIP() << server.error().toStdString();
  server.config().accountAttempts = 3;
  const SJson ada = server.signUp(QStringLiteral("ada@example.com"));
  const SJson bea = server.signUp(QStringLiteral("bea@example.com"));
  // The last argument leaves cy's address unverified, which the refusal below depends on.
  const SJson cy = server.signUp(QStringLiteral("cy@example.com"), QStringLiteral("secret-1"), false);
  const auto token = [](const SJson& s) {
    return QByteArray::fromStdString(s["idToken"].get<std::string>());
  };

  ServerHarness::Reply found =
      server.post("/v1/accounts/lookupUid", {{"email", " BEA@example.com "}}, token(ada));
  ASSERT_EQ(found.status, 200);
  // Compares the whole body, so an extra field beside the uid would fail here.
  EXPECT_EQ(found.body, (SJson{{"uid", bea["user"]["uid"]}}));
  const ServerHarness::Reply none =
      server.post("/v1/accounts/lookupUid", {{"email", "nobody@example.com"}}, token(ada));
  EXPECT_EQ(none.body, (SJson{{"uid", nullptr}}));

  // An unverified account may not ask, nor may anyone signed out.
  EXPECT_EQ(server.post("/v1/accounts/lookupUid", {{"email", "ada@example.com"}}, token(cy)).code(),
            "permission-denied");
  EXPECT_EQ(server.post("/v1/accounts/lookupUid", {{"email", "ada@example.com"}}).status, 401);

  // Past its allowance the account is turned away, whatever it asks.
  EXPECT_EQ(server.post("/v1/accounts/lookupUid", {{"email", "x@example.com"}}, token(ada)).status, 200);
  EXPECT_EQ(server.post("/v1/accounts/lookupUid", {{"email", "bea@example.com"}}, token(ada)).code(),
            "resource-exhausted");
  EXPECT_EQ(server.post("/v1/accounts/lookupUid", {{"email", "ada@example.com"}}, token(bea)).status,
            200);
}

}  // namespace
}  // namespace lumenfold::test

namespace lumenfold::test {
namespace {

// What `lumenfold-server --outbox` prints for a server without a relay.
TEST(Outbox, ShowsTheWaitingVerificationMailWithItsLink) {
  ServerHarness server;
  if (!server.ok()) GTEST_SKIP() << server.error().toStdString();
  server::PgConnection db(server.conninfo());
  // Empty before the sign-up, so the text found later comes from this test's own calls.
  EXPECT_TRUE(server::waitingMail(db).isEmpty());
  server.signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret-1"), false);
  const SJson signedIn = server.post("/v1/accounts/signIn", {{"email", "ada@example.com"}, {"password", "secret-1"}}).body;
  server.post("/v1/accounts/sendVerification", SJson::object(),
              QByteArray::fromStdString(signedIn["idToken"].get<std::string>()));
  const QString mail = server::waitingMail(db);
  EXPECT_TRUE(mail.startsWith(QStringLiteral("To: ada@example.com\nSubject: Verify your e-mail address\n")))
      << mail.toStdString();
  EXPECT_TRUE(mail.contains(QStringLiteral("/verify?code=") + server.lastCode(QStringLiteral("ada@example.com"))));
}

}  // namespace
}  // namespace lumenfold::test
