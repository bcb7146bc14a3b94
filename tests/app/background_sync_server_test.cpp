// `lumenfold --background-sync` as its own process, against a sync server
// of the test's own on a throwaway PostgreSQL: the planner's database takes
// in what another client of the account wrote, unless the window is open.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/cloud/network_cloud.h"
#include "platform/secrets/memory_secret_store.h"
#include "server/server_harness.h"
#include "state/app_state/app_state.h"
#include "state/database_test_support.h"
#include "state/sync/sync_fixture.h"

namespace lumenfold::test {
namespace {

// In milliseconds, so one minute. Each wait below ends as soon as its condition holds, and only a
// failing run takes the whole limit.
constexpr int kProcessLimitMs = 60000;

class BackgroundSyncServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp here, so nothing below runs without a server and the test body
    // is skipped as well.
    if (!server->ok()) GTEST_SKIP() << server->error().toStdString();
    // The cloud is handed this fixture's secret store, so the session that signIn makes can be
    // copied out of `secrets` further down.
    auto cloud = std::make_shared<NetworkCloud>(server->url(QString()), &secrets);
    CloudClients clients;
    clients.backend = cloud;
    clients.auth = std::make_unique<NetworkAuthClient>(*cloud);
    clients.documents = std::make_unique<NetworkDocumentStore>(*cloud);
    other = std::make_unique<SyncDevice>(std::move(clients), timers);
    const QString email = QStringLiteral("ada@example.com");
    // Called during the sign-in: it posts the last code the server issued for this address, so the
    // new account is confirmed without a mailbox.
    uid = other->signIn(email, [this, email](const QString&) {
      server->post("/v1/accounts/applyCode", {{"code", server->lastCode(email).toStdString()}});
    });

    // This device's planner, on the same account, with a change of its own.
    AppState app;
    ASSERT_FALSE(complete(app.load()));
    // The planner on disk takes the uid that the other client signed in with, so both sides sync
    // one account.
    complete(app.adoptFirebaseUser(uid));
    app.addTask(QStringLiteral("Written here"));
    // The program learns from these stored settings, not from its arguments, which backend to use
    // and where the test's server listens.
    complete(app.setSetting(QStringLiteral("cloud_backend"), QStringLiteral("network")));
    complete(app.setSetting(QStringLiteral("cloud_address"), server->url(QString()).toString()));
    // Edits are saved with a delay, and the program sees only what is in the database file, so
    // everything must be written before it starts.
    complete(app.flush());

    // The session the keyring would hold.
    Json kept = Json::object();
    // A flat object of key and text, the form the driver reads back. It has to be filled after
    // signIn, since the store has no session before that.
    for (auto it = secrets.secrets().begin(); it != secrets.secrets().end(); ++it)
      kept[it.key().toStdString()] = it.value().toStdString();
    QFile file(secretsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(kept.dump()));
  }

  QString secretsPath() const { return dir.filePath(QStringLiteral("secrets.json")); }

  // The program on this test's folder; the server answers while the test
  // waits for it.
  std::unique_ptr<QProcess> start(const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    // The copy includes the APPDATA that `appData` set, which is how the program opens the same
    // database as this test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LUMENFOLD_MANIFEST_URL"),
                       QStringLiteral("http://127.0.0.1:9/download/latest.json"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("xdg-data")));
    environment.insert(QStringLiteral("LUMENFOLD_TEST_SECRETS"), secretsPath());
    process->setProcessEnvironment(environment);
    // The driver and not the plain executable, because the driver is what reads
    // LUMENFOLD_TEST_SECRETS.
    process->start(QStringLiteral(LUMENFOLD_LIFETIME_DRIVER), arguments);
    return process;
  }
  static bool endsWell(QProcess& process) {
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kProcessLimitMs) &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  }

  // Loads the database into a new AppState, so only what reached the file counts. Sorting makes
  // the result independent of the stored order.
  QStringList taskNamesOnFile() {
    AppState app;
    EXPECT_FALSE(complete(app.load()));
    QStringList names;
    for (const auto& task : app.tasks()) names << task->name;
    names.sort();
    return names;
  }

  // Members are destroyed in reverse order: `other` goes before the timers, clock, secrets and
  // server it works with. `dir` must precede `appData`, which takes its path.
  std::unique_ptr<ServerHarness> server = std::make_unique<ServerHarness>();
  QTemporaryDir dir;
  ScopedEnv appData{"APPDATA", dir.path().toUtf8()};
  FakeClock clock{Clock::now()};
  ManualTimers timers{clock};
  MemorySecretStore secrets;
  std::unique_ptr<SyncDevice> other;
  QString uid;
};

TEST_F(BackgroundSyncServerTest, WithTheWindowClosedTheOtherClientsChangesArrive) {
  other->app.addTask(QStringLiteral("From the other client"));
  // Uploads the task before the program starts, so the server already has it when the background
  // run asks.
  other->syncNow();

  const auto run = start({QStringLiteral("--background-sync")});
  ASSERT_TRUE(endsWell(*run)) << run->readAllStandardError().toStdString();
  EXPECT_EQ(taskNamesOnFile(), (QStringList{"From the other client", "Written here"}));
  // The first check shows the download. This second sync shows the upload: "Written here" can
  // reach the other client only through the server.
  other->syncNow();
  EXPECT_EQ(liveTaskNames(*other), (QStringList{"From the other client", "Written here"}));
}

TEST_F(BackgroundSyncServerTest, WithTheWindowOpenItEndsAtOnceSayingWhy) {
  const auto window = start({});
  // The driver prints "edited" once the planner is on screen, so the second start below is sure to
  // meet an open window.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window->readAllStandardOutput().contains("edited"); }, kProcessLimitMs));
  other->app.addTask(QStringLiteral("From the other client"));
  other->syncNow();

  const auto run = start({QStringLiteral("--background-sync")});
  // Skipping counts as success: the exit status is 0 and the reason goes to the error output.
  ASSERT_TRUE(endsWell(*run));
  EXPECT_EQ(run->readAllStandardError().trimmed(),
            "Lumenfold is open and syncs by itself; the background sync is skipped.");
  EXPECT_EQ(window->state(), QProcess::Running);
  // Ended before the file is read, and by kill, which leaves the window no chance to save on its
  // way out.
  window->kill();
  window->waitForFinished();
  EXPECT_FALSE(taskNamesOnFile().contains(QStringLiteral("From the other client")));
}

}  // namespace
}  // namespace lumenfold::test
