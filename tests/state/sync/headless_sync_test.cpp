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
    cloud->setClock([] { return CloudTimestamp::fromDateTime(Clock::now()); });
    window = std::make_unique<SyncDevice>(cloud, timers);
    headless = std::make_unique<SyncDevice>(cloud, timers);
    window->signIn(*cloud, QStringLiteral("ada@example.com"));
    headless->signIn(*cloud, QStringLiteral("ada@example.com"));
    AuthService auth(*clients.auth);
    complete(auth.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret-1")));
  }
  void syncHeadless() {
    HeadlessSyncOptions options;
    options.clients = &clients;
    options.timers = timers.factory();
    complete(headlessSyncOnce(headless->app, options));
  }
};

TEST_F(HeadlessSyncTest, BringsTheAccountsTasksInAndItsOwnEventsOut) {
  const auto task = window->app.addTask(QStringLiteral("From the window"));
  window->syncNow();
  const auto event = headless->make.event(QStringLiteral("ev-headless"), Clock::now() + std::chrono::hours(1));
  headless->app.touch({event});
  syncHeadless();
  EXPECT_TRUE(headless->app.taskStore().byId(task->id));
  window->syncNow();
  EXPECT_TRUE(window->app.eventStore().byId(QStringLiteral("ev-headless")));
}

TEST_F(HeadlessSyncTest, AnotherLocalProfileSyncsNothing) {
  window->app.addTask(QStringLiteral("From the window"));
  window->syncNow();
  const auto other = headless->app.createUser(QStringLiteral("Other"));
  complete(headless->app.switchUser(other->id));
  syncHeadless();
  EXPECT_TRUE(headless->app.taskStore().live().empty());
}

TEST(HeadlessShareCollections, JoinedSharesBringTheirEventsAndTasksAtTheirRole) {
  AppState app;
  const std::vector<CachedShareRole> shares = {
      {QStringLiteral("s-owner"), QStringLiteral("task"), QStringLiteral("owner")},
      {QStringLiteral("s-viewer"), QStringLiteral("event"), QStringLiteral("viewer")},
      {QStringLiteral("s-invited"), QStringLiteral("task"), QStringLiteral("invited:editor")},
      {QStringLiteral("s-project"), QStringLiteral("project"), QStringLiteral("editor")},
      {QStringLiteral("s-chapter"), QStringLiteral("chapter"), QStringLiteral("owner")},
      {QStringLiteral("s-gone"), QStringLiteral("task"), std::nullopt},
  };
  QStringList got;
  for (const FirestoreCollection& c : headlessShareCollections(app, shares)) {
    got << QStringLiteral("%1/%2/%3").arg(*c.shareId(), c.name, c.writable ? "rw" : "r");
  }
  EXPECT_EQ(got, (QStringList{"s-owner/tasks/rw", "s-viewer/events/r", "s-project/tasks/rw"}));
}

}  // namespace
}  // namespace lumenfold::test
