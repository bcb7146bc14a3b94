/*
 * Checks a server's account and document endpoints by their status, error codes and timing, and by
 * the rows they leave in PostgreSQL. Each TEST_F gets its own ServerHarness from the fixture.
 * Sign-up and sign-in answers carry the tokens that later requests present, and some tests open a
 * second database connection to look at what the answers do not show. The last test leaves the
 * endpoints aside and calls Accounts directly with a clock it moves by hand.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QNetworkReply>
#include <QTest>
#include <algorithm>

#include "accounts.h"
#include "pg.h"
#include "server_error.h"
#include "server_harness.h"

namespace lumenfold::test {
namespace {

class ServerApiTest : public ::testing::Test {
 protected:
  // Skipping here keeps the test body from running against a server that did not start.
  void SetUp() override {
    if (!h.ok()) GTEST_SKIP() << h.error().toStdString();
  }
  // Falls back to an empty token when the answer is an error, so the request that uses it fails
  // its own expectation instead of this helper throwing.
  static QByteArray tokenOf(const SJson& signedIn) {
    return QByteArray::fromStdString(signedIn.value("idToken", std::string()));
  }
  // Unlike tokenOf(), this has no fallback and needs the answer of a successful sign-up or
  // sign-in.
  static std::string uidOf(const SJson& signedIn) { return signedIn["user"]["uid"]; }

  ServerHarness h;
};

TEST_F(ServerApiTest, AccountsSignUpSignInAndRefuseAlike) {
  // The capitals and the trailing space must be gone from the stored address, as the next lines
  // check.
  const SJson ann = h.signUp("Ann@Example.org ", "secret-1", false);
  ASSERT_TRUE(ann.contains("idToken")) << ann.dump();
  EXPECT_EQ(ann["user"]["email"], "ann@example.org");
  EXPECT_FALSE(ann["user"]["emailVerified"]);
  EXPECT_TRUE(ann["isNewUser"]);

  // The cleaned form of the address counts as the same account, even with another password.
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
  // Whole bodies are compared, not only codes, so a message worded differently for an unknown
  // address would fail here too.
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
  // The token was issued while the address was unverified, so the flag has to come from the
  // account as it is now.
  EXPECT_TRUE(h.post("/v1/accounts/lookup", SJson::object(), tokenOf(ann)).body["user"]["emailVerified"]);
}

TEST_F(ServerApiTest, TokensStopWorkingOnPasswordChangeDeletionAndTampering) {
  const SJson ann = h.signUp("ann@example.org");
  const QByteArray token = tokenOf(ann);
  ASSERT_EQ(h.post("/v1/accounts/lookup", SJson::object(), token).status, 200);

  QByteArray tampered = token;
  // Always changes the byte: an 'A' becomes 'B', anything else becomes 'A'. The token itself stays
  // intact because tampered is a separate value.
  tampered[5] = tampered[5] == 'A' ? 'B' : 'A';
  for (const QByteArray& bad : {QByteArray(), QByteArray("x.y"), tampered}) {
    EXPECT_EQ(h.post("/v1/accounts/lookup", SJson::object(), bad).code(), "unauthenticated");
  }

  // The old token is refused after this although its time has not run out. The answer brings a new
  // one, so the device that changed the password stays signed in.
  const auto changed = h.post("/v1/accounts/changePassword", {{"password", "secret-2"}}, token);
  ASSERT_EQ(changed.status, 200) << changed.body.dump();
  EXPECT_EQ(h.post("/v1/accounts/lookup", SJson::object(), token).code(), "unauthenticated");
  const QByteArray fresh = tokenOf(changed.body);
  // Told apart from a lapsed session: the device says why it was signed out.
  EXPECT_EQ(h.post("/v1/accounts/refresh", {{"sessionToken", ann["sessionToken"]}}).code(),
            "credentials-changed");
  EXPECT_EQ(h.post("/v1/accounts/signIn", {{"email", "ann@example.org"}, {"password", "secret-2"}})
                .status,
            200);

  // Stores a task first, so that the deletion below has a document to remove.
  ASSERT_EQ(h.post("/v1/documents/commit",
                   {{"writes", {{{"collection", "users/" + uidOf(ann) + "/tasks"},
                                 {"id", "t1"},
                                 {"data", {{"name", "Plan"}}}}}}},
                   fresh)
                .status,
            200);
  ASSERT_EQ(h.post("/v1/accounts/delete", SJson::object(), fresh).status, 200);
  EXPECT_EQ(h.post("/v1/accounts/lookup", SJson::object(), fresh).code(), "unauthenticated");
  // The account can no longer ask for its own data, so the table is read directly. The count
  // covers all users, which works only while nobody else has written documents to this database.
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
  // A code works once. The sign-in below also shows that this second attempt left the password
  // from the first in place.
  EXPECT_EQ(h.post("/v1/accounts/resetPassword", {{"code", code}, {"password", "other-1"}}).code(),
            "invalid-action-code");
  EXPECT_EQ(h.post("/v1/accounts/signIn", {{"email", "ann@example.org"}, {"password", "new-pass"}})
                .status,
            200);
}

TEST_F(ServerApiTest, TheResetLinkInTheMailCompletesAReset) {
  h.signUp("ann@example.org");
  ASSERT_EQ(h.post("/v1/accounts/sendPasswordReset", {{"email", "ann@example.org"}}).status, 200);
  server::PgConnection db(h.conninfo());
  // The subject filter keeps out other kinds of mail to the same address.
  const QString mail = db.exec("SELECT body FROM mail_outbox WHERE subject LIKE 'Reset%'").text(0, 0);
  const qsizetype at = mail.indexOf(QStringLiteral("/reset?code="));
  ASSERT_GE(at, 0) << mail.toStdString();
  // Drops the scheme and host before the path. Everything up to the end of the body is kept, so
  // the link has to be the last thing in the mail.
  const QString link = mail.mid(at).trimmed();
  const QString code = h.lastCode("ann@example.org");

  const auto form = h.page(link);
  EXPECT_EQ(form.status, 200);
  EXPECT_TRUE(form.text.contains("<form method=\"post\">"));
  // The form carries the code back to the server when it is posted.
  EXPECT_TRUE(form.text.contains("value=\"" + code.toUtf8() + "\""));
  // What the link carries is shown as text, never as markup.
  EXPECT_FALSE(h.page("/reset?code=%22%3E%3Cscript%3E").text.contains("<script>"));

  // A password that is too short must not use up the code, since the next post succeeds with the
  // same one.
  EXPECT_EQ(h.page(link, "code=" + code.toUtf8() + "&password=123").status, 400);
  // Form encoding turns '+' into a space, %21 into '!' and %2B into '+', so the password set is
  // "new pass!+", which the sign-in below sends as plain JSON.
  const auto done = h.page(link, "code=" + code.toUtf8() + "&password=new+pass%21%2B");
  EXPECT_EQ(done.status, 200) << done.text.constData();
  EXPECT_EQ(h.post("/v1/accounts/signIn", {{"email", "ann@example.org"}, {"password", "new pass!+"}}).status,
            200);
  const auto again = h.page(link, "code=" + code.toUtf8() + "&password=other-pass");
  EXPECT_EQ(again.status, 400);
  EXPECT_TRUE(again.text.contains("invalid or has expired"));
}

TEST_F(ServerApiTest, FloodsAreLimitedWhileOtherUsersAreServedAtOnce) {
  const SJson bea = h.signUp("bea@example.org");
  h.signUp("ann@example.org");
  // A real hashing cost, so that hashing on the event loop would show.
  h.config().passwordOpsLimit = 2;
  h.config().passwordMemLimit = 32 << 20;
  // Serves twice: its token authorises the read below, and its duration is the yardstick for how
  // long that read may take.
  const auto one = h.post("/v1/accounts/signIn", {{"email", "bea@example.org"}, {"password", "secret-1"}});
  ASSERT_EQ(one.status, 200);
  // An address of its own is held by its own limit.
  h.config().addressAttempts = h.config().accountAttempts;

  QNetworkAccessManager flood;
  std::vector<QNetworkReply*> replies;
  // Every request has the right password, so a refusal can only come from the limit. The requests
  // are posted without waiting for one another.
  for (int i = 0; i < 3 * h.config().accountAttempts; ++i) {
    QNetworkRequest request(h.url("/v1/accounts/signIn"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    replies.push_back(flood.post(request, R"({"email":"ann@example.org","password":"secret-1"})"));
  }
  // The flood is being served: those over the limit are answered at once.
  ASSERT_TRUE(waitFor([&] {
    return std::any_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); });
  }));
  // Sent once the first flood reply is in, while sign-ins may still be hashing.
  const auto read = h.post("/v1/documents/query",
                           {{"collection", "users/" + uidOf(bea) + "/tasks"}}, tokenOf(one.body));
  EXPECT_EQ(read.status, 200);
  // The bound follows the machine's speed but never drops below 250 ms: a sign-in of 40 ms allows
  // 250, one of 200 ms allows 600.
  EXPECT_LT(read.elapsedMs, std::max<qint64>(250, 3 * one.elapsedMs))
      << "one sign-in takes " << one.elapsedMs << " ms";
  ASSERT_TRUE(waitFor([&] {
    return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); });
  }, 60'000));
  int signedIn = 0;
  int refused = 0;
  for (QNetworkReply* r : replies) {
    // Parsing without exceptions turns a reply that is not JSON into a value that neither counter
    // takes, so the exact totals below would expose it.
    const SJson body = SJson::parse(r->readAll().toStdString(), nullptr, false);
    if (body.contains("idToken")) ++signedIn;
    if (body.contains("error") && body["error"]["code"] == "resource-exhausted") ++refused;
  }
  // With a limit of 10, for example, 30 requests go out, 10 sign in and 20 are refused.
  EXPECT_EQ(signedIn, h.config().accountAttempts);
  EXPECT_EQ(refused, 2 * h.config().accountAttempts);

  // Two hundred reset mails to one victim from a stranger's address become
  // a handful, beside the verification mail.
  h.config().addressAttempts = 1000;
  // The limit per address now lies above 200, which leaves the limit on mails per account to hold
  // these back.
  for (int i = 0; i < 200; ++i) h.postFrom("127.0.0.2", "/v1/accounts/sendPasswordReset", {{"email", "ann@example.org"}});
  server::PgConnection db(h.conninfo());
  EXPECT_EQ(db.exec("SELECT count(*) FROM mail_outbox WHERE recipient = 'ann@example.org'").integer(0, 0),
            1 + h.config().accountMails);
  EXPECT_EQ(h.postFrom("127.0.0.2", "/v1/accounts/sendPasswordReset", {{"email", "ann@example.org"}}).code(),
            "resource-exhausted");

  // Lapsed codes go; so do mails once sent (see the relay's test).
  ASSERT_GT(db.exec("SELECT count(*) FROM action_codes").integer(0, 0), 0);
  // The clock is set 25 hours ahead and housekeep() is called directly, so nothing has to wait.
  // The lambda copies the value because the harness outlives this function's locals.
  const qint64 later = QDateTime::currentSecsSinceEpoch() + 25 * 3600;
  h.server().setClock([later] { return later; });
  h.server().housekeep();
  EXPECT_EQ(db.exec("SELECT count(*) FROM action_codes").integer(0, 0), 0);
}

}  // namespace
}  // namespace lumenfold::test

namespace lumenfold::test {
namespace {

TEST(ServerAccountsTest, IdTokensRunOutAndTheSessionTokenRenewsThem) {
  ServerHarness h;
  if (!h.ok()) GTEST_SKIP() << h.error().toStdString();
  server::PgConnection db(h.conninfo());
  // The clock lambda refers to this variable, so adding to it moves time for accounts. It is
  // declared first and therefore outlives it.
  qint64 now = 1'800'000'000;
  server::Accounts accounts(db, h.config(), [&now] { return now; });
  const server::SignedIn in = accounts.signUp("ann@example.org", "secret-1");
  EXPECT_EQ(accounts.authenticate(in.idToken).uid, in.user.uid);
  // Moves to the exact second at which the lifetime is used up; the token must already be refused
  // then, not one second later.
  now += h.config().idTokenSeconds;
  // Written out instead of EXPECT_THROW because the error's code is checked as well.
  try {
    accounts.authenticate(in.idToken);
    ADD_FAILURE() << "an expired ID token still works";
  } catch (const server::ServerError& e) {
    EXPECT_EQ(e.code(), QStringLiteral("unauthenticated"));
  }
  // The session token outlasts the ID token and yields a new pair for the same user.
  const server::SignedIn renewed = accounts.refresh(in.sessionToken);
  EXPECT_EQ(accounts.authenticate(renewed.idToken).uid, in.user.uid);
  // No time passes between the renewal and this step, so the new session token is exactly
  // refreshTokenDays old; 30 days would be 2,592,000 seconds. The cast makes the multiplication
  // 64-bit.
  now += qint64(h.config().refreshTokenDays) * 86400;
  EXPECT_THROW(accounts.refresh(renewed.sessionToken), server::ServerError);
}

}  // namespace
}  // namespace lumenfold::test
