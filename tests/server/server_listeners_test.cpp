/*
 * Runs a test server and checks what its WebSocket listeners are told, and when their sockets are
 * ended. The tests commit writes over HTTP, then read the listener's messages one by one and
 * compare them with exact lists, so order and repeats count as much as content. The fixture's
 * token is shared state: the write and listen helpers both send it, so a test that outdates it has
 * to store a fresh one before using them again. Expiry is tested by moving a clock handed to the
 * server, not by waiting.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <map>
#include <set>

#include "server_harness.h"

namespace lumenfold::test {
namespace {

// Flattens a snapshot into "type:id" strings in the order received, such as "added:a", so one
// comparison covers kind, document and order.
std::vector<std::string> changeList(const SJson& snapshot) {
  std::vector<std::string> out;
  for (const SJson& c : snapshot["changes"]) {
    out.push_back(c["type"].get<std::string>() + ":" + c["id"].get<std::string>());
  }
  return out;
}

class ServerListenersTest : public ServerTest {
 protected:
  // Sends all the writes as one commit; a via of 0 picks the harness's own server. A failed ASSERT
  // here leaves only this helper, and the test itself runs on.
  void write(SJson writes, quint16 via = 0) {
    ASSERT_EQ(h.postVia(via ? via : h.port(), "/v1/documents/commit",
                        {{"writes", std::move(writes)}}, token)
                  .status,
              200);
  }
  // The timestamp placeholder is filled in by the server, and it is the field that listen() orders
  // by.
  SJson set(const std::string& id, int n) {
    return {{"collection", tasks},
            {"id", id},
            {"data", {{"n", n}, {"serverUpdatedAt", {{"$serverTimestamp", true}}}}}};
  }
  // Writes one more change: anything else the listener still had to say
  // would come before it.
  void expectOnlyALastChange(ListenClient& c) {
    // The id must be new to the collection: a second call in one test would bring "modified:last"
    // and fail.
    write({set("last", 0)});
    EXPECT_EQ(changeList(c.next()), (std::vector<std::string>{"added:last"}));
  }
  SJson listen(ListenClient& c, std::optional<qint64> resumeAfter = {}) {
    c.send({{"type", "auth"}, {"token", token.toStdString()}});
    EXPECT_EQ(c.next()["type"], "ready");
    SJson m = {{"type", "listen"},
               {"id", 7},
               {"query", {{"collection", tasks}, {"orderBy", "serverUpdatedAt"}}}};
    if (resumeAfter) m["resumeAfterSeq"] = *resumeAfter;
    c.send(m);
    // When resuming, the first message stays unread and null is returned, so the caller has to
    // fetch the missed changes with next().
    return resumeAfter ? SJson() : c.next();
  }
};

TEST_F(ServerListenersTest, ChangesArriveInServerOrderAlsoFromAnotherServerProcess) {
  write({set("a", 1)});
  ListenClient client(h.port());
  const SJson first = listen(client);
  EXPECT_EQ(changeList(first), (std::vector<std::string>{"added:a"}));

  // A second process on the same database takes the writes.
  server::ServerConfig otherConfig = h.config();
  // The config is a copy that still names the same database; port 0 lets the system choose a free
  // port, which start() returns.
  otherConfig.port = 0;
  server::SyncServer other(otherConfig);
  const quint16 otherPort = other.start();
  // b stands before a on purpose: the expected list follows the order of the writes, not of the
  // ids.
  write({set("b", 1), set("a", 2)}, otherPort);
  EXPECT_EQ(changeList(client.next()), (std::vector<std::string>{"added:b", "modified:a"}));
  write({{{"collection", tasks}, {"id", "b"}, {"delete", true}}}, otherPort);
  EXPECT_EQ(changeList(client.next()), (std::vector<std::string>{"removed:b"}));
  // Added and removed between two snapshots, a document is never heard of.
  write({set("c", 1)}, otherPort);
  write({{{"collection", tasks}, {"id", "c"}, {"delete", true}}, set("a", 3)}, otherPort);
  std::vector<std::string> seen;
  // The two commits may arrive in one snapshot or in two, so messages are gathered until the final
  // change to a. A null message ends the loop, and the check below then fails instead of the test
  // hanging.
  while (seen.empty() || seen.back() != "modified:a") {
    const SJson more = client.next();
    if (more.is_null()) break;
    for (const std::string& c : changeList(more)) seen.push_back(c);
  }
  EXPECT_TRUE(seen == std::vector<std::string>{"modified:a"} ||
              seen == (std::vector<std::string>{"added:c", "removed:c", "modified:a"}));
  expectOnlyALastChange(client);
}

TEST_F(ServerListenersTest, AListenerComingBackHearsWhatItMissedOnce) {
  write({set("a", 1)});
  qint64 seq = 0;
  {
    // The inner scope destroys this client before the next writes, so those are truly missed.
    ListenClient client(h.port());
    seq = listen(client)["seq"];
    write({set("b", 1)});
    const SJson live = client.next();
    EXPECT_EQ(changeList(live), (std::vector<std::string>{"added:b"}));
    // Resuming from the first snapshot's number instead would bring b's addition again.
    seq = live["seq"];
  }
  write({set("c", 1), set("a", 3)});
  write({{{"collection", tasks}, {"id", "b"}, {"delete", true}}});
  ListenClient back(h.port());
  listen(back, seq);
  const SJson missed = back.next();
  // After a resume c is "modified" although this listener never saw it added, so a client must
  // accept a modification of an unknown document.
  EXPECT_EQ(changeList(missed),
            (std::vector<std::string>{"modified:c", "modified:a", "removed:b"}));
  expectOnlyALastChange(back);
}

TEST_F(ServerListenersTest, ForeignCollectionsAndDeletedAccountsEndTheListener) {
  const SJson bea = h.signUp("bea@example.org");
  ListenClient client(h.port());
  client.send({{"type", "listen"}, {"id", 1}, {"query", {{"collection", tasks}}}});
  EXPECT_EQ(client.next()["code"], "unauthenticated");

  ListenClient second(h.port());
  second.send({{"type", "auth"}, {"token", token.toStdString()}});
  EXPECT_EQ(second.next()["type"], "ready");
  second.send({{"type", "listen"},
               {"id", 2},
               {"query", {{"collection", "users/" + bea["user"]["uid"].get<std::string>() + "/tasks"}}}});
  const SJson refused = second.next();
  EXPECT_EQ(refused["type"], "error");
  EXPECT_EQ(refused["code"], "permission-denied");

  // The refusal ended only that listen request; the same socket may still listen to its own
  // collection.
  second.send({{"type", "listen"}, {"id", 3}, {"query", {{"collection", tasks}}}});
  EXPECT_EQ(second.next()["type"], "snapshot");
  ASSERT_EQ(h.post("/v1/accounts/delete", SJson::object(), token).status, 200);
  // The client sent nothing since its snapshot: deleting the account is what prompts this message.
  const SJson gone = second.next();
  EXPECT_EQ(gone["code"], "unauthenticated");
}

TEST_F(ServerListenersTest, SocketsWhoseTokenExpiredAreEndedWhileOthersGoOn) {
  qint64 now = QDateTime::currentSecsSinceEpoch();
  // The lambda holds now by reference, so adding to it moves the server's time at once.
  h.server().setClock([&now] { return now; });
  ListenClient first(h.port());
  listen(first);
  // A second listener on the same socket, yet below a single error is expected before the close,
  // not one per listener.
  first.send({{"type", "listen"}, {"id", 8}, {"query", {{"collection", tasks}, {"orderBy", "n"}}}});
  EXPECT_EQ(first.next()["type"], "snapshot");
  ListenClient second(h.port());
  listen(second);

  now += h.config().idTokenSeconds + 1;
  // The old token has expired for commits too, so write() needs a new one.
  const auto in = h.post("/v1/accounts/signIn", {{"email", "ann@example.org"}, {"password", "secret-1"}});
  ASSERT_EQ(in.status, 200);
  token = QByteArray::fromStdString(in.body["idToken"].get<std::string>());
  write({set("a", 1)});
  for (ListenClient* c : {&first, &second}) {
    const SJson ended = c->next();
    EXPECT_EQ(ended["code"], "unauthenticated") << ended.dump();
    EXPECT_TRUE(c->closedByServer());
  }
  ListenClient third(h.port());
  EXPECT_EQ(changeList(listen(third)), (std::vector<std::string>{"added:a"}));
  write({set("b", 1)});
  EXPECT_EQ(changeList(third.next()), (std::vector<std::string>{"added:b"}));
}

TEST_F(ServerListenersTest, RevokedAndLapsedTokensEndTheirSocketsAtOnce) {
  qint64 now = QDateTime::currentSecsSinceEpoch();
  h.server().setClock([&now] { return now; });
  ListenClient changed(h.port());
  listen(changed);
  const auto fresh = h.post("/v1/accounts/changePassword", {{"password", "secret-2"}}, token);
  ASSERT_EQ(fresh.status, 200);
  EXPECT_EQ(changed.next()["code"], "unauthenticated");
  EXPECT_TRUE(changed.closedByServer());

  // A socket that authenticates again with a fresh token outlives the old one.
  token = QByteArray::fromStdString(fresh.body["idToken"].get<std::string>());
  ListenClient renewed(h.port());
  listen(renewed);
  ListenClient lapsing(h.port());
  listen(lapsing);
  // With a lifetime of 3600 seconds, renewed gets its new token at 1800. The later step of 1801
  // makes lapsing's token 3601 seconds old, but renewed's only 1801.
  now += h.config().idTokenSeconds / 2;
  const auto later = h.post("/v1/accounts/refresh", {{"sessionToken", fresh.body["sessionToken"]}});
  ASSERT_EQ(later.status, 200);
  token = QByteArray::fromStdString(later.body["idToken"].get<std::string>());
  renewed.send({{"type", "auth"}, {"token", token.toStdString()}});
  EXPECT_EQ(renewed.next()["type"], "ready");
  now += h.config().idTokenSeconds / 2 + 1;
  // No write comes in between: the passing of time alone has to end the socket.
  EXPECT_EQ(lapsing.next()["code"], "unauthenticated");
  EXPECT_TRUE(lapsing.closedByServer());
  write({set("a", 1)});
  EXPECT_EQ(changeList(renewed.next()), (std::vector<std::string>{"added:a"}));
  expectOnlyALastChange(renewed);

  // A reset from the mail ends the sockets of the old password too.
  ASSERT_EQ(h.post("/v1/accounts/sendPasswordReset", {{"email", "ann@example.org"}}).status, 200);
  ASSERT_EQ(h.post("/v1/accounts/resetPassword",
                   {{"code", h.lastCode("ann@example.org").toStdString()}, {"password", "secret-3"}})
                .status,
            200);
  EXPECT_EQ(renewed.next()["code"], "unauthenticated");
  EXPECT_TRUE(renewed.closedByServer());
}

// Each listen is read off the event loop, one at a time per socket; a
// socket holds only so many listeners, those still being read included.
TEST_F(ServerListenersTest, OneSocketHoldsOnlySoManyListeners) {
  write({set("a", 1)});
  h.config().maxListenersPerSocket = 3;
  ListenClient client(h.port());
  client.send({{"type", "auth"}, {"token", token.toStdString()}});
  ASSERT_EQ(client.next()["type"], "ready");
  // Sends without reading the reply, so that several requests can be pending at once and count
  // against the limit.
  const auto listen = [&](int id) {
    client.send({{"type", "listen"}, {"id", id}, {"query", {{"collection", tasks}, {"orderBy", "n"}}}});
  };
  for (int id = 1; id <= 5; ++id) listen(id);
  // Keyed by id because a refusal may overtake a snapshot still being read.
  std::map<qint64, std::string> heard;
  for (int i = 0; i < 5; ++i) {
    const SJson m = client.next();
    heard[m.value("id", 0)] = m.value("type", "") + " " + m.value("code", "");
  }
  // Snapshots carry no code, hence the trailing space in "snapshot ".
  EXPECT_EQ(heard, (std::map<qint64, std::string>{{1, "snapshot "},
                                                  {2, "snapshot "},
                                                  {3, "snapshot "},
                                                  {4, "error resource-exhausted"},
                                                  {5, "error resource-exhausted"}}));
  // A listener let go frees its place; those kept go on hearing changes.
  client.send({{"type", "unlisten"}, {"id", 1}});
  listen(6);
  const SJson sixth = client.next();
  EXPECT_EQ(sixth["id"], 6);
  EXPECT_EQ(changeList(sixth), (std::vector<std::string>{"added:a"}));
  write({set("b", 1)});
  // Three messages giving three distinct ids prove that each remaining listener heard the change
  // once and that 1 heard nothing.
  std::set<qint64> told;
  for (int i = 0; i < 3; ++i) {
    const SJson m = client.next();
    EXPECT_EQ(changeList(m), (std::vector<std::string>{"added:b"}));
    told.insert(m.value("id", 0));
  }
  EXPECT_EQ(told, (std::set<qint64>{2, 3, 6}));
  EXPECT_TRUE(client.quiet());
}

}  // namespace
}  // namespace lumenfold::test
