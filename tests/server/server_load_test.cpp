#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <optional>
#include <set>

#include "pg.h"
#include "server_harness.h"

namespace lumenfold::test {
namespace {

const int kClients = qEnvironmentVariableIntValue("LOAD_CLIENTS") ?: 50;
const int kChangesEach = qEnvironmentVariableIntValue("LOAD_CHANGES") ?: 1000;
constexpr int kBatch = 450;

// The server program itself, started on a database of the shared cluster.
class ServerProcess {
 public:
  ServerProcess(const QTemporaryDir& dir, const QString& name, const QByteArray& conninfo) {
    const QString config = dir.path() + "/" + name + ".json";
    QFile key(dir.path() + "/token.key");
    if (!key.exists() && key.open(QIODevice::WriteOnly)) key.write(QByteArray(48, 'z'));
    key.close();
    QFile file(config);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(SJson{{"address", "127.0.0.1"},
                                               {"port", 0},
                                               {"database", conninfo.toStdString()},
                                               {"tokenKeyFile", key.fileName().toStdString()},
                                               {"passwordOpsLimit", 1},
                                               {"passwordMemLimit", 8192}}
                                             .dump()));
    file.close();
    // What the server reports, a sanitizer's findings among it, shows with the test's output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(LUMENFOLD_SERVER_EXECUTABLE), {"--config", config});
    process_.waitForReadyRead(30'000);
    const QByteArray line = process_.readLine();
    port_ = quint16(line.mid(line.lastIndexOf(':') + 1).trimmed().toUInt());
  }
  ~ServerProcess() {
    process_.terminate();
    process_.waitForFinished(5000);
  }
  quint16 port() const { return port_; }
  bool running() const { return process_.state() == QProcess::Running; }

 private:
  QProcess process_;
  quint16 port_ = 0;
};

// One device of the account: pushes its changes in batches and listens to
// the collection, counting every change it hears.
// A dropped socket comes back after a growing pause and resumes after the
// last sequence number it heard, as the app's client does.
struct Device {
  std::unique_ptr<QNetworkAccessManager> network = std::make_unique<QNetworkAccessManager>();
  std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
  std::multiset<std::string> heard;
  std::vector<qint64> pushedAt;  // when each batch's commit returned, ms
  int pushed = 0;
  bool ready = false;
  std::optional<qint64> seq;
  int reconnectMs = 100;
  int reconnects = 0;
};

TEST(ServerLoadTest, FiftyDevicesPushAThousandChangesEachAndEveryoneHearsEveryChangeOnce) {
  PgCluster& cluster = PgCluster::shared();
  if (!cluster.ok()) GTEST_SKIP() << cluster.error().toStdString();
  cluster.createDatabase("load");
  QTemporaryDir dir;
  // Two server processes over one database: devices talk to either.
  ServerProcess first(dir, "a", cluster.conninfo("load"));
  ServerProcess second(dir, "b", cluster.conninfo("load"));
  ASSERT_NE(first.port(), 0);
  ASSERT_NE(second.port(), 0);

  QNetworkAccessManager setup;
  const auto call = [&](quint16 port, const char* path, const SJson& body, const QByteArray& token) {
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply* reply = setup.post(request, QByteArray::fromStdString(body.dump()));
    for (int waited = 0; !reply->isFinished() && waited < 30'000; waited += 10) QTest::qWait(10);
    return SJson::parse(reply->readAll().toStdString(), nullptr, false);
  };
  const SJson account = call(first.port(), "/v1/accounts/signUp",
                             {{"email", "load@example.org"}, {"password", "secret-1"}}, {});
  const QByteArray token = QByteArray::fromStdString(account["idToken"].get<std::string>());
  const std::string collection = "users/" + account["user"]["uid"].get<std::string>() + "/tasks";
  // Only a verified account syncs.
  call(first.port(), "/v1/accounts/sendVerification", SJson::object(), token);
  {
    server::PgConnection db(cluster.conninfo("load"));
    const QString mail = db.exec("SELECT body FROM mail_outbox ORDER BY id DESC LIMIT 1").text(0, 0);
    const QString code = mail.mid(mail.indexOf("code=") + 5).trimmed();
    call(first.port(), "/v1/accounts/applyCode", {{"code", code.toStdString()}}, {});
  }

  std::vector<Device> devices(kClients);
  QElapsedTimer clock;
  clock.start();
  std::vector<qint64> heardAt;  // ms at which the last device heard each batch
  for (int d = 0; d < kClients; ++d) {
    Device& device = devices[size_t(d)];
    const quint16 port = d % 2 ? second.port() : first.port();
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/v1/listen").arg(port));
    QObject::connect(device.socket.get(), &QWebSocket::textMessageReceived, [&device](const QString& text) {
      const SJson m = SJson::parse(text.toStdString());
      if (m["type"] == "ready") {
        device.ready = true;
        device.reconnectMs = 100;
      }
      if (m["type"] != "snapshot") return;
      device.seq = m["seq"].get<qint64>();
      for (const SJson& c : m["changes"]) device.heard.insert(c["id"].get<std::string>());
    });
    QObject::connect(device.socket.get(), &QWebSocket::connected, [&device, token, collection] {
      device.socket->sendTextMessage(QString::fromStdString(SJson{{"type", "auth"}, {"token", token.toStdString()}}.dump()));
      SJson listen{{"type", "listen"}, {"id", 1}, {"query", {{"collection", collection}}}};
      if (device.seq) listen["resumeAfterSeq"] = *device.seq;
      device.socket->sendTextMessage(QString::fromStdString(listen.dump()));
    });
    QObject::connect(device.socket.get(), &QWebSocket::disconnected, [&device, url] {
      ++device.reconnects;
      QTimer::singleShot(device.reconnectMs, device.socket.get(), [&device, url] { device.socket->open(url); });
      device.reconnectMs = std::min(device.reconnectMs * 2, 5000);
    });
    device.socket->open(url);
  }
  QTRY_VERIFY_WITH_TIMEOUT(std::all_of(devices.begin(), devices.end(), [](const Device& d) { return d.ready; }),
                           30'000);
  QTest::qWait(200);

  // Every device pushes its changes in batches, one batch in flight each.
  QElapsedTimer pushing;
  pushing.start();
  std::function<void(int)> pushNext = [&](int d) {
    Device& device = devices[size_t(d)];
    if (device.pushed >= kChangesEach) return;
    SJson writes = SJson::array();
    const int end = std::min(kChangesEach, device.pushed + kBatch);
    for (int i = device.pushed; i < end; ++i) {
      writes.push_back({{"collection", collection},
                        {"id", "d" + std::to_string(d) + "-" + std::to_string(i)},
                        {"data", {{"n", i}, {"serverUpdatedAt", {{"$serverTimestamp", true}}}}}});
    }
    device.pushed = end;
    const quint16 port = d % 2 ? second.port() : first.port();
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/documents/commit").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply* reply = device.network->post(request, QByteArray::fromStdString(SJson{{"writes", writes}}.dump()));
    QObject::connect(reply, &QNetworkReply::finished, [&, d, reply] {
      EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->readAll().toStdString();
      reply->deleteLater();
      devices[size_t(d)].pushedAt.push_back(pushing.elapsed());
      pushNext(d);
    });
  };
  for (int d = 0; d < kClients; ++d) pushNext(d);
  const size_t total = size_t(kClients) * kChangesEach;
  QTimer progress;
  QObject::connect(&progress, &QTimer::timeout, [&] {
    size_t pushed = 0, least = total;
    for (const Device& d : devices) {
      pushed += size_t(d.pushed);
      least = std::min(least, d.heard.size());
    }
    int reconnects = 0;
    for (const Device& d : devices) reconnects += d.reconnects;
    std::printf("progress: pushed %zu, least heard %zu, reconnects %d\n", pushed, least, reconnects);
  });
  progress.start(2000);
  QTRY_VERIFY_WITH_TIMEOUT(std::all_of(devices.begin(), devices.end(),
                                       [&](const Device& d) { return d.heard.size() >= total; }),
                           600'000);
  const qint64 serverMs = pushing.elapsed();
  qint64 lastPush = 0;
  for (const Device& d : devices) {
    if (!d.pushedAt.empty()) lastPush = std::max(lastPush, d.pushedAt.back());
  }
  // How long listeners still took to hear everything once the last push was in.
  const qint64 drainMs = serverMs - lastPush;
  progress.stop();
  EXPECT_TRUE(first.running() && second.running()) << "a server process ended under load";
  QTest::qWait(300);
  for (const Device& d : devices) {
    ASSERT_EQ(d.heard.size(), total);
    // Each change once: as many distinct ids as changes heard.
    EXPECT_EQ(std::set<std::string>(d.heard.begin(), d.heard.end()).size(), total);
  }

  // The same rows written straight into PostgreSQL, in the same batches.
  server::PgConnection raw(cluster.conninfo("load"));
  raw.exec("CREATE TABLE raw_docs (parent text, id text, data jsonb, PRIMARY KEY (parent, id))");
  QElapsedTimer plain;
  plain.start();
  for (int d = 0; d < kClients; ++d) {
    for (int start = 0; start < kChangesEach; start += kBatch) {
      server::inTransaction(raw, [&] {
        for (int i = start; i < std::min(kChangesEach, start + kBatch); ++i) {
          raw.exec("INSERT INTO raw_docs VALUES ($1, $2, $3::jsonb)",
                   {server::param(QString::fromStdString(collection)),
                    server::param(QStringLiteral("d%1-%2").arg(d).arg(i)),
                    server::param(QByteArray("{\"n\": ") + QByteArray::number(i) + "}")});
        }
      });
    }
  }
  const qint64 plainMs = std::max<qint64>(1, plain.elapsed());
  const int batches = kClients * ((kChangesEach + kBatch - 1) / kBatch);
  const double batchMs = double(plainMs) / batches;
  const double ratio = double(serverMs) / double(plainMs);
  const double latency = double(drainMs) / batchMs;
  std::printf("load: %zu changes through two servers to %d listeners in %lld ms (throughput ratio"
              " %.1f against raw inserts, %lld ms); last change heard by all %lld ms after its"
              " push (ratio %.1f against one raw batch, %.1f ms)\n",
              total, kClients, static_cast<long long>(serverMs), ratio,
              static_cast<long long>(plainMs), static_cast<long long>(drainMs), latency, batchMs);
  RecordProperty("throughput_ratio", std::to_string(ratio));
  RecordProperty("latency_ratio", std::to_string(latency));
  // Fifty listeners hear every change, against one plain writer hearing
  // nothing: a loose bar for a shared, noisy machine.
  EXPECT_LT(ratio, 25.0);
}

}  // namespace
}  // namespace lumenfold::test
