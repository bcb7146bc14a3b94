#include <gtest/gtest.h>

#include <QDateTime>
#include <memory>
#include <set>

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
  // Ten minutes on: every sign-in made so far is no longer recent.
  void ageSignIns(qint64 seconds = 600) {
    h.server().setClock([seconds] { return QDateTime::currentSecsSinceEpoch() + seconds; });
  }
  void put(const QByteArray& token, const std::string& collection, const std::string& id,
           const SJson& data) {
    const auto r = h.post("/v1/documents/commit",
                          {{"writes", {{{"collection", collection}, {"id", id}, {"data", data}}}}},
                          token);
    ASSERT_EQ(r.status, 200) << r.body.dump();
  }
  qint64 count(const char* sql) { return db().exec(sql).integer(0, 0); }
  // Listens as `uid` to the shares it is in; answers the first snapshot.
  static SJson listenToShares(ListenClient& listener, const QByteArray& token,
                              const std::string& uid) {
    listener.send({{"type", "auth"}, {"token", token.toStdString()}});
    if (listener.next()["type"] != "ready") return SJson();
    listener.send({{"type", "listen"}, {"id", 1},
                   {"query", {{"collection", "shares"},
                              {"where", {{{"field", "memberUids"}, {"op", "array-contains"}, {"value", uid}}}}}}});
    return listener.next();
  }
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
  ageSignIns();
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
  EXPECT_EQ(count("SELECT count(*) FROM docs_shares WHERE NOT removed AND (id = 's-ann' OR parent LIKE 'shares/s-ann/%')"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM docs_shares WHERE NOT removed AND id = 's-%'"), 0);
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
  ageSignIns();
  EXPECT_EQ(h.post("/v1/accounts/linkPassword", {{"password", "secret-9"}}, token).code(),
            "requires-recent-login");
  ageSignIns(0);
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

// Deleting an account takes the shares it deleted before with their
// records, its invitations with the addresses in them, and its members
// hear that its shares are gone.
TEST_F(AccountSecurityTest, DeletionLeavesNothingOfTheAccountsSharesAndTellsTheirMembers) {
  const SJson ann = h.signUp("ann@example.org");
  const SJson bea = h.signUp("bea@example.org");
  const std::string annUid = ann["user"]["uid"], beaUid = bea["user"]["uid"];
  const QByteArray annToken = tokenOf(ann), beaToken = tokenOf(bea);
  const auto share = [&](const std::string& id, const std::string& beaRole) {
    return SJson{{"collection", "shares"}, {"id", id},
                 {"data", {{"name", id}, {"ownerUid", annUid}, {"kind", "project"},
                           {"members", {{annUid, "owner"}, {beaUid, beaRole}}},
                           {"memberUids", {annUid, beaUid}}}}};
  };
  const auto commit = [&](const QByteArray& token, const std::vector<SJson>& writes) {
    const auto r = h.post("/v1/documents/commit", {{"writes", SJson(writes)}}, token);
    ASSERT_EQ(r.status, 200) << r.body.dump();
  };
  for (const char* id : {"old", "live"}) {
    commit(annToken, {share(id, "invited")});
    commit(annToken, {{{"collection", std::string("shares/") + id + "/tasks"}, {"id", "t1"},
                       {"data", {{"title", "Dig"}, {"shareId", id}}}}});
  }
  commit(beaToken, {share("live", "editor")});
  commit(annToken, {{{"collection", "share_invites"}, {"id", "MMMMMMMMMMMMMMMMMMMMMMMMMMMM"},
                     {"data", {{"shareId", "live"}, {"ownerUid", annUid}, {"email", "zed@example.org"},
                               {"role", "viewer"}}}}});
  // Deleted a while ago: its head is a tombstone, its records are still there.
  commit(annToken, {{{"collection", "shares"}, {"id", "old"}, {"delete", true}}});

  ListenClient listener(h.port());
  const SJson first = listenToShares(listener, beaToken, beaUid);
  ASSERT_EQ(first["changes"].size(), 1u) << first.dump();

  ASSERT_EQ(h.post("/v1/accounts/delete", SJson::object(), annToken).status, 200);
  const SJson heard = listener.next();
  ASSERT_EQ(heard["changes"].size(), 1u) << heard.dump();
  EXPECT_EQ(heard["changes"][0]["type"], "removed");
  EXPECT_EQ(heard["changes"][0]["id"], "live");
  EXPECT_EQ(count("SELECT count(*) FROM docs_shares WHERE parent <> 'shares' OR NOT removed"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM docs_share_invites WHERE data::text LIKE '%zed@%'"), 0);
}

// A deleted member leaves the shares of others, active or only invited, and
// their owners hear it; its own shares go as above.
TEST_F(AccountSecurityTest, ADeletedMemberLeavesOtherPeoplesShares) {
  const SJson ann = h.signUp("ann@example.org");
  const SJson bea = h.signUp("bea@example.org");
  const std::string annUid = ann["user"]["uid"], beaUid = bea["user"]["uid"];
  const QByteArray annToken = tokenOf(ann), beaToken = tokenOf(bea);
  for (const char* id : {"joined", "asked"}) {
    const auto r = h.post(
        "/v1/documents/commit",
        {{"writes", {{{"collection", "shares"}, {"id", id},
                      {"data", {{"name", id}, {"ownerUid", annUid}, {"kind", "project"},
                                {"members", {{annUid, "owner"}, {beaUid, "invited"}}},
                                {"memberUids", {annUid, beaUid}}}}}}}},
        annToken);
    ASSERT_EQ(r.status, 200) << r.body.dump();
  }
  const auto accepted = h.post(
      "/v1/documents/commit",
      {{"writes", {{{"collection", "shares"}, {"id", "joined"}, {"merge", true},
                    {"data", {{"members", {{annUid, "owner"}, {beaUid, "editor"}}},
                              {"memberUids", {annUid, beaUid}}}}}}}},
      beaToken);
  ASSERT_EQ(accepted.status, 200) << accepted.body.dump();

  ListenClient listener(h.port());
  ASSERT_EQ(listenToShares(listener, annToken, annUid)["changes"].size(), 2u);

  ASSERT_EQ(h.post("/v1/accounts/delete", SJson::object(), beaToken).status, 200);
  std::set<std::string> heard;
  while (heard.size() < 2) {
    const SJson batch = listener.next();
    ASSERT_TRUE(batch.contains("changes")) << batch.dump();
    for (const SJson& c : batch["changes"]) {
      EXPECT_EQ(c["type"], "modified") << c.dump();
      heard.insert(c["id"].get<std::string>());
    }
  }
  EXPECT_EQ(count("SELECT count(*) FROM docs_shares WHERE parent = 'shares' AND NOT removed"
                  " AND data->'members' = jsonb_build_object((data->>'ownerUid'), 'owner')"
                  " AND data->'memberUids' = jsonb_build_array(data->>'ownerUid')"),
            2);
}

// The sign-in that counts as recent is the one behind the token shown: a
// token from long ago does not become fresh because its owner signed in
// again elsewhere, nor by being refreshed.
TEST_F(AccountSecurityTest, AnOldTokenIsNoRecentSignInWhateverTheAccountDidSince) {
  const SJson ann = h.signUp("ann@example.org");
  const QByteArray old = tokenOf(ann);
  ageSignIns();
  const auto again = h.post("/v1/accounts/signIn", {{"email", "ann@example.org"}, {"password", "secret-1"}});
  ASSERT_EQ(again.status, 200);
  const auto refreshed = h.post("/v1/accounts/refresh", {{"sessionToken", ann["sessionToken"]}});
  ASSERT_EQ(refreshed.status, 200);
  struct Case {
    const char* path;
    SJson body;
  };
  const std::vector<Case> cases = {
      {"/v1/accounts/delete", SJson::object()},
      {"/v1/accounts/changePassword", {{"password", "secret-7"}}},
      {"/v1/accounts/changeEmail", {{"email", "ann.new@example.org"}}},
      {"/v1/accounts/linkPassword", {{"password", "secret-7"}}},
  };
  for (const QByteArray& stale : {old, tokenOf(refreshed.body)}) {
    for (const Case& c : cases) {
      EXPECT_EQ(h.post(c.path, c.body, stale).code(), "requires-recent-login") << c.path;
    }
  }
  EXPECT_EQ(count("SELECT count(*) FROM accounts"), 1);
  EXPECT_EQ(h.post("/v1/accounts/delete", SJson::object(), tokenOf(again.body)).status, 200);
  EXPECT_EQ(count("SELECT count(*) FROM accounts"), 0);
}

// Strangers' failed attempts hold only the addresses they come from: the
// owner signs in and resets the password from a known address and from a
// fresh one alike.
TEST_F(AccountSecurityTest, NobodyLocksAnotherOutOfSignInOrPasswordReset) {
  const SJson ann = h.signUp("ann@example.org");  // from 127.0.0.1
  const SJson wrong = {{"email", "ann@example.org"}, {"password", "guess-1"}};
  const SJson right = {{"email", "ann@example.org"}, {"password", "secret-1"}};
  const SJson reset = {{"email", "ann@example.org"}};
  const int attempts = h.config().accountAttempts, mails = h.config().accountMails;
  // The attacker fails at the account and asks for its resets until held.
  for (int i = 0; i < attempts; ++i) {
    ASSERT_EQ(h.postFrom("127.0.0.2", "/v1/accounts/signIn", wrong).code(), "invalid-credential") << i;
  }
  for (int i = 0; i < mails; ++i) {
    ASSERT_EQ(h.postFrom("127.0.0.2", "/v1/accounts/sendPasswordReset", reset).status, 200) << i;
  }
  struct Case {
    const char* what;
    const char* from;
    const char* path;
    SJson body;
    int status;
  };
  const std::vector<Case> cases = {
      {"the attacker, right password at last", "127.0.0.2", "/v1/accounts/signIn", right, 429},
      {"the attacker's next reset", "127.0.0.2", "/v1/accounts/sendPasswordReset", reset, 429},
      {"the owner from a fresh address", "127.0.0.3", "/v1/accounts/signIn", right, 200},
      {"the owner's reset from a fresh address", "127.0.0.4", "/v1/accounts/sendPasswordReset", reset, 200},
      {"the owner's reset from home", "127.0.0.1", "/v1/accounts/sendPasswordReset", reset, 200},
      {"the owner from home", "127.0.0.1", "/v1/accounts/signIn", right, 200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.postFrom(c.from, c.path, c.body).status, c.status) << c.what;
  }
  // An address the account signs in from is held by its own limit only.
  for (int i = 0; i < attempts + 2; ++i) {
    ASSERT_EQ(h.postFrom("127.0.0.3", "/v1/accounts/signIn", wrong).code(), "invalid-credential") << i;
  }
  EXPECT_EQ(h.postFrom("127.0.0.3", "/v1/accounts/signIn", right).status, 200);
}

}  // namespace
}  // namespace lumenfold::test
