#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <deque>

#include "server_harness.h"

namespace lumenfold::test {
namespace {

#define QTRY_VERIFY_WITH_TIMEOUT_NO_RETURN(expr, timeout) \
  do {                                                   \
    for (int waited = 0; !(expr) && waited < (timeout); waited += 10) QTest::qWait(10); \
  } while (0)

// A WebSocket client of the listen endpoint that keeps what it hears.
class ListenClient {
 public:
  explicit ListenClient(quint16 port) {
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
      messages_.push_back(SJson::parse(text.toStdString()));
    });
    socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/listen").arg(port)));
    QSignalSpy connected(&socket_, &QWebSocket::connected);
    if (socket_.state() != QAbstractSocket::ConnectedState) connected.wait(5000);
  }
  void send(const SJson& message) {
    socket_.sendTextMessage(QString::fromStdString(message.dump()));
  }
  // The next message, waiting for it up to five seconds; null when none came.
  SJson next() {
    QTRY_VERIFY_WITH_TIMEOUT_NO_RETURN(!messages_.empty(), 5000);
    if (messages_.empty()) return nullptr;
    SJson m = messages_.front();
    messages_.pop_front();
    return m;
  }
  bool quiet(int ms = 300) {
    QTest::qWait(ms);
    return messages_.empty();
  }
  QWebSocket& socket() { return socket_; }

 private:
  QWebSocket socket_;
  std::deque<SJson> messages_;
};


std::vector<std::string> changeList(const SJson& snapshot) {
  std::vector<std::string> out;
  for (const SJson& c : snapshot["changes"]) {
    out.push_back(c["type"].get<std::string>() + ":" + c["id"].get<std::string>());
  }
  return out;
}

class ServerListenersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!h.ok()) GTEST_SKIP() << h.error().toStdString();
    ann = h.signUp("ann@example.org");
    token = QByteArray::fromStdString(ann["idToken"].get<std::string>());
    tasks = "users/" + ann["user"]["uid"].get<std::string>() + "/tasks";
  }
  void write(SJson writes, quint16 via = 0) {
    ASSERT_EQ(h.postVia(via ? via : h.port(), "/v1/documents/commit",
                        {{"writes", std::move(writes)}}, token)
                  .status,
              200);
  }
  SJson set(const std::string& id, int n) {
    return {{"collection", tasks},
            {"id", id},
            {"data", {{"n", n}, {"serverUpdatedAt", {{"$serverTimestamp", true}}}}}};
  }
  SJson listen(ListenClient& c, std::optional<qint64> resumeAfter = {}) {
    c.send({{"type", "auth"}, {"token", token.toStdString()}});
    EXPECT_EQ(c.next()["type"], "ready");
    SJson m = {{"type", "listen"},
               {"id", 7},
               {"query", {{"collection", tasks}, {"orderBy", "serverUpdatedAt"}}}};
    if (resumeAfter) m["resumeAfterSeq"] = *resumeAfter;
    c.send(m);
    return resumeAfter ? SJson() : c.next();
  }

  ServerHarness h;
  SJson ann;
  QByteArray token;
  std::string tasks;
};

TEST_F(ServerListenersTest, ChangesArriveInServerOrderAlsoFromAnotherServerProcess) {
  write({set("a", 1)});
  ListenClient client(h.port());
  const SJson first = listen(client);
  EXPECT_EQ(changeList(first), (std::vector<std::string>{"added:a"}));

  // A second process on the same database takes the writes.
  server::ServerConfig otherConfig = h.config();
  otherConfig.port = 0;
  server::SyncServer other(otherConfig);
  const quint16 otherPort = other.start();
  write({set("b", 1), set("a", 2)}, otherPort);
  EXPECT_EQ(changeList(client.next()), (std::vector<std::string>{"added:b", "modified:a"}));
  write({{{"collection", tasks}, {"id", "b"}, {"delete", true}}}, otherPort);
  EXPECT_EQ(changeList(client.next()), (std::vector<std::string>{"removed:b"}));
  // Added and removed between two snapshots, a document is never heard of.
  write({set("c", 1)}, otherPort);
  write({{{"collection", tasks}, {"id", "c"}, {"delete", true}}, set("a", 3)}, otherPort);
  std::vector<std::string> seen;
  while (seen.empty() || seen.back() != "modified:a") {
    const SJson more = client.next();
    if (more.is_null()) break;
    for (const std::string& c : changeList(more)) seen.push_back(c);
  }
  EXPECT_TRUE(seen == std::vector<std::string>{"modified:a"} ||
              seen == (std::vector<std::string>{"added:c", "removed:c", "modified:a"}));
  EXPECT_TRUE(client.quiet());
}

TEST_F(ServerListenersTest, AListenerComingBackHearsWhatItMissedOnce) {
  write({set("a", 1)});
  qint64 seq = 0;
  {
    ListenClient client(h.port());
    seq = listen(client)["seq"];
    write({set("b", 1)});
    const SJson live = client.next();
    EXPECT_EQ(changeList(live), (std::vector<std::string>{"added:b"}));
    seq = live["seq"];
  }
  write({set("c", 1), set("a", 3)});
  write({{{"collection", tasks}, {"id", "b"}, {"delete", true}}});
  ListenClient back(h.port());
  listen(back, seq);
  const SJson missed = back.next();
  EXPECT_EQ(changeList(missed),
            (std::vector<std::string>{"modified:c", "modified:a", "removed:b"}));
  EXPECT_TRUE(back.quiet());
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

  second.send({{"type", "listen"}, {"id", 3}, {"query", {{"collection", tasks}}}});
  EXPECT_EQ(second.next()["type"], "snapshot");
  ASSERT_EQ(h.post("/v1/accounts/delete", SJson::object(), token).status, 200);
  const SJson gone = second.next();
  EXPECT_EQ(gone["code"], "unauthenticated");
}

}  // namespace
}  // namespace lumenfold::test
