/*
 * Drives a running server over HTTP, WebSocket and raw TCP with malformed, oversized, slow or
 * unauthorised input, and checks that it refuses them with the expected code and then still serves
 * a well-behaved client. The server tests share the fixture's harness `h`, whose config and clock
 * some of them change while the server runs. The request guard's tests instead build a socket pair
 * in the process and step the guard's clock by hand, so a timeout of a minute takes no real time.
 * The last test feeds seeded random mutations of valid requests and frames to the server.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <random>

#include "pg.h"
#include "request_guard.h"
#include "server_harness.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

// Clients that send what no app would: the server answers them and goes on
// serving everyone else.
class ServerHostileTest : public ServerTest {
 protected:
  // The assertion in here returns from this helper alone, so a test that calls it carries on after
  // a failure and meets the consequences at its own next check.
  void authenticate(ListenClient& c) {
    c.send({{"type", "auth"}, {"token", token.toStdString()}});
    ASSERT_EQ(c.next()["type"], "ready");
  }
  // A fresh connection still authenticates and listens.
  void expectServing() {
    ListenClient c(h.port());
    authenticate(c);
    c.send({{"type", "listen"}, {"id", 1}, {"query", {{"collection", tasks}}}});
    EXPECT_EQ(c.next()["type"], "snapshot");
    EXPECT_EQ(h.post("/v1/documents/query", {{"collection", tasks}}, token).status, 200);
  }
};

TEST_F(ServerHostileTest, MalformedMessagesAreAnsweredAndTheServerGoesOn) {
  // Errors come in two kinds. When the message type or the listener id can't be used, the error
  // ends the connection. When the id is good and the query or resume point is bad, the error
  // carries that id and the connection stays open.
  struct Case {
    const char* text;
    bool signedIn;
    std::string code;
    bool closes;  // else answered on the listener
  };
  // Ids must be whole numbers that fit: 1.5 is refused, and so is 18446744073709551615, which is
  // 2^64 - 1 and twice what a signed 64-bit integer holds. A listen sent before signing in fails
  // as unauthenticated even though its query is empty too.
  const std::vector<Case> cases = {
      {"{\"type\":5}", false, "invalid-argument", true},
      {"{\"type\":\"auth\",\"token\":5}", false, "invalid-argument", true},
      {"{\"type\":\"auth\"}", false, "invalid-argument", true},
      {"{\"type\":\"auth\",\"token\":\"x.y\"}", false, "unauthenticated", true},
      {"[1,2]", false, "invalid-argument", true},
      {"not json", false, "invalid-argument", true},
      {"{\"type\":\"listen\",\"id\":1,\"query\":{}}", false, "unauthenticated", true},
      {"{\"type\":\"listen\",\"id\":\"x\",\"query\":{}}", true, "invalid-argument", true},
      {"{\"type\":\"unlisten\",\"id\":\"x\"}", true, "invalid-argument", true},
      {"{\"type\":\"unlisten\",\"id\":1.5}", true, "invalid-argument", true},
      {"{\"type\":\"listen\",\"id\":18446744073709551615,\"query\":{}}", true, "invalid-argument", true},
      {"{\"type\":\"listen\",\"id\":2,\"query\":5}", true, "invalid-argument", false},
      {"{\"type\":\"listen\",\"id\":2,\"query\":{\"collection\":[1]}}", true, "invalid-argument", false},
      {"{\"type\":\"listen\",\"id\":2,\"query\":{\"collection\":\"users\",\"limit\":\"9\"}}", true,
       "invalid-argument", false},
      {"{\"type\":\"listen\",\"id\":2,\"resumeAfterSeq\":\"x\",\"query\":{\"collection\":\"TASKS\"}}",
       true, "invalid-argument", false},
      {"{\"type\":\"shout\"}", true, "invalid-argument", true},
  };
  for (const Case& c : cases) {
    ListenClient client(h.port());
    if (c.signedIn) authenticate(client);
    // The table holds plain literals, while the collection path depends on the account made for
    // this test, so the word TASKS is swapped for it here.
    client.sendText(QString::fromUtf8(c.text).replace("TASKS", QString::fromStdString(tasks)));
    const SJson answer = client.next();
    EXPECT_EQ(answer.value("type", ""), "error") << c.text << ": " << answer.dump();
    EXPECT_EQ(answer.value("code", ""), c.code) << c.text;
    if (c.closes) {
      EXPECT_TRUE(client.closedByServer()) << c.text;
    } else {
      EXPECT_EQ(answer.value("id", 0), 2) << c.text;
      EXPECT_EQ(client.socket().state(), QAbstractSocket::ConnectedState) << c.text;
    }
  }
  expectServing();
}

// Maps nested `depth` deep, as text: building them as values would recurse.
std::string nestedMaps(int depth) {
  // The loop opens depth - 1 maps, the literal adds the innermost one, and the last line closes
  // the rest: depth 3 gives {"a":{"a":{}}}. A depth below 1 would ask for a negative number of
  // closing braces.
  std::string text;
  for (int i = 1; i < depth; ++i) text += "{\"a\":";
  text += "{}";
  text += std::string(size_t(depth - 1), '}');
  return text;
}

std::string nestedLists(int depth) {
  return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

TEST_F(ServerHostileTest, DeepJsonIsRefusedPastTheLimitOverHttpAndWebSocket) {
  // The limit counts the levels of the value itself, not of the body around it: a commit wraps the
  // data in three more levels and a query wraps its bound in one, yet both are accepted at exactly
  // the limit and refused one level past it.
  const int limit = h.config().maxJsonDepth;
  const auto commit = [&](int depth) {
    return h.postRaw("/v1/documents/commit",
                     QByteArray::fromStdString("{\"writes\":[{\"collection\":\"" + tasks +
                                               "\",\"id\":\"d\",\"data\":" + nestedMaps(depth) +
                                               "}]}"),
                     token);
  };
  const auto query = [&](int depth) {
    return h.postRaw("/v1/documents/query",
                     QByteArray::fromStdString("{\"collection\":\"" + tasks +
                                               "\",\"orderBy\":\"n\",\"greaterThan\":" +
                                               nestedLists(depth) + "}"),
                     token);
  };
  EXPECT_EQ(commit(limit).status, 200);
  EXPECT_EQ(query(limit).status, 200);
  for (const int depth : {limit + 1, 20'000, 70'000}) {
    EXPECT_EQ(commit(depth).code(), "invalid-argument") << depth;
    EXPECT_EQ(query(depth).code(), "invalid-argument") << depth;
  }

  const auto listen = [&](int depth) {
    return QString::fromStdString("{\"type\":\"listen\",\"id\":4,\"query\":{\"collection\":\"" +
                                  tasks + "\",\"orderBy\":\"n\",\"greaterThan\":" +
                                  nestedLists(depth) + "}}");
  };
  ListenClient client(h.port());
  authenticate(client);
  client.sendText(listen(limit));
  EXPECT_EQ(client.next()["type"], "snapshot");
  // One level too many is an error of this listener, reported under id 4, and the socket stays
  // usable for the next message. The frame nested 100,000 deep further down ends the connection
  // instead.
  client.sendText(listen(limit + 1));
  const SJson refused = client.next();
  EXPECT_EQ(refused["code"], "invalid-argument");
  EXPECT_EQ(refused["id"], 4);
  client.sendText(listen(100'000));
  EXPECT_EQ(client.next()["code"], "invalid-argument");
  EXPECT_TRUE(client.closedByServer());
  expectServing();
}

TEST_F(ServerHostileTest, ValuesTheDatabaseCannotKeepAreInvalidArguments) {
  const auto doc = [&](SJson data) {
    return SJson{{"writes", {{{"collection", tasks}, {"id", "d"}, {"data", std::move(data)}}}}};
  };
  // Taking the seconds as a JSON value lets one helper carry negative numbers as well as unsigned
  // ones past the signed 64-bit range.
  const auto at = [](SJson seconds) {
    return SJson{{"expireAt", {{"$timestamp", {{"seconds", std::move(seconds)}, {"nanoseconds", 0}}}}}};
  };
  struct Case {
    const char* what;
    const char* path;
    SJson body;
  };
  // Strings with a NUL are built with an explicit length, because constructing them from a bare
  // literal would stop at the NUL and send a harmless value. The timestamps miss the accepted
  // years on both sides: -100,000,000,000 seconds lies more than 3,100 years before 1970.
  const std::vector<Case> cases = {
      {"expiry past 9999", "/v1/documents/commit", doc(at(1'000'000'000'000'000))},
      {"expiry before year 1", "/v1/documents/commit", doc(at(-100'000'000'000))},
      {"expiry past int64", "/v1/documents/commit", doc(at(18'446'744'073'709'551'615ull))},
      {"NUL in a value", "/v1/documents/commit", doc({{"name", std::string("a\0b", 3)}})},
      {"NUL in a key", "/v1/documents/commit", doc({{std::string("a\0b", 3), 1}})},
      {"merge not a flag", "/v1/documents/commit",
       {{"writes", {{{"collection", tasks}, {"id", "d"}, {"data", SJson::object()}, {"merge", "yes"}}}}}},
      {"NUL in greaterThan", "/v1/documents/query",
       {{"collection", tasks}, {"orderBy", "n"}, {"greaterThan", std::string("\0", 1)}}},
      {"NUL in startAfter", "/v1/documents/query",
       {{"collection", tasks}, {"orderBy", "n"}, {"startAfter", {{"value", std::string("\0", 1)}, {"id", "a"}}}}},
  };
  for (const Case& c : cases) {
    const auto r = h.post(c.path, c.body, token);
    EXPECT_EQ(r.code(), "invalid-argument") << c.what << ": " << r.status << " " << r.body.dump();
  }
  // 253,402,300,799 is the last second of the year 9999 in UTC, so this is the upper edge that
  // must still be accepted; one second more would be the year 10000.
  EXPECT_EQ(h.post("/v1/documents/commit", doc(at(253'402'300'799)), token).status, 200);
  server::PgConnection db(h.conninfo());
  EXPECT_EQ(db.exec("SELECT count(*) FROM docs_users WHERE parent LIKE '%/tasks'").integer(0, 0), 1);
}

TEST_F(ServerHostileTest, OnlyTheExactSpellingOfATokenAuthenticates) {
  // The untouched token has to work first; otherwise the refusals below could come from a bad
  // token rather than from its spelling.
  ASSERT_EQ(h.post("/v1/accounts/lookup", SJson::object(), token).status, 200);
  // The variants add characters at the end and on either side of the dot. Lenient base64 decoders
  // skip characters such as '!' and '=', so a server that compared decoded bytes alone could take
  // several spellings for one token.
  const qsizetype dot = token.indexOf('.');
  for (const QByteArray& bad :
       {token + "!!", token + "=", token + "==", token + " x", token.left(dot) + "=." + token.mid(dot + 1),
        token.left(dot) + ".!" + token.mid(dot + 1)}) {
    EXPECT_EQ(h.post("/v1/accounts/lookup", SJson::object(), bad).code(), "unauthenticated") << bad.constData();
  }
  ListenClient client(h.port());
  client.send({{"type", "auth"}, {"token", (token + "!!").toStdString()}});
  EXPECT_EQ(client.next()["code"], "unauthenticated");
}

TEST_F(ServerHostileTest, RefusedTokensReachNoneOfAnnsDocuments) {
  const SJson write{{"writes", {{{"collection", tasks}, {"id", "a"}, {"data", {{"n", 1}}}}}}};
  ASSERT_EQ(h.post("/v1/documents/commit", write, token).status, 200);
  const SJson overwrite{{"writes", {{{"collection", tasks}, {"id", "a"}, {"data", {{"n", 2}}}}}}};
  const SJson removal{{"writes", {{{"collection", tasks}, {"id", "a"}, {"delete", true}}}}};
  // Joins id, data and the removed flag of the stored rows into one string, so that an overwrite
  // or a delete that got through would show as a difference from the string taken before the loop.
  const auto held = [this] {
    server::PgConnection db(h.conninfo());
    return db.exec("SELECT string_agg(id || data::text || removed::text, '|') FROM docs_users").text(0, 0);
  };
  const std::vector<ServerHarness::RefusedToken> refused = h.refusedTokens(ann);
  const QString before = held();
  for (const ServerHarness::RefusedToken& t : refused) {
    // A token may prove who its bearer is and still give no right to Ann's documents. That case
    // gets permission-denied, while a token that proves nothing gets unauthenticated.
    const std::string expected = t.authenticates ? "permission-denied" : "unauthenticated";
    for (const auto& [path, body] : std::vector<std::pair<const char*, SJson>>{
             {"/v1/documents/get", {{"collection", tasks}, {"id", "a"}}},
             {"/v1/documents/query", {{"collection", tasks}}},
             {"/v1/documents/commit", overwrite},
             {"/v1/documents/commit", removal}}) {
      EXPECT_EQ(h.post(path, body, t.token).code(), expected) << t.what << " on " << path;
    }
    ListenClient client(h.port());
    client.send({{"type", "auth"}, {"token", t.token.toStdString()}});
    // A token that authenticates gets "ready", and its refusal comes with the listen. The others
    // are refused in reply to "auth" itself, so the check below reads the answer to a different
    // message in the two cases.
    if (t.authenticates) {
      ASSERT_EQ(client.next()["type"], "ready");
      client.send({{"type", "listen"}, {"id", 1}, {"query", {{"collection", tasks}}}});
    }
    EXPECT_EQ(client.next()["code"], expected) << t.what << " listening";
    EXPECT_EQ(held(), before) << t.what;
  }
}

TEST_F(ServerHostileTest, AnUnverifiedAccountReachesNoDocumentsUntilVerified) {
  const SJson bea = h.signUp("bea@example.org", "secret-1", false);
  const QByteArray beaToken = QByteArray::fromStdString(bea["idToken"].get<std::string>());
  const std::string beaTasks = "users/" + bea["user"]["uid"].get<std::string>() + "/tasks";
  const SJson write{{"writes", {{{"collection", beaTasks}, {"id", "a"}, {"data", {{"n", 1}}}}}}};
  EXPECT_EQ(h.post("/v1/documents/commit", write, beaToken).code(), "permission-denied");
  EXPECT_EQ(h.post("/v1/documents/query", {{"collection", beaTasks}}, beaToken).code(), "permission-denied");
  EXPECT_EQ(h.post("/v1/documents/get", {{"collection", beaTasks}, {"id", "a"}}, beaToken).code(),
            "permission-denied");
  ListenClient client(h.port());
  client.send({{"type", "auth"}, {"token", beaToken.toStdString()}});
  ASSERT_EQ(client.next()["type"], "ready");
  client.send({{"type", "listen"}, {"id", 1}, {"query", {{"collection", beaTasks}}}});
  EXPECT_EQ(client.next()["code"], "permission-denied");
  // Account calls still work, and the mailed link opens the documents.
  EXPECT_EQ(h.post("/v1/accounts/sendVerification", SJson::object(), beaToken).status, 200);
  ASSERT_EQ(h.post("/v1/accounts/applyCode", {{"code", h.lastCode("bea@example.org").toStdString()}}).status, 200);
  // This is the same token that was refused above, with no new sign-in in between: access follows
  // the account's present state, not what held when the token was issued.
  EXPECT_EQ(h.post("/v1/documents/commit", write, beaToken).status, 200);
  server::PgConnection db(h.conninfo());
  EXPECT_EQ(db.exec("SELECT count(*) FROM docs_users").integer(0, 0), 1);
}

TEST_F(ServerHostileTest, IdleSocketsAreClosedAndOneAddressOpensOnlySoMany) {
  qint64 now = QDateTime::currentSecsSinceEpoch();
  // The server reads `now` through this reference, so adding to the variable moves its clock at
  // once and the test needn't wait for the timeout.
  h.server().setClock([&now] { return now; });
  ListenClient idle(h.port());
  ListenClient signedIn(h.port());
  authenticate(signedIn);
  now += h.config().authTimeoutSeconds - 1;
  // Twice: the first sweep after a jump of the clock gives idle sockets a round.
  h.server().sweepClients();
  h.server().sweepClients();
  EXPECT_TRUE(idle.quiet());
  // This second takes the idle socket from one short of the limit to exactly the limit, where it
  // must be closed. The signed-in socket is just as old and stays.
  now += 1;
  EXPECT_EQ(idle.next()["code"], "unauthenticated");
  EXPECT_TRUE(idle.closedByServer());
  EXPECT_EQ(signedIn.socket().state(), QAbstractSocket::ConnectedState);

  // The idle socket has given up its place by now, so the signed-in one and the two opened next
  // fill the cap of three, and the fourth is turned away.
  h.config().maxSocketsPerAddress = 3;
  std::vector<std::unique_ptr<ListenClient>> more;
  for (int i = 0; i < 2; ++i) more.push_back(std::make_unique<ListenClient>(h.port()));
  ListenClient refused(h.port());
  EXPECT_EQ(refused.next()["code"], "resource-exhausted");
  EXPECT_TRUE(refused.closedByServer());
  for (const auto& c : more) EXPECT_EQ(c->socket().state(), QAbstractSocket::ConnectedState);
  // A closed socket frees its place.
  more.pop_back();
  // The server learns of the closed socket some time after it goes, so an early try may still be
  // refused. The condition opens a new connection on each try until one is left in peace.
  EXPECT_TRUE(waitFor([&] {
    ListenClient again(h.port());
    return again.quiet();
  }));
}

// Sockets the server turns away as they arrive, beyond the cap of one
// address, leave no complaint of Qt's in the log.
TEST_F(ServerHostileTest, SocketsTurnedAwayOnArrivalLeaveTheLogQuiet) {
  // Qt takes a plain function pointer as its message handler, so the lambda can't capture a local
  // and the list has to be static. A static outlives one run of the test, hence the clear.
  static QStringList logged;
  logged.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
  h.config().maxSocketsPerAddress = 2;
  std::vector<std::unique_ptr<ListenClient>> held;
  for (int i = 0; i < 2; ++i) held.push_back(std::make_unique<ListenClient>(h.port()));
  for (int i = 0; i < 5; ++i) {
    ListenClient refused(h.port());
    EXPECT_EQ(refused.next()["code"], "resource-exhausted") << i;
    EXPECT_TRUE(refused.closedByServer()) << i;
  }
  // Closing the held sockets and waiting for a free place happen while the handler is still
  // installed, so messages caused by the teardown are caught too.
  held.clear();
  EXPECT_TRUE(waitFor([&] {
    ListenClient again(h.port());
    return again.quiet();
  }));
  // The old handler goes back before the final check. The checks since its installation are
  // non-fatal ones, which don't return early and so can't skip this line.
  qInstallMessageHandler(previous);
  EXPECT_EQ(logged, QStringList()) << logged.join('\n').toStdString();
}

// Reads a line such as "VmRSS:   2048 kB": the label's six characters are cut off, the first word
// is the count, and 2048 * 1024 gives 2,097,152 bytes. Without /proc it returns 0, and a
// difference of two calls is then 0 as well.
qint64 residentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  }
  return 0;
}

// A raw HTTP connection, for requests no HTTP client would send.
class RawHttp {
 public:
  explicit RawHttp(quint16 port) {
    socket_.connectToHost(QHostAddress::LocalHost, port);
    socket_.waitForConnected(5000);
  }
  QTcpSocket& socket() { return socket_; }
  // What the server answers, up to its closing the connection.
  QByteArray answer() {
    // Collects bytes until the socket is unconnected, then reads once more for what came in with
    // the close. If the server doesn't close in time, the text so far is returned and the caller's
    // check of the status line has to catch it.
    QByteArray text;
    waitFor([&] {
      text += socket_.readAll();
      return socket_.state() == QAbstractSocket::UnconnectedState;
    });
    return text + socket_.readAll();
  }

 private:
  QTcpSocket socket_;
};

TEST_F(ServerHostileTest, OversizeAndSlowRequestsAreRefusedBeforeTheyAreRead) {
  constexpr qint64 kHundredMegabytes = 100'000'000;
  h.config().maxRequestBytes = 1 << 20;
  // The head stops without the blank line that ends HTTP headers, so each block below can add its
  // own Content-Length or Transfer-Encoding before ending it.
  const QByteArray head = "POST /v1/documents/commit HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Content-Type: application/json\r\nAuthorization: Bearer " + token + "\r\n";
  {
    // Refused by its length, before a byte of the body.
    RawHttp http(h.port());
    http.socket().write(head + "Content-Length: " + QByteArray::number(kHundredMegabytes) + "\r\n\r\n");
    const QByteArray answer = http.answer();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.left(200).constData();
    EXPECT_TRUE(answer.contains("invalid-argument"));
  }
  {
    // A chunked body is cut off at the limit, and the server's memory stays flat.
    const qint64 before = residentBytes();
    RawHttp http(h.port());
    http.socket().write(head + "Transfer-Encoding: chunked\r\n\r\n");
    // Chunk sizes are written in hexadecimal: 100000 announces 0x100000 bytes, 1,048,576 in
    // decimal, which is the whole request limit in a single chunk.
    const QByteArray chunk = "100000\r\n" + QByteArray(0x100000, 'x') + "\r\n";
    qint64 sent = 0;
    waitFor([&] {
      if (http.socket().state() != QAbstractSocket::ConnectedState) return true;
      // A new chunk is queued when less than one is still unsent. This keeps `sent` close to what
      // the connection really took, and keeps the test's own buffer small, which matters because
      // the memory measured is that of this process.
      if (http.socket().bytesToWrite() < chunk.size()) sent += http.socket().write(chunk);
      return sent >= kHundredMegabytes;
    }, 60'000);
    // The bound is 25,000,000 bytes, well above the limit of about one million, since socket
    // buffers on both ends can swallow data before the refusal is noticed.
    EXPECT_LT(sent, kHundredMegabytes / 4);
    EXPECT_LT(residentBytes() - before, 40 << 20);
  }
  {
    // A WebSocket frame past the limit, before "auth", ends the connection.
    h.config().maxMessageBytes = 64 << 10;
    ListenClient client(h.port());
    // The frame holds 1,048,576 characters, sixteen times the message limit of 65,536 bytes set
    // above.
    client.sendText(QString(1 << 20, QChar('x')));
    EXPECT_TRUE(client.closedByServer());
    EXPECT_EQ(client.socket().closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
  }
  expectServing();
}

// Only a bodiless GET of the listen path becomes a WebSocket: any other
// request that asks for an upgrade is bounded like every request.
TEST_F(ServerHostileTest, AnUpgradeHeaderLeavesNoOtherRequestUnguarded) {
  h.config().maxRequestBytes = 1 << 20;
  const QByteArray upgrade = "Host: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                             "Authorization: Bearer " + token + "\r\nContent-Length: 100000000\r\n\r\n";
  // The requests fail to be an upgrade in different ways: wrong path and method, wrong method on
  // the listen path, the right path and method but with a body announced, and a wrong path with
  // the right method. The announced 100,000,000 bytes then meet the ordinary limit and give 413.
  for (const QByteArray& line : {QByteArray("POST /v1/documents/commit HTTP/1.1\r\n"),
                                 QByteArray("POST /v1/listen HTTP/1.1\r\n"),
                                 QByteArray("GET /v1/listen HTTP/1.1\r\n"),
                                 QByteArray("GET /v1/documents/get HTTP/1.1\r\n")}) {
    RawHttp http(h.port());
    http.socket().write(line + upgrade);
    const QByteArray answer = http.answer();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << line.constData() << answer.left(200).constData();
  }
  expectServing();
}

// One guarded connection on a stepped clock, read as the HTTP server reads:
// a partial request stays in an open transaction until it is whole.
class GuardedConnection {
 public:
  static constexpr qint64 kLimit = 60'000;  // never reached on the wall clock

  GuardedConnection() {
    config_.requestTimeoutMs = int(kLimit);
    listener_.listen(QHostAddress::LocalHost);
    client_.connectToHost(QHostAddress::LocalHost, listener_.serverPort());
    waitFor([&] { return listener_.hasPendingConnections(); });
    served_ = listener_.nextPendingConnection();
    // The guard gets its time from `now_`, so it sees a minute pass when a test says so. The
    // timeout is set in the config before this call.
    server::guardRequests(served_, config_, [this] { return now_; });
    QObject::connect(served_, &QIODevice::readyRead, served_, [this] {
      // Inside a transaction the bytes read stay in the socket's buffer while the read position
      // moves on, so `read_` receives each byte once. A trailing '}' counts as a whole request
      // here; a send meant to leave the request unfinished must not end with one.
      if (!served_->isTransactionStarted()) served_->startTransaction();
      read_ += served_->readAll();
      if (read_.endsWith('}')) served_->commitTransaction();
    });
  }
  // Sends at the clock's `at` and waits until the server side has read it.
  void send(qint64 at, const QByteArray& bytes) {
    // The clock moves before the write, so the guard sees these bytes arrive at `at`. The wait
    // compares running totals, which is why `sent_` adds up over several sends.
    now_ = at;
    client_.write(bytes);
    sent_ += bytes.size();
    waitFor([&] { return read_.size() == sent_; });
  }
  ::testing::AssertionResult fire(qint64 at, qint64 armedFor) {
    // Runs the guard's timer by its object name, with the interval the test expects it to be armed
    // for. The result is a failure when the guard has let go of the connection, which the upgrade
    // test relies on.
    now_ = at;
    return fireTimer(*served_, QStringLiteral("requestTimeout"), std::chrono::milliseconds(armedFor));
  }
  // What the client got back; a refusal closes the connection.
  QByteArray answer() {
    QByteArray text;
    waitFor([&] {
      text += client_.readAll();
      return client_.state() == QAbstractSocket::UnconnectedState;
    });
    return text + client_.readAll();
  }
  bool cutOff() { return answer().startsWith("HTTP/1.1 408"); }
  // Nothing answered and nothing closed: a refusal writes at once.
  bool open() const {
    return served_->state() == QAbstractSocket::ConnectedState && served_->bytesToWrite() == 0;
  }

 private:
  // Declared ahead of the listener, so it is destroyed after it, and after the served socket,
  // which is the listener's child.
  server::ServerConfig config_;
  QTcpServer listener_;
  QTcpSocket client_;
  QTcpSocket* served_ = nullptr;
  qint64 now_ = 0;
  QByteArray read_;
  qint64 sent_ = 0;
};

// Announces 400 bytes of body and brings one, so the request stays unfinished until a test sends
// more.
const QByteArray kTrickleHead = "POST /v1/documents/commit HTTP/1.1\r\nContent-Length: 400\r\n\r\n{";

TEST(RequestGuardTest, AnUploadLivesWhileBytesComeAndIsCutOffOnceTheyStop) {
  constexpr qint64 L = GuardedConnection::kLimit;
  {
    // Bytes within the limit re-arm for what is left of it; then silence.
    GuardedConnection c;
    c.send(0, kTrickleHead);
    // With the limit at 60,000, these bytes arrive at 50,000. The timer at 60,000 finds 10,000 of
    // silence and re-arms for the remaining 50,000; at 110,000 the silence has lasted the full
    // 60,000 and the connection is cut off.
    c.send(L - 10'000, "\"writes\":");
    ASSERT_TRUE(c.fire(L, L));
    EXPECT_TRUE(c.open());
    ASSERT_TRUE(c.fire(2 * L - 10'000, L - 10'000)) << "re-armed for the rest of the idle limit";
    EXPECT_TRUE(c.cutOff());
  }
  {
    // Steady progress still ends at four limits in all.
    GuardedConnection c;
    c.send(0, kTrickleHead);
    qint64 at = 0;
    qint64 armedFor = L;
    // Bytes come 1,000 before each firing, so the timer re-arms for 59,000 and fires at 60,000,
    // 119,000, 178,000 and 237,000, all below the total of 240,000. The next firing, at 296,000,
    // is past it and ends the request although its last bytes are 1,000 old.
    while (at + armedFor < 4 * L) {
      c.send(at + armedFor - 1'000, "[");
      at += armedFor;
      ASSERT_TRUE(c.fire(at, armedFor)) << at;
      ASSERT_TRUE(c.open()) << at;
      armedFor = L - 1'000;
    }
    c.send(at + armedFor - 1'000, "[");
    ASSERT_TRUE(c.fire(at + armedFor, armedFor));
    EXPECT_TRUE(c.cutOff());
  }
  {
    // A connection that never sends a byte.
    GuardedConnection silent;
    // The limit runs from the moment the guard takes the connection, not from the first byte.
    ASSERT_TRUE(silent.fire(L, L));
    EXPECT_TRUE(silent.cutOff());
  }
}

TEST(RequestGuardTest, OnlyARealUpgradeOfTheListenPathLeavesTheGuard) {
  constexpr qint64 L = GuardedConnection::kLimit;
  const QByteArray upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
  struct Case {
    QByteArray head;
    bool guarded;
  };
  // What gets away from the guard is a GET whose path is exactly /v1/listen, with or without a
  // query string, and which announces no body. The path /v1/listenx shows that a matching prefix
  // isn't enough.
  const std::vector<Case> cases = {
      {"POST /v1/documents/commit HTTP/1.1\r\n" + upgrade + "Content-Length: 400\r\n\r\n{", true},
      {"POST /v1/listen HTTP/1.1\r\n" + upgrade + "Content-Length: 400\r\n\r\n{", true},
      {"GET /v1/listen HTTP/1.1\r\n" + upgrade + "Content-Length: 400\r\n\r\n{", true},
      {"GET /v1/listen HTTP/1.1\r\n" + upgrade + "Transfer-Encoding: chunked\r\n\r\n1\r\n{", true},
      {"GET /v1/listenx HTTP/1.1\r\n" + upgrade + "\r\n", true},
      {"GET /v1/documents/get HTTP/1.1\r\n" + upgrade + "\r\n", true},
      {"GET /v1/listen HTTP/1.1\r\n" + upgrade + "\r\n", false},
      {"GET /v1/listen?x=1 HTTP/1.1\r\n" + upgrade + "\r\n", false},
  };
  for (const Case& c : cases) {
    GuardedConnection connection;
    connection.send(0, c.head);
    if (c.guarded) {
      ASSERT_TRUE(connection.fire(L, L)) << c.head.constData();
      EXPECT_TRUE(connection.cutOff()) << c.head.constData();
    } else {
      // The timer can't be fired because the guard no longer keeps one for this socket, so a
      // listener may stay silent beyond the request limit.
      EXPECT_FALSE(connection.fire(L, L)) << c.head.constData();
      EXPECT_TRUE(connection.open()) << c.head.constData();
    }
  }
}

// A timer that fires long after its time means the server stood still:
// bytes may wait unread, so the request gets a moment before it is judged.
TEST(RequestGuardTest, TimeTheServerStoodStillIsNotTheClients) {
  constexpr qint64 L = GuardedConnection::kLimit;
  GuardedConnection c;
  c.send(0, kTrickleHead);
  // Armed for 60,000 but fired at 180,000, the timer is 120,000 late. It re-arms for 1,000 instead
  // of cutting off. Bytes at 180,500 are then 500 old when it fires at 181,000, which leaves
  // 59,500 and puts the next firing at 240,500.
  ASSERT_TRUE(c.fire(3 * L, L));
  EXPECT_TRUE(c.open());
  c.send(3 * L + 500, "\"writes\":");
  ASSERT_TRUE(c.fire(3 * L + 1'000, 1'000)) << "a second's grace";
  EXPECT_TRUE(c.open()) << "judged by its bytes after the grace";
  c.send(3 * L + 2'000, "[]}");
  // Whole, the request is the HTTP server's, however long it took.
  ASSERT_TRUE(c.fire(4 * L + 500, L - 500));
  EXPECT_TRUE(c.open());
}

TEST_F(ServerHostileTest, ClientsGoneBeforeTheirAnswerAreLeftAlone) {
  // Wrong passwords are answered late, and every password check ends on
  // another thread: the connection may be gone by then.
  for (const char* password : {"secret-1", "wrong-1"}) {
    for (int i = 0; i < 3; ++i) {
      RawHttp http(h.port());
      const QByteArray body = QByteArray(R"({"email":"ann@example.org","password":")") + password + "\"}";
      http.socket().write("POST /v1/accounts/signIn HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                          "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
      // Pushes the request out first, since abort() throws away whatever is still in the socket's
      // write buffer and the server would then see no request.
      http.socket().waitForBytesWritten(1000);
      // Zero, one or two turns of the event loop pass before the abort, so the connection
      // disappears at different stages of the sign-in.
      for (int turn = 0; turn < i; ++turn) QCoreApplication::processEvents();
      http.socket().abort();
    }
  }
  // Answered after those, as late as they are.
  EXPECT_EQ(h.post("/v1/accounts/signIn", {{"email", "ann@example.org"}, {"password", "wrong-1"}}).code(),
            "invalid-credential");
  expectServing();
}

// Malformed variants of requests the app sends, from one seed.
class Mutator {
 public:
  explicit Mutator(unsigned seed) : rng_(seed) {}
  // Gives 0 to n - 1; n must be above zero, so callers add 1 where a length could be 0. A plain
  // remainder is used because the standard fixes the generator's numbers but not those of its
  // distributions.
  int below(int n) { return int(rng_() % unsigned(n)); }
  std::string mutate(const SJson& valid) {
    // Of the five draws, 3 and 4 both land in the default branch, so a swapped value is twice as
    // likely as each other kind of damage.
    switch (below(5)) {
      case 0: {  // noise
        std::string noise(size_t(below(200)), ' ');
        for (char& c : noise) c = char(below(256));
        return noise;
      }
      case 1: {  // cut short
        const std::string text = valid.dump();
        // The cut may fall at the full length, which leaves the request valid. The caller
        // therefore can't demand an error for every mutation.
        return text.substr(0, size_t(below(int(text.size()) + 1)));
      }
      case 2: {  // characters of JSON's own put in anywhere
        static const std::string marks = "{}[]\",:\\0-9e.aZ\x01\xff";
        std::string text = valid.dump();
        for (int i = below(4) + 1; i > 0; --i) {
          text.insert(size_t(below(int(text.size()) + 1)), 1, marks[size_t(below(int(marks.size())))]);
        }
        return text;
      }
      default: {  // one value of the wrong kind or shape
        // The pointers lead into `copy` and hold because nothing is added or removed before the
        // single replacement. The list includes the root, so the whole message may turn into null
        // or a number.
        SJson copy = valid;
        std::vector<SJson*> values;
        collect(copy, values);
        *values[size_t(below(int(values.size())))] = oddValue();
        return copy.dump();
      }
    }
  }

 private:
  static void collect(SJson& value, std::vector<SJson*>& out) {
    out.push_back(&value);
    if (value.is_structured()) {
      for (SJson& child : value) collect(child, out);
    }
  }
  SJson oddValue() {
    switch (below(11)) {
      case 0: return nullptr;
      case 1: return true;
      case 2: return -1;
      // Several of these have the right shape but can't be stored or converted: 2^64 - 1 exceeds a
      // signed 64-bit integer, 1e20 seconds does too, and the server timestamp marker comes with a
      // key that doesn't belong beside it.
      case 3: return 18'446'744'073'709'551'615ull;
      case 4: return 1e308;
      case 5: return std::string("\0x", 2);
      case 6: return std::string(size_t(below(5000)), 'x');
      case 7: return SJson::array({1, "a", nullptr});
      case 8: return SJson{{"$timestamp", {{"seconds", 1e20}, {"nanoseconds", -1}}}};
      case 9: return SJson{{"$serverTimestamp", true}, {"x", 1}};
      default: return SJson::object();
    }
  }
  std::mt19937 rng_;
};

TEST_F(ServerHostileTest, ThousandsOfRandomMalformedRequestsAreAnsweredAndServingGoesOn) {
  Mutator m(81);
  const SJson write{{"collection", tasks}, {"id", "a"}, {"data", {{"n", 1}, {"at", {{"$serverTimestamp", true}}}}}, {"merge", true}};
  const SJson query{{"collection", tasks}, {"orderBy", "n"}, {"greaterThan", 0}, {"startAfter", {{"value", 1}, {"id", "a"}}}, {"limit", 5}};
  const std::vector<std::pair<QString, SJson>> requests = {
      {"/v1/documents/commit", {{"writes", {write, {{"collection", tasks}, {"id", "b"}, {"delete", true}}}}}},
      {"/v1/documents/query", query},
      {"/v1/documents/get", {{"collection", tasks}, {"id", "a"}}},
      {"/v1/accounts/signIn", {{"email", "ann@example.org"}, {"password", "secret-1"}}},
      {"/v1/accounts/signUp", {{"email", "new@example.org"}, {"password", "secret-1"}}},
      {"/v1/accounts/refresh", {{"sessionToken", ann["sessionToken"]}}},
      {"/v1/accounts/resetPassword", {{"code", "abc"}, {"password", "secret-9"}}},
      {"/v1/accounts/updateProfile", {{"displayName", "Ann"}}},
  };
  for (int i = 0; i < 1500; ++i) {
    const auto& [path, valid] = requests[size_t(m.below(int(requests.size())))];
    const auto r = h.postRaw(path, QByteArray::fromStdString(m.mutate(valid)), token);
    ASSERT_GT(r.status, 0) << i << " " << path.toStdString();
    // Success and refusal both pass, since some mutations remain valid. What must not happen is a
    // server error or, checked just above, a missing status.
    ASSERT_LT(r.status, 500) << i << " " << path.toStdString() << ": " << r.body.dump();
  }

  const std::vector<SJson> messages = {
      {{"type", "auth"}, {"token", token.toStdString()}},
      {{"type", "listen"}, {"id", 3}, {"query", query}, {"resumeAfterSeq", 0}},
      {{"type", "unlisten"}, {"id", 3}},
  };
  // Most malformed frames end their connection: many connections take
  // them side by side, half of them signed in first.
  constexpr int kRounds = 50;
  constexpr int kSockets = 30;
  int answered = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<ListenClient>> clients;
    for (int i = 0; i < kSockets; ++i) clients.push_back(std::make_unique<ListenClient>(h.port(), false));
    // Stops at the first client that fails the test. Conditions that count along with `i` must
    // therefore set it back to 0 at the start of every evaluation, or the index would no longer
    // match the client.
    const auto all = [&](const std::function<bool(ListenClient&)>& test) {
      return std::all_of(clients.begin(), clients.end(), [&](const auto& c) { return test(*c); });
    };
    ASSERT_TRUE(waitFor([&] {
      return all([](ListenClient& c) { return c.socket().state() == QAbstractSocket::ConnectedState; });
    }));
    // How many messages must have arrived before the malformed frame goes out: the "ready" of
    // those that signed in, none for the rest. Waiting for them keeps a late "ready" from being
    // taken for the answer to the frame.
    std::vector<size_t> expected;
    for (auto& c : clients) {
      const bool signIn = m.below(2);
      if (signIn) c->send({{"type", "auth"}, {"token", token.toStdString()}});
      expected.push_back(signIn ? 1 : 0);
    }
    size_t i = 0;
    ASSERT_TRUE(waitFor([&] {
      i = 0;
      return all([&](ListenClient& c) { return c.pending() >= expected[i++]; });
    }));
    std::vector<size_t> heard;
    std::vector<int> pongs;
    for (auto& c : clients) {
      heard.push_back(c->pending());
      pongs.push_back(c->pongs());
      c->sendText(QString::fromStdString(m.mutate(messages[size_t(m.below(int(messages.size())))])));
      // Its answer comes after any answer to the frame.
      c->socket().ping();
    }
    // Each frame is answered, or ends the connection, or (a well-formed
    // unlisten) needs no answer.
    const auto answeredFrame = [&](ListenClient& c) {
      // Looks up the count under the shared `i`, so the caller must have `i` at this client's
      // index before the call and may advance it only afterwards.
      return c.pending() > heard[i] || c.socket().state() != QAbstractSocket::ConnectedState;
    };
    ASSERT_TRUE(waitFor([&] {
      i = 0;
      return all([&](ListenClient& c) {
        // The pong covers frames that need no answer: the ping was sent after the frame, so once
        // the pong is back without an answer, none is coming.
        const bool done = answeredFrame(c) || c.pongs() > pongs[i];
        ++i;
        return done;
      });
    }));
    for (i = 0; i < clients.size(); ++i) answered += answeredFrame(*clients[i]) ? 1 : 0;
  }
  // At least 1,351 of the 1,500 frames must have drawn an answer or a close. Without this, a
  // server that ignored bad frames and merely returned pongs would pass.
  EXPECT_GT(answered, kRounds * kSockets * 9 / 10);
  expectServing();
}

}  // namespace
}  // namespace lumenfold::test
