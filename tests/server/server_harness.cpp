/*
 * Runs a SyncServer inside the test process, on a new database of the shared PostgreSQL cluster,
 * and speaks to it as clients would. The HTTP helpers block by running an event loop until the
 * answer or a time limit comes, and hand back status and parsed body; a request that got no answer
 * has status 0. Account helpers sign up through the public routes and read the mailed code
 * straight from the outbox table. ServerTest joins these into a fixture with a verified account,
 * and ListenClient queues what a WebSocket connection hears.
 */
#include "server_harness.h"

#include <sodium.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "pg.h"
#include "tokens.h"

namespace lumenfold::test {

// If the cluster cannot run, server_ stays null and ok() is false. The fixture then skips the test
// instead of failing it.
ServerHarness::ServerHarness() {
  PgCluster& cluster = PgCluster::shared();
  if (!cluster.ok()) {
    error_ = cluster.error();
    return;
  }
  // Counts over the whole process, so every harness gets a database name of its own (t1, t2 and so
  // on) and tests do not see each other's rows.
  static int databases = 0;
  const QString name = QStringLiteral("t%1").arg(++databases);
  cluster.createDatabase(name);
  if (sodium_init() < 0) return;
  config_.database = cluster.conninfo(name);
  config_.tokenKey = QByteArray(32, 'k') + "test";
  // Port 0 lets the system choose a free one. start() answers the port it got, and url() and the
  // clients use that.
  config_.port = 0;
  config_.passwordOpsLimit = 1;
  config_.passwordMemLimit = 8192;
  config_.failedSignInDelayMs = 150;
  config_.socketSweepMs = 50;
  config_.publicUrl = QStringLiteral("http://127.0.0.1");
  server_ = std::make_unique<server::SyncServer>(config_);
  port_ = server_->start();
}

ServerHarness::~ServerHarness() = default;

// Does not make a database, so what the server before it stored is still there. Call stopServer()
// first: otherwise the old server lives until the new one has been constructed.
void ServerHarness::startServer(quint16 port) {
  config_.port = port;
  server_ = std::make_unique<server::SyncServer>(config_);
  port_ = server_->start();
}

// Port 0 stands for this harness's own server; any other value leads to another server on this
// machine.
QUrl ServerHarness::url(const QString& path, quint16 port) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port ? port : port_).arg(path));
}

ServerHarness::Reply ServerHarness::postVia(quint16 port, const QString& path, const SJson& body,
                                            const QByteArray& token) {
  return postRaw(path, QByteArray::fromStdString(body.dump()), token, port);
}

ServerHarness::Reply ServerHarness::post(const QString& path, const SJson& body,
                                         const QByteArray& token) {
  return postRaw(path, QByteArray::fromStdString(body.dump()), token);
}

// All the posts except postFrom and the form page end here. The body goes out byte for byte, so a
// test can send text that is not JSON.
ServerHarness::Reply ServerHarness::postRaw(const QString& path, const QByteArray& body,
                                            const QByteArray& token, quint16 port) {
  QNetworkRequest request(url(path, port));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token);
  QElapsedTimer clock;
  clock.start();
  QNetworkReply* reply = network_.post(request, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // The loop is the timer's context, so the timer dies with it and cannot touch a reply that is
  // already deleted. abort() makes the reply emit finished, which ends the loop in that case too.
  QTimer::singleShot(20'000, &loop, [reply] { reply->abort(); });
  loop.exec();
  Reply r;
  r.elapsedMs = clock.elapsed();
  r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // With exceptions off, a body that is not JSON gives a discarded value instead of throwing, and
  // code() then answers an empty string.
  r.body = SJson::parse(reply->readAll().toStdString(), nullptr, false);
  reply->deleteLater();
  return r;
}

// Written on a plain socket because QNetworkAccessManager offers no way to choose the address a
// request comes from. If binding or connecting fails, the reply keeps status 0.
ServerHarness::Reply ServerHarness::postFrom(const QString& from, const QString& path,
                                             const SJson& body, const QByteArray& token) {
  const QByteArray content = QByteArray::fromStdString(body.dump());
  QByteArray request = "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                       "Content-Type: application/json\r\nConnection: close\r\n";
  if (!token.isEmpty()) request += "Authorization: Bearer " + token + "\r\n";
  request += "Content-Length: " + QByteArray::number(content.size()) + "\r\n\r\n" + content;
  QTcpSocket socket;
  Reply r;
  if (!socket.bind(QHostAddress(from))) return r;
  socket.connectToHost(QHostAddress::LocalHost, port_);
  if (!socket.waitForConnected(5000)) return r;
  socket.write(request);
  QByteArray answer;
  qsizetype split = -1;
  // Done when the whole body is there or the connection has ended. If the blank line starts at
  // byte 100, the body starts at 104, and a length of 20 is complete at 124 bytes.
  waitFor([&] {
    answer += socket.readAll();
    split = answer.indexOf("\r\n\r\n");
    if (split < 0) return socket.state() == QAbstractSocket::UnconnectedState;
    static const QRegularExpression length(QStringLiteral("(?i)content-length: *(\\d+)"));
    const auto m = length.match(QString::fromLatin1(answer.left(split)));
    return (m.hasMatch() && answer.size() - split - 4 >= m.captured(1).toLongLong()) ||
           socket.state() == QAbstractSocket::UnconnectedState;
  }, 20'000);
  // "HTTP/1.1 " is nine characters long, so the status code is the three after it. An empty answer
  // gives 0.
  r.status = answer.mid(9, 3).toInt();
  r.body = SJson::parse(split < 0 ? std::string() : answer.mid(split + 4).toStdString(), nullptr, false);
  return r;
}

ServerHarness::Page ServerHarness::page(const QString& pathAndQuery, const QByteArray& form) {
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery)));
  QNetworkReply* reply = nullptr;
  // Null and empty differ here: without a form the page is fetched, while an empty but non-null
  // form is still posted.
  if (form.isNull()) {
    reply = network_.get(request);
  } else {
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    reply = network_.post(request, form);
  }
  waitFor([reply] { return reply->isFinished(); }, 20'000);
  Page p{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
  reply->deleteLater();
  return p;
}

// The newest mail has the highest id. The result is empty when the address has had no mail or the
// mail holds no code.
QString ServerHarness::lastCode(const QString& email) {
  server::PgConnection db(config_.database);
  const server::PgResult r = db.exec(
      "SELECT body FROM mail_outbox WHERE recipient = $1 ORDER BY id DESC LIMIT 1",
      {server::param(email)});
  if (r.rows() == 0) return {};
  static const QRegularExpression code(QStringLiteral("code=([A-Za-z0-9_-]+)"));
  return code.match(r.text(0, 0)).captured(1);
}

// On failure this returns the error body, which has no user or token, so callers that read those
// need a sign-up that works.
SJson ServerHarness::signUp(const QString& email, const QString& password, bool verified) {
  Reply r = post("/v1/accounts/signUp",
                 {{"email", email.toStdString()}, {"password", password.toStdString()}});
  if (r.status != 200) return r.body;
  if (verified) {
    const QByteArray token = QByteArray::fromStdString(r.body["idToken"].get<std::string>());
    post("/v1/accounts/sendVerification", SJson::object(), token);
    post("/v1/accounts/applyCode", {{"code", lastCode(email).toStdString()}});
    // The body was answered before the address was verified, so the flag is set here by hand. The
    // ID token in it is still the one from sign-up.
    r.body["user"]["emailVerified"] = true;
  }
  return r.body;
}

// The expired and revoked tokens are signed with the server's own key, so nothing but the expiry
// or the generation can be what is wrong with them.
std::vector<ServerHarness::RefusedToken> ServerHarness::refusedTokens(const SJson& account) {
  const QByteArray token = QByteArray::fromStdString(account["idToken"].get<std::string>());
  const QString uid = QString::fromStdString(account["user"]["uid"].get<std::string>());
  qint64 epoch = 0;
  {
    server::PgConnection db(config_.database);
    epoch = db.exec("SELECT token_epoch FROM accounts WHERE uid = $1", {server::param(uid)}).integer(0, 0);
  }
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const auto signedAs = [&](qint64 generation, qint64 expiresAt) {
    return server::signToken({uid, generation, expiresAt, QStringLiteral("id")}, config().tokenKey);
  };
  // Signed up on the first call and kept, so later calls on this harness use the same stranger.
  if (strangerToken_.isEmpty()) {
    strangerToken_ = QByteArray::fromStdString(
        signUp(QStringLiteral("stranger-%1@example.org").arg(port_))["idToken"].get<std::string>());
  }
  return {{"absent", QByteArray()},
          {"malformed", "not-a-token"},
          {"junk behind a good token", token + "!!"},
          {"expired", signedAs(epoch, now - 1)},
          {"revoked", signedAs(epoch - 1, now + 3600)},
          {"another account's", strangerToken_, true}};
}

// Events are handled between the checks, so sockets and timers of this thread go on working.
// `done` may run many times and has to allow for that.
bool waitFor(const std::function<bool()>& done, int ms) { return QTest::qWaitFor(done, ms); }

// A skip in SetUp also keeps the test's body from running, so tests may use ann, token and tasks
// without checking the server.
void ServerTest::SetUp() {
  if (!h.ok()) GTEST_SKIP() << h.error().toStdString();
  ann = h.signUp("ann@example.org");
  token = QByteArray::fromStdString(ann["idToken"].get<std::string>());
  tasks = "users/" + ann["user"]["uid"].get<std::string>() + "/tasks";
}

ListenClient::ListenClient(quint16 port, bool waitConnected) {
  QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
    messages_.push_back(SJson::parse(text.toStdString(), nullptr, false));
  });
  QObject::connect(&socket_, &QWebSocket::pong, [this] { ++pongs_; });
  // Made before open(), so that the signal cannot be missed. The state is checked first because
  // wait() looks only for a signal still to come.
  QSignalSpy connected(&socket_, &QWebSocket::connected);
  socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/listen").arg(port)));
  if (waitConnected && socket_.state() != QAbstractSocket::ConnectedState) connected.wait(5000);
}

// Messages come out in the order they arrived, and each is handed out once.
SJson ListenClient::next() {
  waitFor([this] { return !messages_.empty(); });
  if (messages_.empty()) return nullptr;
  SJson m = messages_.front();
  messages_.pop_front();
  return m;
}

// One connection keeps its order, so anything sent before the pong has arrived by the time the
// pong is counted. Messages still waiting from earlier make this false too, so take them with
// next() first. A connection that closes before answering is not quiet either.
bool ListenClient::quiet() {
  const int before = pongs_;
  socket_.ping();
  waitFor([&] { return pongs_ > before || socket_.state() != QAbstractSocket::ConnectedState; });
  return pongs_ > before && messages_.empty();
}

bool ListenClient::closedByServer() {
  return waitFor([this] { return socket_.state() == QAbstractSocket::UnconnectedState; });
}

}  // namespace lumenfold::test
