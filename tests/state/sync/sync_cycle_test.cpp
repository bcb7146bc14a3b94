/*
 * Runs whole sync cycles of one signed-in device against an in-process cloud and checks what is
 * pulled, merged, pushed and kept waiting. Another device is played by a second store and gateway
 * on the same cloud, so its writes bypass the device's scripted store, with its hooks and query
 * log, and the device's cost meter. Most tests touch a local record, run syncNow, change one side,
 * sync again and compare the record with the cloud.
 */
#include <gtest/gtest.h>

#include <QtGlobal>

#include "sync_fixture.h"

namespace lumenfold::test {
namespace {

struct SyncCycleTest : SignedInDeviceTest {
  QString tasksPath() const { return QStringLiteral("users/") + uid + QStringLiteral("/tasks"); }
  // Documents another device pushed, each write at its own server time.
  void remoteTasks(int count, const QString& prefix = QStringLiteral("r")) {
    InProcessDocumentStore other(*cloud);
    CostMeter meter;
    CloudFirestoreGateway gateway(meter, other);
    std::vector<Json> docs;
    for (int i = 0; i < count; ++i) {
      docs.push_back(taskDocument(prefix + QString::number(i), Clock::now(), uid));
    }
    complete(gateway.push(tasksPath(), docs));
  }
  // Reads a value the engine stored in the device's own database, such as a cursor or the cost
  // totals; empty when the key is missing.
  std::optional<QString> setting(const QString& key) { return complete(device->app.getSetting(key)); }
};

TEST_F(SyncCycleTest, AFirstSyncOfManyTasksTakesThreeCyclesAndPushesLast) {
  remoteTasks(1200);
  const auto local = device->make.task(QStringLiteral("local"));
  device->app.touch({local});
  std::vector<std::size_t> atStart;
  std::vector<int> pushedInCycle;
  // Notes the number of live tasks as a cycle starts, so each entry shows what the cycles before
  // it merged: 1 local task, then 1 + 500, then 501 + 500.
  CycleCounter counter(*device->sync, [&] { atStart.push_back(device->app.taskStore().live().size()); });
  device->scripted.beforeCommit = [&](const std::vector<DocumentWrite>& writes) {
    // The hook runs before the commit reaches the cloud. Commits of other collections are left
    // out, so the list holds just the cycle number in which tasks were sent.
    if (writes.front().collection == tasksPath()) pushedInCycle.push_back(counter.cycles);
  };

  device->syncNow();
  // The follow-up cycles that fetch the remaining pages are run to their end here, before anything
  // is counted.
  settle(*device->sync);

  EXPECT_EQ(atStart, (std::vector<std::size_t>{1, 501, 1001})) << "500, 500, then 200";
  EXPECT_EQ(device->app.taskStore().live().size(), 1201u);
  EXPECT_EQ(pushedInCycle, std::vector<int>{3}) << "tasks go out once their pull caught up";
  EXPECT_FALSE(local->dirty);
  EXPECT_EQ(local->serverSeq, 1);
  EXPECT_EQ(device->sync->status(), FirestoreSyncStatus::Idle);
  EXPECT_TRUE(device->sync->lastSyncedAt());
  EXPECT_TRUE(FsCursor::decode(setting(QStringLiteral("fs_cursor2:tasks:") + uid)));
  // The 1200 remote documents were metered by another CostMeter, so they do not enter this
  // device's totals.
  EXPECT_EQ(json::parse(*setting(QStringLiteral("fs_cost_totals")))["w"], 1)
      << "the totals are stored after the cycle";
}

TEST_F(SyncCycleTest, ATaskEditedDuringItsPushStaysWaitingForTheNextCycle) {
  const auto task = device->make.task(QStringLiteral("t"));
  device->app.touch({task});
  bool edited = false;
  device->scripted.beforeCommit = [&](const std::vector<DocumentWrite>& writes) {
    // exchange returns the old flag, so only the first commit of tasks goes on to the edit. For
    // another collection the test stops before exchange, and the flag stays unset.
    if (writes.front().collection != tasksPath() || std::exchange(edited, true)) return;
    // The edit gets a later time than the version being pushed, which is how the two can be told
    // apart.
    clock.advance(std::chrono::seconds(1));
    task->name = QStringLiteral("renamed meanwhile");
    device->app.touch({task});
  };
  device->syncNow();
  EXPECT_TRUE(task->dirty) << "its acknowledgement is ignored";
  // The commit itself went through with the old name; the record just does not take over its
  // result, so the edit is not mistaken for something already sent.
  EXPECT_EQ(task->serverSeq, 0);

  device->syncNow();
  EXPECT_FALSE(task->dirty);
  EXPECT_EQ(task->serverSeq, 1);
  // Read through a fresh store straight from the cloud, to see what really arrived there.
  const auto doc = complete(InProcessDocumentStore(*cloud).getDocument(tasksPath(), QStringLiteral("t")));
  EXPECT_EQ(json::text(doc->data, "name"), QStringLiteral("renamed meanwhile"));
}

TEST_F(SyncCycleTest, OwnEchoesAreNotMergedAndGiveTheSkew) {
  // The server runs five minutes behind this device.
  cloud->setClock([] { return CloudTimestamp::fromDateTime(Clock::now() - std::chrono::minutes(5)); });
  const auto task = device->make.task(QStringLiteral("t"));
  device->app.touch({task});
  device->syncNow();
  EXPECT_FALSE(device->sync->skewMs()) << "nothing came back yet";

  int notified = 0;
  // Connected after the first cycle, so the count covers the second one alone.
  QObject::connect(device->sync.get(), &FirestoreSyncService::changed, [&] { ++notified; });
  // Changed locally since: a merge of the echo would take the name back.
  task->name = QStringLiteral("local only");
  // The name was set without touch, so the record is not marked dirty and this cycle has no edit
  // to push.
  device->syncNow();
  ASSERT_TRUE(device->sync->skewMs());
  // Device time minus server time: five minutes are 5 * 60 * 1000 = 300,000 ms, with a second's
  // tolerance.
  EXPECT_NEAR(double(*device->sync->skewMs()), 300'000.0, 1000.0);
  EXPECT_TRUE(device->sync->clockSuspect());
  EXPECT_EQ(task->name, QStringLiteral("local only")) << "an echo is not merged";
  EXPECT_EQ(notified, 3) << "syncing, the suspect clock, idle";
  EXPECT_TRUE(FsCursor::decode(setting(QStringLiteral("fs_cursor2:tasks:") + uid)))
      << "the cursor still moves past the echo";
}

TEST_F(SyncCycleTest, UnreadableDocumentsAreSkippedLoudlyAndLoseNoLocalRecord) {
  const auto kept = device->make.task(QStringLiteral("kept"));
  kept->name = QStringLiteral("local copy");
  device->app.touch({kept});
  device->syncNow();
  // The local copy must be in the cloud already; otherwise the next cycle would also have an edit
  // of it to push.
  ASSERT_FALSE(kept->dirty);

  Json broken = taskDocument(QStringLiteral("kept"), Clock::now() + std::chrono::hours(1), uid);
  // Replaces the valid date an hour ahead with text that cannot be parsed, so the document has no
  // usable time to compare.
  broken["updatedAt"] = "not a date";
  Json alsoBroken = taskDocument(QStringLiteral("new"), Clock::now(), uid);
  alsoBroken["estimatedMinutes"] = "thirty";
  CostMeter meter;
  InProcessDocumentStore other(*cloud);
  CloudFirestoreGateway writer(meter, other);
  complete(writer.push(tasksPath(), {broken, alsoBroken, taskDocument(QStringLiteral("fine"), Clock::now(), uid)}));

  // The message handler is a plain function pointer, so its lambda cannot capture and needs a
  // static list. That list outlives the test, hence the clear for repeated runs.
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) warnings.append(text);
      });
  device->syncNow();
  // Restored before the checks, so that a failing one cannot leave the handler in place for later
  // tests.
  qInstallMessageHandler(previous);

  // Two of the three documents are skipped with one warning apiece, and the readable one beside
  // them still merges.
  EXPECT_EQ(device->sync->skippedDocuments(), 2);
  EXPECT_EQ(warnings.size(), 2);
  ASSERT_TRUE(device->task(QStringLiteral("kept")));
  EXPECT_EQ(device->task(QStringLiteral("kept"))->name, QStringLiteral("local copy"));
  EXPECT_FALSE(device->task(QStringLiteral("new")));
  EXPECT_TRUE(device->task(QStringLiteral("fine")));
}

TEST_F(SyncCycleTest, AShareBringsInOnlyItsOwnDocuments) {
  const auto personal = device->make.task(QStringLiteral("mine"));
  personal->name = QStringLiteral("personal");
  // One of the account's own that another device of it moved into the share.
  Task::Args own;
  own.sync.ownerId = uid;
  const auto moved = device->make.task(QStringLiteral("moved"), own);
  device->app.touch({personal, moved});
  device->syncNow();
  // The personal copy has to be in the cloud first, or its absence at the end would prove nothing.
  ASSERT_TRUE(complete(device->scripted.getDocument(tasksPath(), moved->id)));

  const auto descriptors = shareCollectionsFor(device->app, true, QStringLiteral("task"), QStringLiteral("s1"));
  ASSERT_EQ(descriptors.size(), 1u);
  EXPECT_EQ(descriptors[0].cursorId(), QStringLiteral("shares:s1:tasks"));
  device->sync->setShareCollections(descriptors);

  const QString path = QStringLiteral("shares/s1/tasks");
  // Carries the id of a personal task and a time an hour ahead, so going by id and time alone it
  // would win.
  Json hijack = taskDocument(QStringLiteral("mine"), Clock::now() + std::chrono::hours(1), QStringLiteral("mallory"), QStringLiteral("s1"));
  hijack["name"] = "taken over";
  Json noShare = taskDocument(QStringLiteral("loose"), Clock::now(), QStringLiteral("mallory"));
  CostMeter meter;
  InProcessDocumentStore other(*cloud);
  CloudFirestoreGateway writer(meter, other);
  // Of the five documents two may take effect: "shared", which names s1, and "moved", which
  // belongs to this account. "mine" clashes with a personal record, "loose" names no share and
  // "elsewhere" names s2.
  complete(writer.push(path, {hijack, noShare,
                              taskDocument(QStringLiteral("elsewhere"), Clock::now(), QStringLiteral("mallory"), QStringLiteral("s2")),
                              taskDocument(QStringLiteral("shared"), Clock::now(), QStringLiteral("bob"), QStringLiteral("s1")),
                              taskDocument(QStringLiteral("moved"), Clock::now() - std::chrono::hours(1), uid, QStringLiteral("s1"))}));
  device->syncNow();

  EXPECT_EQ(personal->name, QStringLiteral("personal"));
  EXPECT_FALSE(personal->shareId);
  EXPECT_FALSE(device->task(QStringLiteral("loose")));
  EXPECT_FALSE(device->task(QStringLiteral("elsewhere")));
  ASSERT_TRUE(device->task(QStringLiteral("shared")));
  EXPECT_EQ(device->task(QStringLiteral("shared"))->shareId, QStringLiteral("s1"));
  // The share's copy of its own record wins, even an older one, and the
  // personal copy leaves the cloud.
  EXPECT_EQ(moved->shareId, QStringLiteral("s1"));
  EXPECT_FALSE(moved->dirty);
  EXPECT_FALSE(complete(device->scripted.getDocument(tasksPath(), moved->id)));
}

// After a restart the engine remembers no echoes, so its own documents
// come back from the server as if another device had written them.
TEST_F(SyncCycleTest, DocumentsThatEqualTheLocalRecordsMergeAsNothing) {
  for (int i = 0; i < 20; ++i) {
    Task::Args args;
    args.sync.ownerId = uid;
    device->app.touch({device->make.task(QStringLiteral("t%1").arg(i), std::move(args))});
  }
  device->syncNow();
  ASSERT_EQ(device->app.unsyncedCount(), 0);
  // A new engine on the same app and database: the records and stored settings remain, while what
  // the old engine held in memory is gone.
  device->makeEngine();
  const auto held = device->task(QStringLiteral("t3"));
  const int editCount = held->editCount;
  // A save still pending from that sync would make the savePending check below fail without any
  // merge.
  device->app.core().tracker.cancelPendingSave();  // the first sync's
  int notified = 0;
  QObject::connect(&device->app.itemsBus(), &ChangeBus::changed, [&] { ++notified; });

  device->syncNow();
  EXPECT_EQ(notified, 0);
  EXPECT_FALSE(device->app.core().tracker.savePending()) << "nothing to write";
  EXPECT_EQ(held->editCount, editCount) << "the record was not replaced";
  // Compares pointers: the very same object must still be in the store.
  EXPECT_EQ(device->task(QStringLiteral("t3")), held);

  // Their cursor moved past them: next time only a real change comes, and merges.
  Json renamed = taskDocument(QStringLiteral("t3"), held->updatedAt, uid);
  renamed["name"] = "renamed elsewhere";
  CostMeter meter;
  InProcessDocumentStore other(*cloud);
  CloudFirestoreGateway writer(meter, other);
  // The content keeps its old updatedAt, but the write gets a new server time and so lies beyond
  // the stored cursor.
  complete(writer.push(tasksPath(), {renamed}));
  device->syncNow();
  EXPECT_EQ(held->name, QStringLiteral("renamed elsewhere")) << "the same updatedAt: the document wins";
  // Also shows that the connection works, so the zero counted earlier was no accident.
  EXPECT_GT(notified, 0);
  EXPECT_FALSE(held->dirty);
}

TEST_F(SyncCycleTest, ShareDescriptorsFollowTheShareKind) {
  // The second argument decides whether the descriptors are writable. The order matters as well,
  // because the checks below pick the tasks as index 2.
  const auto project = shareCollectionsFor(device->app, false, QStringLiteral("project"), QStringLiteral("abc"));
  QStringList ids;
  for (const auto& c : project) ids.append(c.cursorId());
  EXPECT_EQ(ids, (QStringList{"shares:abc:canvases", "shares:abc:goals", "shares:abc:tasks"}));
  EXPECT_EQ(project[2].pathFor(uid), QStringLiteral("shares/abc/tasks"));
  EXPECT_FALSE(project[0].writable);
  EXPECT_EQ(shareCollectionsFor(device->app, true, QStringLiteral("event"), QStringLiteral("abc")).size(), 1u);
  const auto personal = firestoreCollectionsFor(device->app);
  ASSERT_EQ(personal.size(), 9u);
  EXPECT_EQ(personal[1].pathFor(QStringLiteral("u1")), QStringLiteral("users/u1/tasks"));
  EXPECT_EQ(personal[6].kind, QStringLiteral("weather"));

  // A shared task waits in its share's collection, not in the personal one.
  const auto shared = device->make.task(QStringLiteral("s"));
  shared->shareId = QStringLiteral("abc");
  device->app.touch({shared});
  // Both descriptor lists were built before this task existed, so dirtySource has to look up the
  // waiting records when it is called.
  EXPECT_TRUE(personal[1].dirtySource().empty());
  EXPECT_EQ(project[2].dirtySource().size(), 1u);
}

TEST_F(SyncCycleTest, APullFailureKeepsTheCollectionWaitingAndTheOthersGoOn) {
  const auto task = device->make.task(QStringLiteral("t"));
  device->app.touch({task});
  // Makes every query through the scripted store throw this code, while commits would still
  // succeed; the task stays dirty because no push is tried.
  device->scripted.failQueries = QStringLiteral("permission-denied");
  device->syncNow();
  EXPECT_TRUE(task->dirty) << "no push without a pull";
  EXPECT_EQ(device->sync->status(), FirestoreSyncStatus::Offline);
  EXPECT_TRUE(device->sync->lastError()->startsWith(QStringLiteral("sync failed for events: permission-denied; tasks: permission-denied")));
  // After the failed cycle a one-shot timer of 15 seconds is left running.
  EXPECT_TRUE(timers.hasOneShot(15s));
}

TEST_F(SyncCycleTest, AScopedCycleUsesWatchedDocumentsInsteadOfARead) {
  // The engine is rebuilt in live mode, so it listens for changes; the one from SetUp does not.
  device->makeEngine(true);
  complete(device->sync->resume());
  settle(*device->sync);
  // The work begun by resume must come to rest before the queries are counted, or a late one would
  // be taken for a read by the scoped cycle.
  drain();
  const std::size_t queriesBefore = device->scripted.queries.size();
  clock.advance(std::chrono::seconds(1));
  remoteTasks(2, QStringLiteral("w"));
  drain();  // the watch hears the commit
  // Steps the manual clock far enough for the delayed cycle to start; real time plays no part.
  timers.advance(250ms);
  settle(*device->sync);
  EXPECT_TRUE(device->task(QStringLiteral("w0")));
  EXPECT_TRUE(device->task(QStringLiteral("w1")));
  // The scripted store logs queries and listeners separately, so an unchanged count means the
  // documents came through the listener.
  EXPECT_EQ(device->scripted.queries.size(), queriesBefore) << "the watched documents served";
}

}  // namespace
}  // namespace lumenfold::test
