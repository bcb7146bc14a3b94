/*
 * Runs two full devices against one shared in-process cloud and checks that edits, deletions and
 * conflicting changes end up the same on both. Data moves only when a test calls syncNow on a
 * device, so the order of those calls decides which copy reaches the cloud first. Both devices
 * share one fake clock, and the age of an edit on it settles conflicts.
 */
#include <gtest/gtest.h>

#include "sync_fixture.h"

namespace lumenfold::test {
namespace {

// Two application models signed in to one account on one in-process cloud,
// each with its own database file.
struct TwoDevicesTest : ::testing::Test {
  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  std::shared_ptr<InProcessCloud> cloud = std::make_shared<InProcessCloud>();
  std::unique_ptr<SyncDevice> a;
  std::unique_ptr<SyncDevice> b;

  void SetUp() override {
    // The cloud stamps its documents from the same clock as the devices, so advancing it moves
    // both together.
    cloud->setClock([] { return CloudTimestamp::fromDateTime(Clock::now()); });
    a = std::make_unique<SyncDevice>(cloud, timers);
    b = std::make_unique<SyncDevice>(cloud, timers);
    const QString uid = a->signIn(*cloud, QStringLiteral("ada@example.com"));
    // Both devices must get the same uid, because it is part of the path their documents are
    // stored under.
    EXPECT_EQ(b->signIn(*cloud, QStringLiteral("ada@example.com")), uid);
  }
  // Five seconds apart, two changes cannot carry the same time, which leaves no tie for the
  // conflict rule to break.
  void later() { clock.advance(std::chrono::seconds(5)); }
  void rename(SyncDevice& device, const QString& id, const QString& name) {
    renameTask(device, clock, id, name);
  }
  static QStringList names(SyncDevice& device) { return liveTaskNames(device); }
};

TEST_F(TwoDevicesTest, AnEditAndADeletionReachTheOtherDevice) {
  const auto task = a->app.addTask(QStringLiteral("Water the plants"));
  a->syncNow();
  b->syncNow();
  ASSERT_TRUE(b->task(task->id));
  EXPECT_EQ(b->task(task->id)->name, QStringLiteral("Water the plants"));
  EXPECT_FALSE(b->task(task->id)->dirty) << "read back from the cloud counts as acknowledged";

  rename(*a, task->id, QStringLiteral("Water the ferns"));
  a->syncNow();
  b->syncNow();
  EXPECT_EQ(b->task(task->id)->name, QStringLiteral("Water the ferns"));

  later();
  a->app.deleteTask(task->id);
  a->syncNow();
  b->syncNow();
  // This lookup also finds deleted records, unlike byId of the task store, which must no longer
  // return the task.
  const auto gone = b->task(task->id);
  ASSERT_TRUE(gone) << "kept as a tombstone";
  EXPECT_TRUE(gone->deleted);
  EXPECT_FALSE(b->app.taskStore().byId(task->id));
  const auto doc = complete(InProcessDocumentStore(*cloud).getDocument(
      QStringLiteral("users/") + *a->auth.uid() + QStringLiteral("/tasks"), task->id));
  EXPECT_TRUE(doc->data.contains("expireAt")) << "the cloud keeps the tombstone for a while";

}

TEST_F(TwoDevicesTest, ConcurrentEditsResolveByTheLastWriterAndLoseNoRecord) {
  const auto shared = a->app.addTask(QStringLiteral("Plan the trip"));
  a->syncNow();
  b->syncNow();

  // Both edit offline; B edits later. Each also adds a task of its own.
  rename(*a, shared->id, QStringLiteral("Plan the trip (A)"));
  a->app.addTask(QStringLiteral("Only on A"));
  rename(*b, shared->id, QStringLiteral("Plan the trip (B)"));
  later();
  b->app.addTask(QStringLiteral("Only on B"));

  a->syncNow();  // A's older edit reaches the cloud first
  b->syncNow();  // B's newer copy wins over the pulled one and goes out
  a->syncNow();  // and replaces A's
  // A last cycle on B shows that the result is stable and that A does not send its older name
  // back.
  b->syncNow();

  const QStringList expected = {QStringLiteral("Only on A"), QStringLiteral("Only on B"),
                                QStringLiteral("Plan the trip (B)")};
  EXPECT_EQ(names(*a), expected);
  EXPECT_EQ(names(*b), expected);
  for (SyncDevice* device : {a.get(), b.get()}) {
    EXPECT_EQ(device->app.unsyncedCount(), 0);
    EXPECT_EQ(device->sync->status(), FirestoreSyncStatus::Idle);
  }
}

}  // namespace
}  // namespace lumenfold::test
