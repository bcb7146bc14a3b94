/*
 * Checks when the sync service of one signed-in device runs its cycles: how requests fold
 * together, how failures back off, how often the ticker polls, and what pausing, a profile change
 * or share collections do to pulls and watches. The cloud is scripted. A completion stored in
 * holdQueries keeps pulls waiting until the test completes it, which lets a test act in the middle
 * of a cycle. Timed steps move the manual timers, and CycleCounter counts cycles from the point
 * where it is made. The logged queries show the scope: nine for a full cycle, one when only tasks
 * are pulled.
 */
#include <gtest/gtest.h>

#include "sync_fixture.h"

namespace lumenfold::test {
namespace {

using SyncSchedulingTest = SignedInDeviceTest;

TEST_F(SyncSchedulingTest, RequestsDuringACycleFoldIntoOneMoreCycle) {
  // The gate has to be in place before syncNow, or the first cycle could end before the further
  // requests arrive and nothing would fold.
  auto gate = std::make_shared<SyncCompletion>();
  device->scripted.holdQueries = gate;
  CycleCounter counter(sync());
  auto first = sync().syncNow();
  ASSERT_TRUE(sync().running());
  std::vector<QCoro::Task<>> more;
  for (int i = 0; i < 3; ++i) more.push_back(sync().syncNow());
  gate->complete();
  complete(std::move(first));
  for (auto& task : more) complete(std::move(task));
  settle(sync());
  // The held cycle counts as one and the three requests share the second; a cycle for each request
  // would give 4.
  EXPECT_EQ(counter.cycles, 2) << "three requests, one further cycle";
}

// The next cycle is queued when one ends; a service that goes before it
// runs lets whoever waits for it go.
TEST_F(SyncSchedulingTest, AQueuedCycleDroppedWithTheServiceLetsItsWaitersGo) {
  auto gate = std::make_shared<SyncCompletion>();
  device->scripted.holdQueries = gate;
  auto first = sync().syncNow();
  auto next = sync().syncNow();
  gate->complete();
  // The loop stops as soon as the first cycle ends, because settling fully would also run the
  // queued cycle this test needs to catch. The bound of 1000 turns a stuck cycle into a failed
  // assertion instead of a hang.
  for (int i = 0; i < 1000 && sync().running(); ++i) QCoreApplication::processEvents();
  ASSERT_FALSE(sync().running());
  ASSERT_FALSE(next.isReady()) << "its cycle is queued, not run";
  // Destroys the service while the task in next still waits on it.
  device->sync.reset();
  // The signal that lets a waiter go comes through the event loop.
  QCoreApplication::processEvents();
  EXPECT_TRUE(next.isReady());
}

TEST_F(SyncSchedulingTest, ARequestDuringACycleKeepsItsScope) {
  auto gate = std::make_shared<SyncCompletion>();
  device->scripted.holdQueries = gate;
  auto first = sync().syncNow();
  // With the pulls held the cycle cannot end, so a hook that waits for it must not run while the
  // clock moves.
  timers.settle = nullptr;
  // A local edit of a task during the cycle.
  const auto task = device->make.task(QStringLiteral("t"));
  device->app.touch({task});
  // An edit asks for a cycle 500 ms after the touch. Here that moment falls inside the held cycle,
  // so the request becomes the pending one.
  timers.advance(500ms);
  ASSERT_TRUE(sync().running());
  gate->complete();
  complete(std::move(first));
  settle(sync());
  const auto& queries = device->scripted.queries;
  // Nine pulls come from the full first cycle and one from the follow-up, which covers tasks only.
  // A follow-up that lost its scope would bring the total to 18.
  EXPECT_EQ(queries.size(), 9u + 1u) << "the pending cycle keeps the scope";
  EXPECT_EQ(std::count_if(queries.begin(), queries.end(),
                          [](const DocumentQuery& q) { return q.collection.endsWith(u"/tasks"); }),
            2);
  EXPECT_FALSE(task->dirty);
}

TEST_F(SyncSchedulingTest, FailuresBackOffFrom15SecondsTo180) {
  device->scripted.failQueries = QStringLiteral("unavailable");
  std::vector<qint64> attempts;
  // Notes the time of each counted cycle in whole seconds, from which the waits between attempts
  // are worked out below.
  CycleCounter counter(sync(), [&] { attempts.push_back(timers.now().count() / 1000); });
  device->syncNow();
  timers.advance(std::chrono::minutes(11));
  std::vector<qint64> waits;
  for (std::size_t i = 1; i < attempts.size(); ++i) waits.push_back(attempts[i] - attempts[i - 1]);
  // The waits add up to 585 s, which fits in the 660 s advanced; the next attempt would fall at
  // 765 s. The wait doubles up to 120 s and is then capped at 180 s instead of reaching 240 s.
  EXPECT_EQ(waits, (std::vector<qint64>{15, 30, 60, 120, 180, 180}));
  EXPECT_EQ(sync().status(), FirestoreSyncStatus::Offline);

  // Transient codes are never reported; a refusal once per collection.
  QStringList reported;
  sync().setReporter([&](const QString&, const QString&, const QString& key) { reported.append(key); });
  device->scripted.failQueries = QStringLiteral("permission-denied");
  // Ten minutes has room for several retries 180 s apart, so a refusal reported on each attempt
  // would put the same key in the list more than once.
  timers.advance(std::chrono::minutes(10));
  reported.sort();
  EXPECT_EQ(reported, (QStringList{"calendars", "canvases", "chapters", "events", "goals", "tags", "tasks", "templates", "weather"}));

  // A scoped retry that succeeds is followed by a full cycle.
  device->scripted.failQueries.reset();
  const auto task = device->make.task(QStringLiteral("t"));
  device->app.touch({task});
  const std::size_t before = device->scripted.queries.size();
  // Three minutes equals the longest wait, so the retry is due within it whatever the back-off has
  // reached.
  timers.advance(std::chrono::minutes(3));
  EXPECT_EQ(device->scripted.queries.size() - before, 1u + 9u) << "the retry's one pull, then all nine";
  EXPECT_EQ(sync().status(), FirestoreSyncStatus::Idle);
  EXPECT_FALSE(sync().lastError());
}

TEST_F(SyncSchedulingTest, APullThatHangsFailsAfter45SecondsUnreported) {
  auto gate = std::make_shared<SyncCompletion>();
  device->scripted.holdQueries = gate;
  QStringList reported;
  sync().setReporter([&](const QString&, const QString&, const QString& key) { reported.append(key); });
  auto run = sync().syncNow();
  // All nine pulls must be under way before the clock moves, so that each one's time limit counts
  // from the same moment.
  ASSERT_TRUE(spinUntil([&] { return device->scripted.queries.size() == 9u; }));
  timers.settle = nullptr;
  // One millisecond short of the limit the cycle must still run; the next step lands exactly on 45
  // s.
  timers.advance(44'999ms);
  EXPECT_TRUE(sync().running());
  timers.advance(1ms);
  complete(std::move(run));
  EXPECT_EQ(sync().status(), FirestoreSyncStatus::Offline);
  EXPECT_TRUE(sync().lastError()->contains(QStringLiteral("tasks: pull of tasks timed out")));
  EXPECT_TRUE(reported.isEmpty()) << "time-outs are never reported";
  // The queries are still held after the time-out. Completing the gate and draining the loop lets
  // them finish before the fixture is torn down.
  gate->complete();
  drain();
}

TEST_F(SyncSchedulingTest, TheTickerPollsAfter180SecondsOr600WhenIdle) {
  // A local change at 0 s and its cycle at 0.5 s; the ticker starts then,
  // and the start's own cycle ends at 0.5 s too.
  const auto task = device->make.task(QStringLiteral("t"));
  device->app.touch({task});
  timers.advance(500ms);
  ASSERT_FALSE(task->dirty);
  sync().start();
  drain();
  settle(sync());
  CycleCounter counter(sync());
  // Takes a time on the clock rather than a step, so the calls below can be read against the tick
  // times in the comments.
  const auto advanceTo = [&](std::chrono::milliseconds at) { timers.advance(at - timers.now()); };
  // With ticks each 60 s from 0.5 s, the third falls at 180.5 s; the checks sit 100 ms on either
  // side of it.
  advanceTo(180'400ms);
  EXPECT_EQ(counter.cycles, 0) << "the ticks at 60 s and 120 s after the cycle pass";
  advanceTo(180'600ms);
  EXPECT_EQ(counter.cycles, 1) << "the tick 180 s after it polls";
  // Thirty minutes after the last local change the poll slows to 600 s:
  // the cycle at 1620.5 s is followed by none until 2220.5 s.
  advanceTo(2'220'400ms);
  counter.cycles = 0;
  advanceTo(2'220'600ms);
  EXPECT_EQ(counter.cycles, 1);
  advanceTo(2'820'400ms);
  EXPECT_EQ(counter.cycles, 1) << "none for 600 s";
  advanceTo(2'820'600ms);
  EXPECT_EQ(counter.cycles, 2);
}

TEST_F(SyncSchedulingTest, AHeldRecordWaitsForItsRelease) {
  CycleCounter counter(sync());
  const auto task = device->make.task(QStringLiteral("t"));
  device->app.holdSync(QStringLiteral("t"));
  device->app.touch({task});
  // Two seconds is four times the usual delay after an edit, so a cycle that ignored the hold
  // would have run by now.
  timers.advance(2s);
  EXPECT_EQ(counter.cycles, 0) << "a held record starts no cycle";
  device->app.releaseSync(QStringLiteral("t"));
  drain();
  const std::size_t before = device->scripted.queries.size();
  // The 500 ms delay counts from the release, not from the touch, which lies 2 s back.
  timers.advance(500ms);
  EXPECT_EQ(counter.cycles, 1);
  ASSERT_EQ(device->scripted.queries.size() - before, 1u);
  EXPECT_TRUE(device->scripted.queries.back().collection.endsWith(QStringLiteral("/tasks")));
  EXPECT_FALSE(task->dirty);
}

TEST_F(SyncSchedulingTest, PausingStopsTickerAndWatchesAndResumingSyncsOnce) {
  device->makeEngine(true);
  // Looks the service up on each call, so the hook settles whichever one the device holds at that
  // time.
  timers.settle = [this] { settle(*device->sync); };
  sync().start();
  EXPECT_TRUE(spinUntil([&] { return device->scripted.handlers.size() == 9u; }))
      << "one watch per collection";
  settle(sync());
  CycleCounter counter(sync());
  sync().onLifecycle(AppLifecycle::Hidden);
  timers.advance(std::chrono::minutes(20));
  EXPECT_EQ(counter.cycles, 0) << "no ticker while hidden";
  sync().onLifecycle(AppLifecycle::Resumed);
  // The list keeps the handlers of the first attachment, so nine new ones make 18.
  EXPECT_TRUE(spinUntil([&] { return device->scripted.handlers.size() == 18u; }))
      << "the watches are attached again";
  settle(sync());
  EXPECT_EQ(counter.cycles, 1);
}

TEST_F(SyncSchedulingTest, AChangeOfLocalProfileForgetsAndSyncsTheNewOne) {
  device->syncNow();
  // Without a time set here, the check below that it is forgotten would prove nothing.
  ASSERT_TRUE(sync().lastSyncedAt());
  int notified = 0;
  QObject::connect(&sync(), &FirestoreSyncService::changed, [&] { ++notified; });
  CycleCounter counter(sync());
  complete(device->app.switchUser(QStringLiteral("default")));
  settle(sync());
  EXPECT_FALSE(sync().lastSyncedAt());
  EXPECT_GE(notified, 1);
  EXPECT_EQ(counter.cycles, 0) << "the account is not the current profile";
}

TEST_F(SyncSchedulingTest, ShareCollectionsReattachOnlyWhenTheyChange) {
  device->makeEngine(true);
  complete(sync().resume());
  const auto& handlers = device->scripted.handlers;
  ASSERT_TRUE(spinUntil([&] { return handlers.size() == 9u; }));
  const auto share = shareCollectionsFor(device->app, true, QStringLiteral("task"), QStringLiteral("abc"));
  sync().setShareCollections(share);
  // Handlers add up over the test: the nine at the start, then ten for each change of the share
  // list, giving 19 and 29. Setting an equal list adds none.
  EXPECT_TRUE(spinUntil([&] { return handlers.size() == 19u; }));
  sync().setShareCollections(share);
  drain();
  EXPECT_EQ(handlers.size(), 19u) << "the same descriptors";
  sync().setShareCollections(shareCollectionsFor(device->app, false, QStringLiteral("task"), QStringLiteral("abc")));
  EXPECT_TRUE(spinUntil([&] { return handlers.size() == 29u; })) << "a changed writable flag";

  // Cleared cursors make the next pull read the share from the start.
  complete(device->app.setSetting(QStringLiteral("fs_cursor2:shares:abc:tasks:") + uid, QStringLiteral("5:7")));
  complete(sync().clearShareCursors(QStringLiteral("abc")));
  EXPECT_EQ(complete(device->app.getSetting(QStringLiteral("fs_cursor2:shares:abc:tasks:") + uid)), QString());
  device->syncNow();
  // Searches from the newest query back, since an earlier pull of the same collection is not the
  // one that follows the clearing.
  const auto it = std::find_if(device->scripted.queries.rbegin(), device->scripted.queries.rend(),
                               [](const DocumentQuery& q) { return q.collection == u"shares/abc/tasks"; });
  ASSERT_NE(it, device->scripted.queries.rend());
  EXPECT_FALSE(it->greaterThan) << "no cursor";
}

TEST_F(SyncSchedulingTest, CostTotalsSurviveThroughTheSettings) {
  complete(device->app.setSetting(QStringLiteral("fs_cost_totals"), QStringLiteral("{\"r\":10,\"w\":4}")));
  complete(sync().loadPersistedTotals());
  // The stored text has no "d", so that total reads as 0.
  EXPECT_EQ(device->meter.totalsJson(), Json({{"r", 10}, {"w", 4}, {"d", 0}}));
  complete(device->app.setSetting(QStringLiteral("fs_cost_totals"), QStringLiteral("{\"r\":\"x\"}")));
  complete(sync().loadPersistedTotals());
  EXPECT_EQ(device->meter.totalReads(), 10) << "an unreadable total is ignored";
}

TEST_F(SyncSchedulingTest, NoVerifiedAccountNoCycle) {
  CycleCounter counter(sync());
  complete(device->auth.signOut());
  // The request still completes without an account; it starts no cycle and does not count as a
  // failure, so the status is Idle rather than Offline.
  device->syncNow();
  EXPECT_EQ(counter.cycles, 0);
  EXPECT_EQ(sync().status(), FirestoreSyncStatus::Idle);
  EXPECT_TRUE(device->scripted.queries.empty());
}

}  // namespace
}  // namespace lumenfold::test
