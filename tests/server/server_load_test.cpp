#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <atomic>
#include <optional>
#include <set>

#include "pg.h"
#include "platform/cloud/network_cloud.h"
#include "platform/secrets/memory_secret_store.h"
#include "server_harness.h"
#include "server_process.h"
#include "state/sync/sync_fixture.h"

namespace lumenfold::test {
namespace {

const int kClients = qEnvironmentVariableIntValue("LOAD_CLIENTS") ?: 50;
const int kChangesEach = qEnvironmentVariableIntValue("LOAD_CHANGES") ?: 1000;
constexpr int kBatch = 450;
// The servers run instrumented under the sanitizers while PostgreSQL, the
// reference, does not: a bar against raw inserts allows for it.
#ifdef __SANITIZE_ADDRESS__
constexpr double kInstrumented = 3.0;
#else
constexpr double kInstrumented = 1.0;
#endif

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

  const LoadAccount account = verifiedAccount(first.port(), cluster.conninfo("load"), "load@example.org");
  const QByteArray token = account.token;
  const std::string collection = "users/" + account.uid + "/tasks";

  std::vector<Device> devices(kClients);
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::all_of(devices.begin(), devices.end(), [](const Device& d) { return d.ready; }); }, 30'000));
  // Every listener has its first snapshot.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::all_of(devices.begin(), devices.end(), [](const Device& d) { return d.seq.has_value(); }); }, 30'000));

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
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::all_of(devices.begin(), devices.end(), [&](const Device& d) { return d.heard.size() >= total; }); }, 600'000));
  const qint64 serverMs = pushing.elapsed();
  qint64 lastPush = 0;
  for (const Device& d : devices) {
    if (!d.pushedAt.empty()) lastPush = std::max(lastPush, d.pushedAt.back());
  }
  // How long listeners still took to hear everything once the last push was in.
  const qint64 drainMs = serverMs - lastPush;
  progress.stop();
  EXPECT_TRUE(first.running() && second.running()) << "a server process ended under load";
  // One change more: whatever a listener would still hear twice comes before it.
  const SJson last{{"collection", collection}, {"id", "last"}, {"data", {{"n", 0}}}};
  EXPECT_FALSE(callServer(first.port(), "/v1/documents/commit", {{"writes", {last}}}, token).contains("error"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::all_of(devices.begin(), devices.end(), [&](const Device& d) { return d.heard.count("last") > 0; }); }, 60'000));
  for (Device& d : devices) {
    d.heard.erase("last");
    ASSERT_EQ(d.heard.size(), total);
    // Each change once: as many distinct ids as changes heard.
    EXPECT_EQ(std::set<std::string>(d.heard.begin(), d.heard.end()).size(), total);
  }

  // The same rows written straight into PostgreSQL, in the same batches.
  std::vector<RawRow> rows;
  for (int d = 0; d < kClients; ++d) {
    for (int i = 0; i < kChangesEach; ++i) {
      rows.push_back({QString::fromStdString(collection), QStringLiteral("d%1-%2").arg(d).arg(i),
                      QByteArray("{\"n\": ") + QByteArray::number(i) + "}"});
    }
  }
  const qint64 plainMs = std::max<qint64>(1, rawInsertMs(cluster.conninfo("load"), rows, kBatch));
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
  EXPECT_LT(ratio, 25.0 * kInstrumented);
}

// Ten users' clients each commit one write at a time, as an app saves an
// edit: requests of different users run side by side in one process.
TEST(ServerLoadTest, TenUsersCommitSingleWritesAgainstRawInserts) {
  PgCluster& cluster = PgCluster::shared();
  if (!cluster.ok()) GTEST_SKIP() << cluster.error().toStdString();
  const int users = 10;
  const int writesEach = qEnvironmentVariableIntValue("LOAD_SINGLE_WRITES") ?: 200;
  cluster.createDatabase("singles");
  QTemporaryDir dir;
  ServerProcess server(dir, "singles", cluster.conninfo("singles"));
  ASSERT_NE(server.port(), 0);
  std::vector<LoadAccount> accounts;
  for (int u = 0; u < users; ++u) {
    accounts.push_back(verifiedAccount(server.port(), cluster.conninfo("singles"),
                                       "single" + std::to_string(u) + "@example.org"));
  }

  // Each client on a thread of its own, as devices are: one event loop for
  // all would time the clients rather than the server.
  std::atomic<int> answered = 0;
  std::atomic<int> failed = 0;
  const auto client = [&](int u) {
    QNetworkAccessManager network;
    QEventLoop loop;
    int n = 0;
    std::function<void()> writeNext = [&] {
      if (n == writesEach) {
        loop.quit();
        return;
      }
      const SJson write{{"collection", "users/" + accounts[size_t(u)].uid + "/tasks"},
                        {"id", "t" + std::to_string(n++)},
                        {"data", {{"n", n}, {"serverUpdatedAt", {{"$serverTimestamp", true}}}}}};
      QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/documents/commit").arg(server.port())));
      request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
      request.setRawHeader("Authorization", "Bearer " + accounts[size_t(u)].token);
      QNetworkReply* reply = network.post(request, QByteArray::fromStdString(SJson{{"writes", {write}}}.dump()));
      QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
        if (reply->error() != QNetworkReply::NoError) ++failed;
        ++answered;
        reply->deleteLater();
        writeNext();
      });
    };
    writeNext();
    loop.exec();
  };
  std::vector<std::unique_ptr<QThread>> clients;
  for (int u = 0; u < users; ++u) clients.emplace_back(QThread::create(client, u));
  QElapsedTimer writing;
  writing.start();
  for (auto& c : clients) c->start();
  for (auto& c : clients) c->wait();
  const qint64 serverMs = std::max<qint64>(1, writing.elapsed());
  ASSERT_EQ(answered, users * writesEach);
  EXPECT_EQ(failed, 0);
  server::PgConnection db(cluster.conninfo("singles"));
  EXPECT_EQ(db.exec("SELECT count(*) FROM docs_users WHERE parent LIKE '%/tasks'").integer(0, 0),
            users * writesEach);

  std::vector<RawRow> rows;
  for (int u = 0; u < users; ++u) {
    for (int n = 0; n < writesEach; ++n) {
      rows.push_back({QString::fromStdString("users/" + accounts[size_t(u)].uid + "/tasks"),
                      QStringLiteral("t%1").arg(n), QByteArray("{\"n\": ") + QByteArray::number(n) + "}"});
    }
  }
  const qint64 plainMs = std::max<qint64>(1, rawInsertMs(cluster.conninfo("singles"), rows, 1));
  const double perSecond = 1000.0 * users * writesEach / double(serverMs);
  const double ratio = double(serverMs) / double(plainMs);
  std::printf("single writes: %d users commit %d writes one at a time in %lld ms, %.0f commits/s"
              " (ratio %.1f against %lld ms of single raw inserts)\n",
              users, users * writesEach, static_cast<long long>(serverMs), perSecond, ratio,
              static_cast<long long>(plainMs));
  RecordProperty("commits_per_second", std::to_string(perSecond));
  RecordProperty("single_write_ratio", std::to_string(ratio));
}

// An app's first push of many tasks, through its own sync engine and
// network client, against the same documents inserted straight into the
// database in the same runs.
TEST(ServerLoadTest, AnAppsFirstPushOfManyTasksAgainstRawInserts) {
  PgCluster& cluster = PgCluster::shared();
  if (!cluster.ok()) GTEST_SKIP() << cluster.error().toStdString();
  const int tasks = qEnvironmentVariableIntValue("LOAD_TASKS") ?: 50'000;
  cluster.createDatabase("push");
  QTemporaryDir dir;
  ServerProcess server(dir, "push", cluster.conninfo("push"));
  ASSERT_NE(server.port(), 0);
  const QByteArray conninfo = cluster.conninfo("push");

  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  MemorySecretStore secrets;
  CloudClients clients;
  auto cloud = std::make_shared<NetworkCloud>(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port())), &secrets);
  clients.backend = cloud;
  clients.auth = std::make_unique<NetworkAuthClient>(*cloud);
  clients.documents = std::make_unique<NetworkDocumentStore>(*cloud);
  SyncDevice device(std::move(clients), timers);
  const QString uid = device.signIn(QStringLiteral("pusher@example.org"), [&](const QString&) {
    const QString code = lastMailCode(conninfo, "pusher@example.org");
    if (!code.isEmpty()) callServer(server.port(), "/v1/accounts/applyCode", {{"code", code.toStdString()}});
  });
  // Straight into the store, unsynced: making them one by one as a user
  // does is not what is measured here.
  for (int i = 0; i < tasks; ++i) {
    Task::Args args;
    args.sync.ownerId = uid;
    args.sync.dirty = true;
    device.make.task(QStringLiteral("task-%1").arg(i), std::move(args));
  }
  ASSERT_EQ(device.app.unsyncedCount(), tasks);
  QElapsedTimer pushing;
  pushing.start();
  device.syncNow();
  const qint64 pushMs = std::max<qint64>(1, pushing.elapsed());
  EXPECT_EQ(device.app.unsyncedCount(), 0);

  // The very documents the server keeps, as raw rows in batches of the same size.
  std::vector<RawRow> rows;
  {
    server::PgConnection db(conninfo);
    const server::PgResult r = db.exec("SELECT parent, id, data::text FROM docs_users WHERE parent = $1",
                                       {server::param("users/" + uid + "/tasks")});
    for (int i = 0; i < r.rows(); ++i) rows.push_back({r.text(i, 0), r.text(i, 1), r.bytes(i, 2)});
  }
  ASSERT_EQ(rows.size(), size_t(tasks));
  QByteArray table;
  const qint64 plainMs =
      std::max<qint64>(1, rawInsertMs(conninfo, rows, CloudFirestoreGateway::kBatchSize, &table));
  const double ratio = double(pushMs) / double(plainMs);
  std::printf("first push: %d tasks in %lld ms (ratio %.1f against %lld ms of raw inserts)\n", tasks,
              static_cast<long long>(pushMs), ratio, static_cast<long long>(plainMs));
  RecordProperty("first_push_ratio", std::to_string(ratio));
  // Within 3 on a quiet machine; a loose bar for a shared one and the sanitizer's.
  EXPECT_LT(ratio, 25.0);

  // Then one edited task among them: the app's whole sync of it against
  // the same document upserted straight into the raw table, in turns.
  server::PgConnection raw(conninfo);
  const QByteArray upsert = "INSERT INTO " + table +
                            " VALUES ($1, $2, $3::jsonb) ON CONFLICT (parent, id)"
                            " DO UPDATE SET data = excluded.data";
  const QString edited = QStringLiteral("task-%1").arg(tasks / 2);
  // The first push comes back to the pull as changes of its own, a page a
  // cycle; edits are pushed once the pull has caught up.
  renameTask(device, clock, edited, QStringLiteral("Edited"));
  QElapsedTimer catchingUp;
  catchingUp.start();
  int cycles = 0;
  for (; device.task(edited)->dirty && cycles < tasks / 100; ++cycles) device.syncNow();
  ASSERT_FALSE(device.task(edited)->dirty);
  std::printf("catch-up: %d cycles in %lld ms\n", cycles, static_cast<long long>(catchingUp.elapsed()));
  std::vector<double> syncMs, upsertMs, ratios;
  for (int round = 0; round < 15; ++round) {
    renameTask(device, clock, edited, QStringLiteral("Edited %1").arg(round));
    QElapsedTimer one;
    one.start();
    device.syncNow();
    syncMs.push_back(one.nsecsElapsed() / 1e6);
    ASSERT_EQ(device.app.unsyncedCount(), 0);
    const QByteArray data = QByteArray::fromStdString(device.task(edited)->toJson().dump());
    one.restart();
    raw.exec(upsert.constData(), {server::param(rows.front().parent), server::param(edited),
                                  server::param(data)});
    upsertMs.push_back(one.nsecsElapsed() / 1e6);
    ratios.push_back(syncMs.back() / upsertMs.back());
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double oneRatio = median(ratios);
  std::printf("one change among %d: %.2f ms (ratio %.1f against %.2f ms of one raw upsert)\n", tasks,
              median(syncMs), oneRatio, median(upsertMs));
  RecordProperty("one_change_ratio", std::to_string(oneRatio));
}

}  // namespace
}  // namespace lumenfold::test
