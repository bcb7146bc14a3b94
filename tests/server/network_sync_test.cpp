/*
 * Tests the client's network layer against a running server, from whole devices down to single
 * calls and listeners. The fixture signs two devices in to one account, so that an edit on one can
 * reach the other by way of the server alone. The listener tests write through the harness and
 * compare the ids heard with an exact list, which shows a missed change and a repeated one alike.
 * A proxy that can go silent stands in for a dead route, and tests about token age give the server
 * and the client one clock variable to move.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "pg.h"
#include "platform/cloud/network_cloud.h"
#include "platform/secrets/memory_secret_store.h"
#include "server_harness.h"
#include "state/sync/sync_fixture.h"

namespace lumenfold::test {
namespace {

// Two application models, each with its own connection, signed in to one
// account of the sync server.
struct NetworkSyncTest : ::testing::Test {
  // Both devices read this clock, so which of two edits is the later one is settled by the test
  // and not by the machine's speed.
  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  std::unique_ptr<ServerHarness> server = std::make_unique<ServerHarness>();
  MemorySecretStore secrets;
  std::unique_ptr<SyncDevice> a;
  std::unique_ptr<SyncDevice> b;

  void SetUp() override {
    if (!server->ok()) GTEST_SKIP() << server->error().toStdString();
    // Each device gets a cloud of its own from clientsOf(), so the two do not share a connection.
    a = std::make_unique<SyncDevice>(clientsOf(), timers);
    b = std::make_unique<SyncDevice>(clientsOf(), timers);
    const auto confirm = [this](const QString&) {
      const QString code = server->lastCode(QStringLiteral("ada@example.com"));
      if (!code.isEmpty()) server->post("/v1/accounts/applyCode", {{"code", code.toStdString()}});
    };
    const QString uid = a->signIn(QStringLiteral("ada@example.com"), confirm);
    // Both sign-ins have to end in the same account, or the devices would sync with different
    // collections.
    EXPECT_EQ(b->signIn(QStringLiteral("ada@example.com"), confirm), uid);
  }
  CloudClients clientsOf() {
    CloudClients clients;
    auto cloud = std::make_shared<NetworkCloud>(server->url(QString()), &secrets);
    // The auth and document clients are built from a reference to the cloud. The shared pointer
    // travels in the same struct, so the cloud is kept alive along with them.
    clients.backend = cloud;
    clients.auth = std::make_unique<NetworkAuthClient>(*cloud);
    clients.documents = std::make_unique<NetworkDocumentStore>(*cloud);
    return clients;
  }
  void later() { clock.advance(std::chrono::seconds(5)); }
  // Hands the clock on to renameTask. Of two renames in a row the second counts as the later, as
  // the conflict below shows without a call to later().
  void rename(SyncDevice& device, const QString& id, const QString& name) {
    renameTask(device, clock, id, name);
  }
  static QStringList names(SyncDevice& device) { return liveTaskNames(device); }
  // Counts task rows of all accounts whatever their data says, so tombstones would be included.
  qint64 serverDocuments() {
    server::PgConnection db(server->conninfo());
    return db.exec("SELECT count(*) FROM docs_users WHERE parent LIKE '%/tasks'").integer(0, 0);
  }
};

TEST_F(NetworkSyncTest, EditsDeletionsAndAConflictSyncBothWaysOverTheNetwork) {
  const auto task = a->app.addTask(QStringLiteral("Water the plants"));
  a->syncNow();
  b->syncNow();
  ASSERT_TRUE(b->task(task->id));
  EXPECT_EQ(b->task(task->id)->name, QStringLiteral("Water the plants"));

  rename(*b, task->id, QStringLiteral("Water the ferns"));
  b->syncNow();
  a->syncNow();
  EXPECT_EQ(a->task(task->id)->name, QStringLiteral("Water the ferns"));

  // Both edit offline; A's is later and wins on both.
  const auto other = b->app.addTask(QStringLiteral("Only on B"));
  rename(*b, task->id, QStringLiteral("Water (B)"));
  rename(*a, task->id, QStringLiteral("Water (A)"));
  // B pushes its older name first, then A's sync puts the newer one over it and brings in B's
  // extra task. B needs the second sync to learn that its name lost.
  b->syncNow();
  a->syncNow();
  b->syncNow();
  const QStringList expected = {QStringLiteral("Only on B"), QStringLiteral("Water (A)")};
  EXPECT_EQ(names(*a), expected);
  EXPECT_EQ(names(*b), expected);

  later();
  a->app.deleteTask(other->id);
  a->syncNow();
  b->syncNow();
  // The record stays on B marked as deleted instead of vanishing, which is why it can still be
  // looked up.
  ASSERT_TRUE(b->task(other->id));
  EXPECT_TRUE(b->task(other->id)->deleted);
  for (SyncDevice* device : {a.get(), b.get()}) EXPECT_EQ(device->app.unsyncedCount(), 0);
}

TEST_F(NetworkSyncTest, AServerKilledMidPushLosesAndDuplicatesNothing) {
  // The numbers are padded to four digits, so 7 gives `Task 0007`. Every name is different, which
  // lets the last check find duplicates by name.
  for (int i = 0; i < 1000; ++i) a->app.addTask(QStringLiteral("Task %1").arg(i, 4, 10, QChar('0')));
  const quint16 port = server->port();
  int commits = 0;
  // The server goes down after the first batch of the push is in.
  a->scripted.beforeCommit = [&](const std::vector<DocumentWrite>&) {
    if (++commits == 2) server->stopServer();
  };
  // An exception and a quiet return are both accepted here. The status and the counts below decide
  // whether the failure was handled.
  try {
    a->syncNow();  // the failed push ends the cycle; the engine backs off
  } catch (const std::exception&) {
  }
  EXPECT_EQ(a->sync->status(), FirestoreSyncStatus::Offline);
  EXPECT_EQ(serverDocuments(), 450);
  EXPECT_GT(a->app.unsyncedCount(), 0);

  a->scripted.beforeCommit = {};
  // The same port again, because the devices keep the address they were built with.
  server->startServer(port);
  a->syncNow();
  a->syncNow();
  EXPECT_EQ(a->app.unsyncedCount(), 0);
  EXPECT_EQ(serverDocuments(), 1000);
  for (int i = 0; i < 3; ++i) b->syncNow();
  EXPECT_EQ(b->app.taskStore().live().size(), 1000u);
  // removeDuplicates() returns how many entries it took out, so 0 means all names differ. Together
  // with the count of 1000 this rules out both a lost task and a doubled one.
  EXPECT_EQ(names(*b).removeDuplicates(), 0);
}

}  // namespace
}  // namespace lumenfold::test

namespace lumenfold::test {
namespace {

TEST(NetworkCloudTest, OnlyHttpsOrLoopbackAddressesAreUsed) {
  struct Case {
    const char* address;
    bool accepted;
  };
  for (const Case& c : {Case{"https://sync.example.org", true}, Case{"http://127.0.0.1:8787", true},
                        Case{"http://localhost:8787", true}, Case{"http://[::1]:8787", true},
                        Case{"http://sync.example.org", false}, Case{"http://10.0.0.2:8787", false},
                        Case{"ftp://127.0.0.1", false}, Case{"", false}}) {
    // Stays true unless the constructor throws a CloudError. An exception of another type is not
    // caught and fails the test.
    bool accepted = true;
    try {
      NetworkCloud cloud{QUrl(QString::fromLatin1(c.address)), nullptr};
    } catch (const CloudError& e) {
      accepted = false;
      EXPECT_EQ(e.code(), QStringLiteral("invalid-argument"));
    }
    EXPECT_EQ(accepted, c.accepted) << c.address;
  }
}

// A server that takes calls and never answers: a call under way when its
// cloud goes ends as cancelled, not at its deadline long after.
TEST(NetworkCloudTest, ACallUnderWayEndsAsCancelledWhenItsCloudGoes) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  auto cloud = std::make_unique<NetworkCloud>(
      QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())), nullptr);
  // The call starts at once and its task is kept without being awaited, so it is under way while
  // the test goes on.
  QCoro::Task<Json> calling = cloud->call(QStringLiteral("/v1/documents/get"), Json::object(), false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, 5000));
  // Gives the client a turn, so that a call ending too early would show in the next check.
  QCoreApplication::processEvents();
  ASSERT_FALSE(calling.isReady());
  // The task outlives the cloud that started it, so its result has to arrive after the cloud is
  // gone.
  cloud.reset();
  // Far inside the call's own deadline.
  ASSERT_TRUE(QTest::qWaitFor([&] { return calling.isReady(); }, 5000));
  try {
    complete(std::move(calling));
    ADD_FAILURE() << "no answer came";
  } catch (const CloudError& e) {
    EXPECT_EQ(e.code(), QStringLiteral("cancelled"));
  }
}

TEST(NetworkCloudTest, AListenerComesBackAfterTheServerRestartsAndHearsEachChangeOnce) {
  ServerHarness server;
  if (!server.ok()) GTEST_SKIP() << server.error().toStdString();
  const SJson ann = server.signUp("ann@example.org");
  const QByteArray token = QByteArray::fromStdString(ann["idToken"].get<std::string>());
  const std::string tasks = "users/" + ann["user"]["uid"].get<std::string>() + "/tasks";
  // Writes with the harness's own token and not through `store`, so `heard` fills from the
  // listener alone.
  const auto write = [&](const std::string& id) {
    // The query orders by `at`, so each document needs that field. Times given by the server
    // follow the order of writing, which lets the test expect a, b, c in that order.
    const SJson stamp{{"$serverTimestamp", true}};
    return server.post("/v1/documents/commit",
                       {{"writes", {{{"collection", tasks}, {"id", id}, {"data", {{"at", stamp}}}}}}},
                       token)
        .status;
  };

  MemorySecretStore secrets;
  NetworkCloud cloud(server.url(QString()), &secrets);
  NetworkAuthClient auth(cloud);
  complete(auth.signInWithEmail(QStringLiteral("ann@example.org"), QStringLiteral("secret-1")));
  NetworkDocumentStore store(cloud);
  QStringList heard;
  int snapshots = 0;
  DocumentQuery query;
  query.collection = QString::fromStdString(tasks);
  query.orderBy = QStringLiteral("at");
  const auto registration = store.listen(
      query,
      [&](const QuerySnapshot& s) {
        ++snapshots;
        for (const DocumentChange& c : s.changes) heard << c.document.id;
      },
      [](const CloudError& e) { ADD_FAILURE() << e.code().toStdString(); });
  (void)QTest::qWaitFor([&] { return snapshots == 1; }, 5000);
  // The first snapshot, of an empty collection, shows that the listener is in place before
  // anything is written. Asserting again after the wait makes a timeout report the actual value.
  ASSERT_EQ(snapshots, 1);
  ASSERT_EQ(write("a"), 200);
  (void)QTest::qWaitFor([&] { return heard == QStringList{QStringLiteral("a")}; }, 5000);
  ASSERT_EQ(heard, QStringList{QStringLiteral("a")});

  // Read while the server still runs. The cloud goes on trying the address it was given, so the
  // server has to return on this port.
  const quint16 port = server.port();
  server.stopServer();
  server.startServer(port);
  // Written before the listener is back: it hears them on its return.
  ASSERT_EQ(write("b"), 200);
  ASSERT_EQ(write("c"), 200);
  (void)QTest::qWaitFor([&] { return heard == (QStringList{"a", "b", "c"}); }, 10'000);
  // Comparing the full list also shows that `a` was not delivered a second time on reconnecting.
  ASSERT_EQ(heard, (QStringList{"a", "b", "c"}));
  ASSERT_EQ(write("d"), 200);
  (void)QTest::qWaitFor([&] { return heard == (QStringList{"a", "b", "c", "d"}); }, 5000);
  ASSERT_EQ(heard, (QStringList{"a", "b", "c", "d"}));
  // Anything heard twice would come before a last change.
  ASSERT_EQ(write("e"), 200);
  (void)QTest::qWaitFor([&] { return heard.size() == 5; }, 5000);
  ASSERT_EQ(heard.size(), 5);
  EXPECT_EQ(heard, (QStringList{"a", "b", "c", "d", "e"}));

  // The server out of reach: calls fail as unavailable, not as anything worse.
  server.stopServer();
  try {
    complete(store.getDocument(QString::fromStdString(tasks), QStringLiteral("a")));
    ADD_FAILURE() << "no server, no document";
  } catch (const CloudError& e) {
    EXPECT_EQ(e.code(), QStringLiteral("unavailable"));
  }
}

// Passes connections through to the server until told to go silent: then
// the connections it holds stay open and carry nothing, as a dead route
// does; new ones pass again.
class SilencingProxy {
 public:
  explicit SilencingProxy(quint16 target) : target_(target) {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* in = server_.nextPendingConnection()) {
        // A child of the incoming socket, so when that one is deleted after its disconnect, the
        // connection to the server goes with it.
        auto* out = new QTcpSocket(in);
        // One flag per connection, shared by its handlers and the list. silenceAll() reaches the
        // connections that exist at that moment, while one opened later starts with a fresh false
        // and passes.
        auto silent = std::make_shared<bool>(false);
        silencers_.push_back(silent);
        const auto pass = [silent](QTcpSocket* from, QTcpSocket* to) {
          // Reads the bytes even when silent and then drops them, so the sender finds an open
          // connection that still takes its data.
          const QByteArray bytes = from->readAll();
          if (!*silent) to->write(bytes);
        };
        QObject::connect(in, &QTcpSocket::readyRead, [=, this] {
          // peek leaves the bytes in the socket for pass() to read. They are lower-cased because
          // HTTP header names may be written in any case.
          if (in->peek(4096).toLower().contains("upgrade: websocket")) ++upgrades;
          pass(in, out);
        });
        QObject::connect(out, &QTcpSocket::readyRead, [=] { pass(out, in); });
        // Sends on what the client had sent before the connection to the server was up and that is
        // still unread.
        QObject::connect(out, &QTcpSocket::connected, [=] { pass(in, out); });
        QObject::connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
        out->connectToHost(QHostAddress::LocalHost, target_);
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }
  // WebSocket connections opened through it so far.
  int upgrades = 0;
  void silenceAll() {
    for (const auto& s : silencers_) *s = true;
  }

 private:
  QTcpServer server_;
  quint16 target_;
  std::vector<std::shared_ptr<bool>> silencers_;
};

// An app signed in to the server at `url` as ann, listening to one
// collection and keeping the ids it hears.
struct ListeningApp {
  ListeningApp(const QUrl& url, const std::string& collection, int heartbeatMs = NetworkCloud::kHeartbeatMs)
      : cloud(url, &secrets) {
    // Set before listen(), so the listening connection is opened with this interval.
    cloud.setHeartbeatMs(heartbeatMs);
    complete(auth.signInWithEmail(QStringLiteral("ann@example.org"), QStringLiteral("secret-1")));
    listen(collection);
  }
  // A second call replaces the earlier registration but keeps adding to the same `heard` and
  // `snapshots`, so the counts run on across sign-ins.
  void listen(const std::string& collection) {
    DocumentQuery query;
    query.collection = QString::fromStdString(collection);
    registration = store.listen(
        query,
        [this](const QuerySnapshot& s) {
          ++snapshots;
          for (const DocumentChange& c : s.changes) heard << c.document.id;
        },
        [](const CloudError& e) { ADD_FAILURE() << e.code().toStdString(); });
  }

  // The order of these members matters. The cloud points to the secrets, and auth and store refer
  // to the cloud. The registration comes last and so is destroyed first, before the lists its
  // handler writes to.
  MemorySecretStore secrets;
  NetworkCloud cloud;
  NetworkAuthClient auth{cloud};
  NetworkDocumentStore store{cloud};
  QStringList heard;
  int snapshots = 0;
  std::unique_ptr<ListenerRegistration> registration;
};

TEST(NetworkCloudTest, AListenerOnASilentConnectionReconnectsAndHearsWhatItMissedOnce) {
  ServerHarness server;
  if (!server.ok()) GTEST_SKIP() << server.error().toStdString();
  const SJson ann = server.signUp("ann@example.org");
  const QByteArray token = QByteArray::fromStdString(ann["idToken"].get<std::string>());
  const std::string tasks = "users/" + ann["user"]["uid"].get<std::string>() + "/tasks";
  const auto write = [&](const std::string& id) {
    // Posted through the harness and not through the proxy, so writes still reach the server while
    // the app's connection is silent.
    return server.post("/v1/documents/commit",
                       {{"writes", {{{"collection", tasks}, {"id", id}, {"data", {{"n", 1}}}}}}}, token)
        .status;
  };
  SilencingProxy proxy(server.port());
  // Loose enough that a loaded machine still readies a socket within one beat.
  ListeningApp app(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port())), tasks, 1000);
  QStringList& heard = app.heard;
  (void)QTest::qWaitFor([&] { return app.snapshots == 1; }, 5000);
  ASSERT_EQ(app.snapshots, 1) << "upgrades " << proxy.upgrades;
  ASSERT_EQ(write("a"), 200);
  (void)QTest::qWaitFor([&] { return heard == QStringList{QStringLiteral("a")}; }, 5000);
  ASSERT_EQ(heard, QStringList{QStringLiteral("a")});

  // The socket stays open and reports no error, so nothing but the missing heartbeat answers, due
  // every 1000 ms here, can tell the app that the route is dead. Its new connection passes the
  // proxy again.
  proxy.silenceAll();
  ASSERT_EQ(write("b"), 200);
  ASSERT_EQ(write("c"), 200);
  (void)QTest::qWaitFor([&] { return heard == (QStringList{"a", "b", "c"}); }, 10'000);
  ASSERT_EQ(heard, (QStringList{"a", "b", "c"}));
  ASSERT_EQ(write("d"), 200);
  (void)QTest::qWaitFor([&] { return heard == (QStringList{"a", "b", "c", "d"}); }, 5000);
  ASSERT_EQ(heard, (QStringList{"a", "b", "c", "d"}));
  // Anything heard twice would come before a last change.
  ASSERT_EQ(write("e"), 200);
  (void)QTest::qWaitFor([&] { return heard.size() == 5; }, 5000);
  ASSERT_EQ(heard.size(), 5);
  EXPECT_EQ(heard, (QStringList{"a", "b", "c", "d", "e"}));
}

TEST(NetworkCloudTest, AnOpenListenSocketAuthenticatesAgainBeforeItsTokenRunsOut) {
  ServerHarness server;
  if (!server.ok()) GTEST_SKIP() << server.error().toStdString();
  qint64 now = QDateTime::currentSecsSinceEpoch();
  // The server and, further down, the cloud read the same variable, so moving `now` ages a token
  // equally for both. It starts at the real time, which suits the sign-in made before the cloud is
  // given this clock.
  server.server().setClock([&now] { return now; });
  const SJson ann = server.signUp("ann@example.org");
  const std::string tasks = "users/" + ann["user"]["uid"].get<std::string>() + "/tasks";
  SilencingProxy proxy(server.port());
  ListeningApp app(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port())), tasks);
  app.cloud.setClock([&now] { return now; });
  (void)QTest::qWaitFor([&] { return app.snapshots == 1; }, 5000);
  ASSERT_EQ(app.snapshots, 1);
  ASSERT_TRUE(app.cloud.socketRenewalPending());
  // Within the renewal margin, when the renewal's timer runs out.
  now += server.config().idTokenSeconds - 30;
  // Called directly, because moving `now` does not make a timer fire.
  app.cloud.renewSocketNow();
  // A renewal pending once more is taken as the sign that this one went through and the next was
  // planned.
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.cloud.socketRenewalPending(); }, 5000));
  now += 31;  // past the first token's end
  // Signs in anew for the write, since a token from the start of the test would have expired by
  // now.
  const auto in = server.post("/v1/accounts/signIn", {{"email", "ann@example.org"}, {"password", "secret-1"}});
  const SJson write{{"writes", {{{"collection", tasks}, {"id", "a"}, {"data", {{"n", 1}}}}}}};
  ASSERT_EQ(server.post("/v1/documents/commit", write,
                        QByteArray::fromStdString(in.body["idToken"].get<std::string>()))
                .status,
            200);
  (void)QTest::qWaitFor([&] { return app.heard == QStringList{QStringLiteral("a")}; }, 5000);
  ASSERT_EQ(app.heard, QStringList{QStringLiteral("a")});
  // One upgrade means the change came over the first socket. A reconnect would also have delivered
  // it and hidden a renewal that failed.
  EXPECT_EQ(proxy.upgrades, 1);
}

TEST(NetworkCloudTest, AListenerAfterSigningOutAndInAgainHearsChanges) {
  ServerHarness server;
  if (!server.ok()) GTEST_SKIP() << server.error().toStdString();
  const SJson ann = server.signUp("ann@example.org");
  const std::string tasks = "users/" + ann["user"]["uid"].get<std::string>() + "/tasks";
  ListeningApp app(server.url(QString()), tasks);
  (void)QTest::qWaitFor([&] { return app.snapshots == 1; }, 5000);
  ASSERT_EQ(app.snapshots, 1);
  // The listener is still registered while its user signs out. Its error handler would add a
  // failure, so this also checks that signing out does not reach it as an error.
  complete(app.auth.signOut());
  app.registration.reset();
  complete(app.auth.signInWithEmail(QStringLiteral("ann@example.org"), QStringLiteral("secret-1")));
  app.listen(tasks);
  (void)QTest::qWaitFor([&] { return app.snapshots == 2; }, 5000);
  // The count goes on from the first listener, so 2 means one first snapshot for each sign-in.
  ASSERT_EQ(app.snapshots, 2);
}

TEST(NetworkCloudTest, TheIdTokenIsKeptBetweenCallsUntilItNearsItsEnd) {
  ServerHarness server;
  if (!server.ok()) GTEST_SKIP() << server.error().toStdString();
  qint64 now = QDateTime::currentSecsSinceEpoch();
  server.server().setClock([&now] { return now; });
  server.signUp("ann@example.org");
  MemorySecretStore secrets;
  NetworkCloud cloud(server.url(QString()), &secrets);
  NetworkAuthClient auth(cloud);
  complete(auth.signInWithEmail(QStringLiteral("ann@example.org"), QStringLiteral("secret-1")));
  // With false the token already held may be returned; true asks for a new one, as the last check
  // shows.
  const QString first = complete(auth.idToken(false));
  now += 1;  // a renewed token would differ
  EXPECT_FALSE(first.isEmpty());
  EXPECT_EQ(complete(auth.idToken(false)), first);
  EXPECT_EQ(complete(auth.idToken(false)), first);
  EXPECT_NE(complete(auth.idToken(true)), first);
}

// Kept at a sign-up before the address was verified, the session comes
// back verified once the account was looked up since: a later start, or a
// sync without a window, must not take the account for unverified.
// Pages asked for together go in as many calls as the server's answers
// hold: every page arrives whole.
TEST_F(NetworkSyncTest, PagesAskedForTogetherFitTheServersAnswers) {
  {
    server::PgConnection db(server->conninfo());
    // Writes 600 rows by SQL, without going through either device. That is more than the page
    // limit of 500, so a whole page always has exactly 500.
    db.exec("INSERT INTO docs_users (parent, id, data, seq, committed_at)"
            " SELECT 'users/' || a.uid || '/tasks', 'bulk-' || n, jsonb_build_object('n', n),"
            " nextval('doc_seq'), now()"
            " FROM accounts a, generate_series(1, 600) n WHERE a.email = 'ada@example.com'");
  }
  const QString uid = *a->auth.uid();
  DocumentQuery page;
  page.collection = QStringLiteral("users/%1/tasks").arg(uid);
  page.limit = 500;
  std::vector<QCoro::Task<std::vector<DocumentSnapshot>>> asked;
  // All twelve queries are started before the first is awaited, so 12 x 500 = 6000 documents are
  // outstanding together and the client has to divide them among calls.
  for (int i = 0; i < 12; ++i) asked.push_back(a->scripted.query(page));
  for (auto& answer : asked) EXPECT_EQ(complete(std::move(answer)).size(), 500u);
}

TEST_F(NetworkSyncTest, ASessionKeptBeforeVerificationComesBackVerified) {
  // A store of its own instead of the fixture's, so the session restored below can only be the one
  // kept here.
  MemorySecretStore kept;
  auto cloud = std::make_shared<NetworkCloud>(server->url(QString()), &kept);
  NetworkAuthClient client(*cloud);
  AuthService auth(client);
  const QString email = QStringLiteral("bea@example.com");
  complete(auth.signUp(email, QStringLiteral("secret-1"), {}));
  // The code is applied on the server without the client taking part, so the client learns of it
  // from refreshEmailVerified() and has to update the kept session then.
  server->post("/v1/accounts/applyCode", {{"code", server->lastCode(email).toStdString()}});
  complete(auth.refreshEmailVerified());
  ASSERT_TRUE(auth.emailVerified());

  // A second cloud with nothing but the secret store in common with the first stands for a later
  // start of the application.
  NetworkCloud later(server->url(QString()), &kept);
  complete(later.restoreSession());
  ASSERT_TRUE(later.user());
  EXPECT_EQ(later.user()->email, email);
  EXPECT_TRUE(later.user()->emailVerified);
}

}  // namespace
}  // namespace lumenfold::test
