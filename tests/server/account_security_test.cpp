#include <gtest/gtest.h>

#include <memory>

#include "pg.h"
#include "server_harness.h"

namespace lumenfold::test {
namespace {

// Deleting an account, the sign-in kinds the server reports, and giving a
// provider-only account a password; every request as a stranger might
// send it.
class AccountSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!h.ok()) GTEST_SKIP() << h.error().toStdString();
  }
  static QByteArray tokenOf(const SJson& signedIn) {
    return QByteArray::fromStdString(signedIn.value("idToken", std::string()));
  }
  // The account's last sign-in, ten minutes back.
  void ageSignIn(const std::string& uid) {
    db().exec("UPDATE accounts SET last_sign_in = now() - interval '10 minutes' WHERE uid = $1",
            {server::param(QString::fromStdString(uid))});
  }
  void put(const QByteArray& token, const std::string& collection, const std::string& id,
           const SJson& data) {
    const auto r = h.post("/v1/documents/commit",
                          {{"writes", {{{"collection", collection}, {"id", id}, {"data", data}}}}},
                          token);
    ASSERT_EQ(r.status, 200) << r.body.dump();
  }
  qint64 count(const char* sql) { return db().exec(sql).integer(0, 0); }
  // A document written straight to the database, as the share rules of
  // the sharing service would let a member write it.
  void insertShareDoc(const QString& parent, const QString& id, const QString& json) {
    db().exec("INSERT INTO docs_shares (parent, id, data, seq, committed_at)"
            " VALUES ($1, $2, $3::jsonb, nextval('doc_seq'), now())",
            {server::param(parent), server::param(id), server::param(json)});
  }

  server::PgConnection& db() {
    if (!db_) db_ = std::make_unique<server::PgConnection>(h.conninfo());
    return *db_;
  }

  ServerHarness h;
  std::unique_ptr<server::PgConnection> db_;
};

TEST_F(AccountSecurityTest, DeletionNeedsAFreshSignInAndRemovesEverythingTheAccountOwns) {
  const SJson ann = h.signUp("ann@example.org");
  const SJson bea = h.signUp("bea@example.org");
  const std::string annUid = ann["user"]["uid"];
  const std::string beaUid = bea["user"]["uid"];
  QByteArray token = tokenOf(ann);
  put(token, "users/" + annUid + "/tasks", "t1", {{"title", "Mine"}});
  put(token, "users/" + annUid + "/private", "prefs", {{"invitePolicy", "friends"}});
  put(token, "users", annUid, {{"displayName", "Ann"}});
  put(tokenOf(bea), "users/" + beaUid + "/tasks", "t2", {{"title", "Hers"}});
  const QString annShare = QStringLiteral("s-ann"), beaShare = QStringLiteral("s-bea");
  insertShareDoc("shares", annShare,
                 QStringLiteral("{\"ownerUid\":\"%1\"}").arg(QString::fromStdString(annUid)));
  insertShareDoc("shares/" + annShare + "/tasks", "st1", "{\"title\":\"Shared\"}");
  insertShareDoc("shares/" + annShare + "/goals", "sg1", "{\"title\":\"Goal\"}");
  insertShareDoc("shares", beaShare,
                 QStringLiteral("{\"ownerUid\":\"%1\"}").arg(QString::fromStdString(beaUid)));
  insertShareDoc("shares/" + beaShare + "/tasks", "st2", "{\"title\":\"Bea's\"}");
  // A share id may hold pattern characters; they must not reach Bea's share.
  insertShareDoc("shares", "s-%",
                 QStringLiteral("{\"ownerUid\":\"%1\"}").arg(QString::fromStdString(annUid)));

  // A token alone is not enough: an old sign-in deletes nothing.
  ageSignIn(annUid);
  EXPECT_EQ(h.post("/v1/accounts/delete", SJson::object(), token).code(), "requires-recent-login");
  EXPECT_EQ(count("SELECT count(*) FROM accounts"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM docs_users WHERE parent LIKE 'users/%/tasks'"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM docs_shares"), 6);
  // A wrong password does not renew it.
  EXPECT_EQ(h.post("/v1/accounts/reauthenticate", {{"password", "nope"}}, token).code(),
            "invalid-credential");
  EXPECT_EQ(h.post("/v1/accounts/delete", SJson::object(), token).code(), "requires-recent-login");

  const auto proved = h.post("/v1/accounts/reauthenticate", {{"password", "secret-1"}}, token);
  ASSERT_EQ(proved.status, 200) << proved.body.dump();
  token = tokenOf(proved.body);
  ASSERT_EQ(h.post("/v1/accounts/delete", SJson::object(), token).status, 200);

  // Ann's documents, her share and its collections are gone; Bea's stay.
  EXPECT_EQ(count("SELECT count(*) FROM accounts"), 1);
  EXPECT_EQ(db().exec("SELECT count(*) FROM docs_users WHERE id = $1 OR parent LIKE $2",
                    {server::param(QString::fromStdString(annUid)),
                     server::param(QString::fromStdString("users/" + annUid + "/%"))})
                .integer(0, 0),
            0);
  EXPECT_EQ(count("SELECT count(*) FROM docs_users WHERE parent LIKE 'users/%/tasks'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM docs_shares WHERE id = 's-ann' OR parent LIKE 'shares/s-ann/%'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM docs_shares WHERE id = 's-%'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM docs_shares WHERE id = 's-bea' OR parent LIKE 'shares/s-bea/%'"), 2);
  // Her tokens stop at once, the session one included.
  EXPECT_EQ(h.post("/v1/accounts/lookup", SJson::object(), token).code(), "unauthenticated");
  EXPECT_EQ(h.post("/v1/documents/get", {{"collection", "users"}, {"id", annUid}}, token).code(),
            "unauthenticated");
  EXPECT_EQ(h.post("/v1/accounts/refresh", {{"sessionToken", proved.body["sessionToken"]}}).code(),
            "user-token-expired");
  EXPECT_EQ(h.post("/v1/accounts/delete", SJson::object(), token).code(), "unauthenticated");
}

TEST_F(AccountSecurityTest, TheServerReportsTheLinkedSignInKinds) {
  const SJson ann = h.signUp("ann@example.org");
  EXPECT_EQ(ann["user"]["providerIds"], SJson::array({"password"}));
  const std::string uid = ann["user"]["uid"];
  // As Google sign-in leaves an account it created: no password, a subject.
  db().exec("UPDATE accounts SET password_hash = '!', google_sub = 'g-1' WHERE uid = $1",
          {server::param(QString::fromStdString(uid))});
  const QByteArray token = tokenOf(ann);
  EXPECT_EQ(h.post("/v1/accounts/lookup", SJson::object(), token).body["user"]["providerIds"],
            SJson::array({"google.com"}));

  // A password is added beside Google only after a fresh sign-in, only
  // once, and only a strong enough one.
  ageSignIn(uid);
  EXPECT_EQ(h.post("/v1/accounts/linkPassword", {{"password", "secret-9"}}, token).code(),
            "requires-recent-login");
  db().exec("UPDATE accounts SET last_sign_in = now() WHERE uid = $1",
          {server::param(QString::fromStdString(uid))});
  EXPECT_EQ(h.post("/v1/accounts/linkPassword", {{"password", "12345"}}, token).code(),
            "weak-password");
  EXPECT_EQ(h.post("/v1/accounts/linkPassword", {{"password", 123456}}, token).code(),
            "invalid-argument");
  const auto linked = h.post("/v1/accounts/linkPassword", {{"password", "secret-9"}}, token);
  ASSERT_EQ(linked.status, 200) << linked.body.dump();
  EXPECT_EQ(linked.body["user"]["providerIds"], SJson::array({"password", "google.com"}));
  EXPECT_EQ(h.post("/v1/accounts/linkPassword", {{"password", "secret-8"}}, tokenOf(linked.body))
                .code(),
            "provider-already-linked");
  EXPECT_EQ(h.post("/v1/accounts/signIn", {{"email", "ann@example.org"}, {"password", "secret-9"}})
                .status,
            200);
}

TEST_F(AccountSecurityTest, ChangingTheAddressMailsALinkToTheNewOneAndChangesNothingUntilFollowed) {
  const SJson ann = h.signUp("ann@example.org");
  const QByteArray token = tokenOf(ann);
  ASSERT_EQ(h.post("/v1/accounts/changeEmail", {{"email", " Ann.New@Example.org"}}, token).status, 200);
  EXPECT_EQ(h.post("/v1/accounts/lookup", SJson::object(), token).body["user"]["email"],
            "ann@example.org");
  EXPECT_EQ(count("SELECT count(*) FROM mail_outbox WHERE recipient = 'ann.new@example.org'"), 1);
  const QString code = h.lastCode(QStringLiteral("ann.new@example.org"));
  ASSERT_FALSE(code.isEmpty());
  EXPECT_EQ(h.page(QStringLiteral("/verify?code=") + code).status, 200);
  EXPECT_EQ(h.post("/v1/accounts/lookup", SJson::object(), token).body["user"]["email"],
            "ann.new@example.org");
}

}  // namespace
}  // namespace lumenfold::test
