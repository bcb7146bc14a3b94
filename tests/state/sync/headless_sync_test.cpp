/*
 * Checks a sync that runs once without the window's engine: it brings the account's tasks in,
 * sends local events out and takes in the tasks of cached shares. Two devices signed in to one
 * account meet only in the cloud, so in each exchange one side syncs first and the other
 * afterwards. The run does its work only while the local profile is the account's own, and it
 * finds the shares in a setting stored under the account's uid. The last test checks the choice of
 * share collections by itself.
 */
#include "state/sync/headless_sync.h"

#include <gtest/gtest.h>

#include "sync_fixture.h"

namespace lumenfold::test {
namespace {

// A device with the window's engine, and another model of the same account
// that only ever syncs headless, through clients of its own.
struct HeadlessSyncTest : ::testing::Test {
  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  std::shared_ptr<InProcessCloud> cloud = std::make_shared<InProcessCloud>();
  std::unique_ptr<SyncDevice> window;
  std::unique_ptr<SyncDevice> headless;
  CloudClients clients = CloudClients::inProcess(cloud);

  void SetUp() override {
    // Makes the cloud stamp documents by the clock the app code uses and not by real time. It is
    // set before the devices exist, so that everything they write is stamped this way.
    cloud->setClock([] { return CloudTimestamp::fromDateTime(Clock::now()); });
    window = std::make_unique<SyncDevice>(cloud, timers);
    headless = std::make_unique<SyncDevice>(cloud, timers);
    window->signIn(*cloud, QStringLiteral("ada@example.com"));
    headless->signIn(*cloud, QStringLiteral("ada@example.com"));
    // This service lives only until the end of the set-up. The sign-in stays with clients.auth,
    // which the headless runs reach through their options.
    AuthService auth(*clients.auth);
    complete(auth.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret-1")));
  }
  void syncHeadless() {
    HeadlessSyncOptions options;
    // Only a pointer is passed: the clients belong to the fixture and have to outlive the run.
    options.clients = &clients;
    options.timers = timers.factory();
    complete(headlessSyncOnce(headless->app, options));
  }
};

TEST_F(HeadlessSyncTest, BringsTheAccountsTasksInAndItsOwnEventsOut) {
  const auto task = window->app.addTask(QStringLiteral("From the window"));
  // The task has to be in the cloud before the headless run, because the two devices share nothing
  // else.
  window->syncNow();
  const auto event = headless->make.event(QStringLiteral("ev-headless"), Clock::now() + std::chrono::hours(1));
  headless->app.touch({event});
  // A single run works in both directions: it fetches the window's task and sends this device's
  // event.
  syncHeadless();
  EXPECT_TRUE(headless->app.taskStore().byId(task->id));
  window->syncNow();
  EXPECT_TRUE(window->app.eventStore().byId(QStringLiteral("ev-headless")));
}

TEST_F(HeadlessSyncTest, AnotherLocalProfileSyncsNothing) {
  window->app.addTask(QStringLiteral("From the window"));
  window->syncNow();
  // The clients stay signed in and only the local profile changes, so the task waiting in the
  // cloud must not end up in a profile that is not the account's.
  const auto other = headless->app.createUser(QStringLiteral("Other"));
  complete(headless->app.switchUser(other->id));
  syncHeadless();
  EXPECT_TRUE(headless->app.taskStore().live().empty());
}

// The shares this device has cached for the account: one it owns, whose
// tasks another member wrote, and one it is only invited to.
TEST_F(HeadlessSyncTest, CachedSharesComeAlongUnlessTheCacheIsUnreadable) {
  const QString uid = headless->app.users().uid;
  const auto head = [&](const char* id, const char* role) {
    ShareHead h;
    h.id = QString::fromLatin1(id);
    h.kind = QStringLiteral("task");
    h.members = {{uid, QString::fromLatin1(role)}};
    return h.toJson();
  };
  CostMeter meter;
  InProcessDocumentStore other(*cloud);
  CloudFirestoreGateway writer(meter, other);
  // Both shares hold a task written by bob, so only the role in the cached head can decide which
  // of them arrives.
  for (const char* share : {"s-joined", "s-invited"}) {
    const QString id = QString::fromLatin1(share);
    complete(writer.push(QStringLiteral("shares/") + id + QStringLiteral("/tasks"),
                         {taskDocument(id + QStringLiteral("-task"), Clock::now(), QStringLiteral("bob"), id)}));
  }
  const auto cache = [&](const QString& text) {
    complete(headless->app.setSetting(QStringLiteral("shares:") + uid, text));
  };
  window->app.addTask(QStringLiteral("Personal"));
  window->syncNow();

  // The id is a number where a real head has text. The shares are then left out, but the personal
  // task still arrives, so a broken cache does not stop the run.
  cache(QStringLiteral("[{\"id\": 7}]"));
  syncHeadless();
  EXPECT_EQ(liveTaskNames(*headless), QStringList{QStringLiteral("Personal")}) << "an unreadable cache";

  // An owner has joined the share. "invited:editor" has not, although a plain "editor" would
  // count, so the task of s-invited stays out.
  cache(QString::fromStdString(Json::array({head("s-joined", "owner"), head("s-invited", "invited:editor")}).dump()));
  syncHeadless();
  EXPECT_EQ(liveTaskNames(*headless), (QStringList{QStringLiteral("Personal"), QStringLiteral("s-joined-task")}));
}

TEST(HeadlessShareCollections, JoinedSharesBringTheirEventsAndTasksAtTheirRole) {
  AppState app;
  const QString uid = QStringLiteral("ada");
  const auto head = [&](const char* id, const char* kind, std::optional<QString> role) {
    ShareHead h;
    h.id = QString::fromLatin1(id);
    h.kind = QString::fromLatin1(kind);
    // bob is an owner in every head, so the outcome has to come from the role of the uid asked
    // about and not from the first member listed.
    h.members = {{QStringLiteral("bob"), QStringLiteral("owner")}};
    // Without a role the uid is not a member at all, which is the s-gone case.
    if (role) h.members.emplace_back(uid, *role);
    return h;
  };
  const std::vector<ShareHead> shares = {
      head("s-owner", "task", QStringLiteral("owner")),
      head("s-viewer", "event", QStringLiteral("viewer")),
      head("s-invited", "task", QStringLiteral("invited:editor")),
      head("s-project", "project", QStringLiteral("editor")),
      head("s-chapter", "chapter", QStringLiteral("owner")),
      head("s-gone", "task", std::nullopt),
  };
  QStringList got;
  for (const FirestoreCollection& c : headlessShareCollections(app, uid, shares)) {
    got << QStringLiteral("%1/%2/%3").arg(*c.shareId(), c.name, c.writable ? "rw" : "r");
  }
  // Three of the six remain. The invitation and the share without ada are out, and so is the
  // chapter although she owns it. The project brings its tasks, and a viewer gets its collection
  // for reading only.
  EXPECT_EQ(got, (QStringList{"s-owner/tasks/rw", "s-viewer/events/r", "s-project/tasks/rw"}));
}

}  // namespace
}  // namespace lumenfold::test
