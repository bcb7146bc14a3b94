#include <gtest/gtest.h>

#include <QTimer>

#include "pg.h"
#include "server_harness.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

using Changes = std::vector<std::string>;

Changes changeList(const SJson& snapshot) {
  Changes out;
  for (const SJson& c : snapshot["changes"]) {
    out.push_back(c["type"].get<std::string>() + ":" + c["id"].get<std::string>());
  }
  return out;
}

// Ann owns share S, where Bea edits, and share D, where Bea views; Ann has
// link L to S and published template TA. Mal, an ordinary verified account,
// owns share M, link ML and template TM, all written after Ann's.
class ServerListenerReachTest : public ::testing::Test {
 protected:
  static constexpr const char* kLink = "LLLLLLLLLLLLLLLLLLLLLLLLLLLL";
  static constexpr const char* kMalsLink = "MMMMMMMMMMMMMMMMMMMMMMMMMMMM";
  static constexpr const char* kAnnsTemplate = "aaaaaaaa-0000-4000-8000-000000000001";
  static constexpr const char* kMalsTemplate = "bbbbbbbb-0000-4000-8000-000000000002";

  struct Person {
    std::string uid;
    QByteArray token;
  };

  void SetUp() override {
    if (!h.ok()) GTEST_SKIP() << h.error().toStdString();
    for (const char* name : {"ann", "bea", "mal"}) {
      const SJson signedUp = h.signUp(QStringLiteral("%1@example.org").arg(name));
      people[name] = {signedUp["user"]["uid"], QByteArray::fromStdString(signedUp["idToken"])};
    }
    seat("S", "ann", {{"bea", "editor"}});
    seat("D", "ann", {{"bea", "viewer"}});
    commit("ann", {link(kLink, "S", "ann"), published(kAnnsTemplate, "ann")});
    commit("mal", {share("M", "mal", {}), link(kMalsLink, "M", "mal"), published(kMalsTemplate, "mal")});
  }

  // Members enter invited, then each accepts for itself.
  void seat(const std::string& id, const char* owner, const std::map<std::string, std::string>& others) {
    std::map<std::string, std::string> roles;
    for (const auto& [name, role] : others) roles[name] = "invited:" + role;
    commit(owner, {share(id, owner, roles)});
    for (const auto& [name, role] : others) {
      roles[name] = role;
      commit(name.c_str(), {share(id, owner, roles)});
    }
  }
  SJson share(const std::string& id, const char* owner, const std::map<std::string, std::string>& others) {
    SJson members = {{people[owner].uid, "owner"}};
    SJson uids = {people[owner].uid};
    for (const auto& [name, role] : others) {
      members[people[name].uid] = role;
      uids.push_back(people[name].uid);
    }
    return {{"collection", "shares"},
            {"id", id},
            {"data", {{"name", "Garden"}, {"ownerUid", people[owner].uid}, {"kind", "project"},
                      {"members", members}, {"memberUids", uids}}}};
  }
  SJson link(const std::string& token, const std::string& shareId, const char* owner) {
    return {{"collection", "share_invites"},
            {"id", token},
            {"data", {{"shareId", shareId}, {"ownerUid", people[owner].uid}}}};
  }
  SJson published(const std::string& id, const char* owner) {
    return {{"collection", "published_templates"},
            {"id", id},
            {"data", {{"ownerUid", people[owner].uid}, {"kind", "project"}, {"name", "Plan"},
                      {"authorName", owner}, {"sourceId", "p1"}, {"payload", "{}"}}}};
  }
  static SJson removal(const std::string& collection, const std::string& id) {
    return {{"collection", collection}, {"id", id}, {"delete", true}};
  }
  void commit(const char* who, SJson writes) {
    const auto r = h.post("/v1/documents/commit", {{"writes", std::move(writes)}}, people[who].token);
    ASSERT_EQ(r.status, 200) << who << ": " << r.body.dump();
  }
  void authenticate(ListenClient& c, const char* who) {
    c.send({{"type", "auth"}, {"token", people[who].token.toStdString()}});
    ASSERT_EQ(c.next()["type"], "ready");
  }
  SJson mine(const char* who) { return {{"field", "memberUids"}, {"op", "array-contains"}, {"value", people[who].uid}}; }
  SJson ownedBy(const char* who) { return {{"field", "ownerUid"}, {"op", "=="}, {"value", people[who].uid}}; }
  qint64 lastSeq() {
    server::PgConnection db(h.conninfo());
    return db.exec("SELECT last_value FROM doc_seq").integer(0, 0);
  }

  ServerHarness h;
  std::map<std::string, Person> people;
};

// Resuming from before everything, or from nowhere, Mal hears only of
// what is his: never of Ann's links, shares or templates.
TEST_F(ServerListenerReachTest, AResumedListenerHearsNoIdItsReaderNeverCouldRead) {
  // Gone while Mal was away: Ann's share D and a link of hers.
  commit("ann", {link("KKKKKKKKKKKKKKKKKKKKKKKKKKKK", "S", "ann")});
  commit("ann", {removal("shares", "D"), removal("share_invites", "KKKKKKKKKKKKKKKKKKKKKKKKKKKK")});
  struct Case {
    const char* what;
    SJson query;
    qint64 resumeAfter;
    Changes heard;
  };
  const std::vector<Case> cases = {
      {"links from the start", {{"collection", "share_invites"}}, 1, {"modified:" + std::string(kMalsLink)}},
      {"links from zero", {{"collection", "share_invites"}}, 0, {"added:" + std::string(kMalsLink)}},
      {"links from below zero", {{"collection", "share_invites"}}, -5, {"added:" + std::string(kMalsLink)}},
      {"shares from the start", {{"collection", "shares"}}, 1, {"modified:M"}},
      {"shares from zero", {{"collection", "shares"}}, 0, {"added:M"}},
      {"his shares from the start", {{"collection", "shares"}, {"where", {mine("mal")}}}, 1, {"modified:M"}},
      {"his templates from the start", {{"collection", "published_templates"}, {"where", {ownedBy("mal")}}}, 1,
       {"modified:" + std::string(kMalsTemplate)}},
      {"his templates from zero", {{"collection", "published_templates"}, {"where", {ownedBy("mal")}}}, 0,
       {"added:" + std::string(kMalsTemplate)}},
  };
  for (const Case& c : cases) {
    ListenClient client(h.port());
    authenticate(client, "mal");
    client.send({{"type", "listen"}, {"id", 3}, {"query", c.query}, {"resumeAfterSeq", c.resumeAfter}});
    const SJson first = client.next();
    EXPECT_EQ(first.value("type", ""), "snapshot") << c.what << ": " << first.dump();
    EXPECT_EQ(changeList(first), c.heard) << c.what;
  }
}

// What left a reader's reach while it was away still reaches it as a
// removal, and only it: Bea left one share and the other was deleted; Ann
// took down her link and her template. A listener that stood before the
// removals the server still keeps starts afresh.
TEST_F(ServerListenerReachTest, AResumedListenerHearsOfWhatLeftItsReach) {
  struct Listening {
    const char* who;
    SJson query;
  };
  const std::vector<Listening> listening = {
      {"bea", {{"collection", "shares"}, {"where", {mine("bea")}}}},
      {"ann", {{"collection", "share_invites"}}},
      {"ann", {{"collection", "published_templates"}, {"where", {ownedBy("ann")}}}},
      {"mal", {{"collection", "shares"}}},
  };
  const qint64 before = lastSeq();
  commit("ann", {share("S", "ann", {})});
  commit("ann", {removal("shares", "D"), removal("share_invites", kLink),
                 removal("published_templates", kAnnsTemplate)});
  // Mal's own change: the only thing his listener hears.
  commit("mal", {share("M", "mal", {})});
  const std::vector<Changes> heard = {
      {"removed:S", "removed:D"}, {"removed:" + std::string(kLink)},
      {"removed:" + std::string(kAnnsTemplate)}, {"modified:M"}};
  for (size_t i = 0; i < listening.size(); ++i) {
    ListenClient client(h.port());
    authenticate(client, listening[i].who);
    client.send({{"type", "listen"}, {"id", 4}, {"query", listening[i].query}, {"resumeAfterSeq", before}});
    EXPECT_EQ(changeList(client.next()), heard[i]) << listening[i].who << " " << listening[i].query.dump();
  }

  // A week on, the removals are gone: Bea's listener from before starts afresh.
  server::PgConnection db(h.conninfo());
  db.exec("UPDATE docs_shares SET committed_at = now() - interval '8 days' WHERE removed");
  h.server().housekeep();
  seat("E", "ann", {{"bea", "viewer"}});
  ListenClient client(h.port());
  authenticate(client, "bea");
  client.send({{"type", "listen"}, {"id", 5}, {"query", listening[0].query}, {"resumeAfterSeq", before}});
  EXPECT_EQ(changeList(client.next()), Changes{"added:E"});
}

// The server's own connection for notifications drops; while it is gone
// Ann removes Bea from S and writes a record there. Once it is back, Ann's
// listener catches up and Bea's is refused, as any fan-out would.
TEST_F(ServerListenerReachTest, TheCatchUpAfterTheDatabaseReturnsChecksAccessLikeAnyDelivery) {
  const SJson records = {{"collection", "shares/S/tasks"}};
  std::map<std::string, std::unique_ptr<ListenClient>> clients;
  for (const char* who : {"ann", "bea"}) {
    clients[who] = std::make_unique<ListenClient>(h.port());
    authenticate(*clients[who], who);
    clients[who]->send({{"type", "listen"}, {"id", 6}, {"query", records}});
    ASSERT_EQ(clients[who]->next()["type"], "snapshot") << who;
  }
  {
    server::PgConnection db(h.conninfo());
    db.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
            " WHERE datname = current_database() AND query LIKE 'LISTEN%'");
  }
  QTimer* retry = h.server().findChild<QTimer*>(QStringLiteral("notificationsRetry"));
  ASSERT_TRUE(retry);
  ASSERT_TRUE(waitFor([&] { return retry->isActive(); }));
  commit("ann", {share("S", "ann", {})});
  commit("ann", {{{"collection", "shares/S/tasks"}, {"id", "t1"}, {"data", {{"name", "Dig"}, {"shareId", "S"}}}}});
  ASSERT_TRUE(fireTimer(retry, std::chrono::milliseconds(1000)));
  EXPECT_EQ(changeList(clients["ann"]->next()), Changes{"added:t1"});
  const SJson refused = clients["bea"]->next();
  EXPECT_EQ(refused.value("code", ""), "permission-denied") << refused.dump();
  EXPECT_EQ(refused.value("id", 0), 6);
  // The notifications flow again.
  commit("ann", {{{"collection", "shares/S/tasks"}, {"id", "t2"}, {"data", {{"name", "Rake"}, {"shareId", "S"}}}}});
  EXPECT_EQ(changeList(clients["ann"]->next()), Changes{"added:t2"});
  EXPECT_TRUE(clients["bea"]->quiet());
}

}  // namespace
}  // namespace lumenfold::test
