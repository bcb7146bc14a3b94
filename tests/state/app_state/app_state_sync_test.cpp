/*
 * Covers what a sync exchange and the bookkeeping around it do to the local stores. Most of it
 * goes through applySyncResponse, which takes acknowledgements, the edit counts noted at push time
 * and pulled documents in one call. Other tests heal goal links, expire or purge tombstones, hold
 * single records back and mark records without notifying. The shared fixture counts
 * AppState::changed, and stamped() supplies records waiting for an acknowledgement. Dirty flags,
 * edit counts and the mark epoch show whether a call counted as a local change.
 */
#include <gtest/gtest.h>

#include "app_state_fixture.h"
#include "support/test_support.h"
#include "util/date_time.h"

namespace lumenfold::test {
namespace {

// Builds one acknowledgement as the server would send it. A field passed as nullopt is left out,
// not written as null, which lets tests reach the defaults for a missing kind and a missing
// serverSeq.
Json ack(const char* id, std::optional<const char*> kind = std::nullopt,
         std::optional<int> serverSeq = 1) {
  Json map = {{"id", id}};
  if (serverSeq) map["serverSeq"] = *serverSeq;
  if (kind) map["kind"] = *kind;
  return map;
}

// A model whose records were pushed once: dirty, never acknowledged.
struct SyncTest : ::testing::Test {
  AppState app;
  ModelRecords make{app};
  int notifications = 0;

  void SetUp() override {
    QObject::connect(&app, &AppState::changed, [this] { ++notifications; });
  }
  // Touching makes the record dirty and raises its edit count. The pointer comes back with its own
  // type, so a record can be made and stamped in one expression.
  template <typename Ptr>
  Ptr stamped(Ptr record) {
    app.touch({record});
    return record;
  }
};

// Task and event share the id "same", so the id alone cannot pick the record. Without a kind the
// task is cleared; naming "event" then clears the other. The id no store knows is skipped.
TEST_F(SyncTest, AcknowledgementFindsItsStoreByKind) {
  const auto task = stamped(make.task("same"));
  const auto event = stamped(make.event("same", DateTime::local(2026, 3, 2, 9)));
  const auto goal = stamped(make.goal("g"));

  app.applySyncResponse({ack("same"), ack("g", "goal", 7)}, {});
  EXPECT_FALSE(task->dirty) << "no kind means a task";
  EXPECT_EQ(task->serverSeq, 1);
  EXPECT_TRUE(task->unsaved()) << "the sync state must reach the database";
  EXPECT_TRUE(event->dirty) << "an event of the same id is left alone";
  EXPECT_EQ(goal->serverSeq, 7);

  app.applySyncResponse({ack("same", "event"), ack("unknown-id", "event")}, {});
  EXPECT_FALSE(event->dirty);
}

// An acknowledgement is not an edit. If it moved the stamp, the edit count or the epoch, the
// record would look changed again right after being synced.
TEST_F(SyncTest, AcknowledgementChangesNeitherStampNorCounter) {
  const auto task = stamped(make.task("t"));
  const DateTime updated = task->updatedAt;
  const int edits = task->editCount;
  const qint64 epoch = app.markEpoch();
  app.applySyncResponse({ack("t", std::nullopt, std::nullopt)}, {});
  EXPECT_EQ(task->serverSeq, 0) << "a missing serverSeq counts as 0";
  EXPECT_FALSE(task->dirty);
  EXPECT_EQ(task->updatedAt, updated);
  EXPECT_EQ(task->editCount, edits);
  EXPECT_EQ(app.markEpoch(), epoch);
}

TEST_F(SyncTest, EditCountDecidesWhetherAnAcknowledgementHolds) {
  const auto edited = stamped(make.task("edited"));
  const auto unlisted = stamped(make.task("unlisted"));
  // The count as pushed. The touch that follows raises the record's own count above it, so the
  // acknowledgement speaks for older content, and clearing dirty would leave the later edit
  // unsent.
  const PushedEditCounts pushed = {{"edited", edited->editCount}};
  app.touch({edited});  // changed again while the push was under way

  app.applySyncResponse({ack("edited"), ack("unlisted")}, pushed);
  EXPECT_TRUE(edited->dirty);
  EXPECT_EQ(edited->serverSeq, 0);
  EXPECT_FALSE(unlisted->dirty) << "no count pushed: applied whatever the count";

  // Now the pushed count equals the current one, and the same acknowledgement is accepted.
  app.applySyncResponse({ack("edited")}, {{"edited", edited->editCount}});
  EXPECT_FALSE(edited->dirty);
}

TEST_F(SyncTest, ExchangeNotifiesEveryoneOnceAndMergesRemoteDocuments) {
  const auto local = stamped(make.task("t"));
  Task remote(Task::Args{.id = "r", .name = "From elsewhere", .estimatedMinutes = 15});
  remote.updatedAt = DateTime::utc(2026, 1, 1);
  // Drops what the setup raised, so the count covers the exchange alone: one acknowledgement and
  // one new task must still give a single signal.
  notifications = 0;
  int itemsFired = 0;
  QObject::connect(&app.itemsBus(), &ChangeBus::changed, [&] { ++itemsFired; });

  app.applySyncResponse({ack("t")}, {}, {.tasks = {remote.toJson()}});
  ASSERT_TRUE(app.taskStore().byId("r"));
  EXPECT_EQ(app.taskStore().byId("r")->name, "From elsewhere");
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(itemsFired, 1);
}

// A goal that links to another cannot keep pointing at a deleted one. When the tombstone arrives,
// the link is dropped and the goal takes over the target's name and accomplished state, so "old"
// becomes "Ship it".
TEST_F(SyncTest, PulledGoalsHealTheGoalGraph) {
  const auto target = make.goal("target", {.name = "Ship it", .accomplished = true});
  const auto link = make.goal("link", {.name = "old", .linkTargetId = QStringLiteral("target")});
  Goal gone(Goal::Args{.id = "target", .name = "Ship it", .accomplished = true});
  gone.deleted = true;
  // A minute ahead, so the tombstone is newer than the local target and wins the merge.
  gone.updatedAt = Clock::now() + std::chrono::minutes(1);

  app.applySyncResponse({}, {}, {.goals = {gone.toJson()}});
  EXPECT_FALSE(link->linkTargetId);
  EXPECT_EQ(link->name, "Ship it");
  EXPECT_TRUE(link->accomplished);
}

// Without a resolver nobody can say which shares may be edited, so nothing moves. With one, the
// task takes "s1" from its goal, and the subtask follows through its parent, having no goal id
// itself.
TEST_F(SyncTest, HealingMovesGoalTasksIntoSharesOnlyWithAResolver) {
  make.goal("g", {.canvasId = "c"})->shareId = "s1";
  const auto task = make.task("t", {.goalId = QStringLiteral("g")});
  const auto sub = make.task("sub", {.parentId = QStringLiteral("t")});

  app.healGoalGraph();
  EXPECT_FALSE(task->shareId);

  app.setShareEditResolver([](const QString&) { return true; });
  app.healGoalGraph();
  EXPECT_EQ(task->shareId, "s1");
  EXPECT_EQ(sub->shareId, "s1");
  EXPECT_TRUE(task->dirty);
}

// Ninety calendar days, so a daylight-saving change between cannot move the
// cutoff by an hour.
TEST_F(SyncTest, TombstonesExpireAfterNinetyCalendarDays) {
  ScopedTimeZone zone("Europe/Berlin");
  FakeClock clock(DateTime::local(2026, 6, 1, 0, 30));
  const auto expired = make.tag("expired");
  const auto kept = make.tag("kept");
  // Ninety dates before 1 June is 3 March, so the cutoff is 00:30 that day: 00:00 has expired,
  // 00:45 has not. Counting 90 times 24 hours would cross the March clock change, put the cutoff
  // at 23:30 on 2 March and keep both.
  for (const auto& [tag, updated] : {std::pair{expired, DateTime::local(2026, 3, 3, 0, 0)},
                                     std::pair{kept, DateTime::local(2026, 3, 3, 0, 45)}}) {
    app.tagStore().softDelete(*tag);
    tag->serverSeq = 1;
    // Written after softDelete, so nothing the deletion stamps can replace the chosen time.
    tag->updatedAt = updated;
  }
  EXPECT_EQ(app.pruneTombstones(), 1);
  // anyById also finds tombstones, so a null here means the record itself is gone.
  EXPECT_FALSE(app.tagStore().anyById("expired"));
  EXPECT_TRUE(app.tagStore().anyById("kept"));
}

// Holds are counted per id, and holdSync returns the new depth. The first release goes from 2 to 1
// and stays silent. The last one ends the hold at once, but its notification and epoch step are
// queued until runQueued().
TEST_F(SyncTest, RecordHeldTwiceIsPokedOnlyAtTheSecondRelease) {
  const qint64 epoch = app.markEpoch();
  EXPECT_EQ(app.holdSync("t"), 1);
  EXPECT_EQ(app.holdSync("t"), 2);
  app.releaseSync("t");
  runQueued();
  EXPECT_TRUE(app.isSyncHeld("t"));
  EXPECT_EQ(notifications, 0);

  app.releaseSync("t");
  EXPECT_FALSE(app.isSyncHeld("t"));
  EXPECT_EQ(notifications, 0) << "the poke waits for the current event's work";
  runQueued();
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(app.markEpoch(), epoch + 1);

  app.releaseSync("t");
  runQueued();
  EXPECT_EQ(notifications, 1) << "releasing what is not held does nothing";
}

TEST_F(SyncTest, QuietMarksStampWithoutNotifyingAndAskForEditAccess) {
  FakeClock clock(DateTime::local(2026, 3, 2, 8));
  app.setShareEditResolver([](const QString& id) { return id != "viewer"; });
  const auto event = make.event("e", DateTime::local(2026, 3, 2, 10));
  const auto viewersEvent = make.event("ve", DateTime::local(2026, 3, 2, 11));
  viewersEvent->shareId = "viewer";
  const auto viewersGoal = make.goal("vg");
  viewersGoal->shareId = "viewer";
  // Fills the schedule cache with "not scheduled". The event then gains the task behind its back,
  // and the same answer after the quiet mark shows that the cache was not thrown away.
  EXPECT_FALSE(app.taskIsScheduled(*make.task("t")));
  event->taskIds.append("t");
  const qint64 epoch = app.markEpoch();

  app.markEventQuiet(*event);
  EXPECT_TRUE(event->dirty);
  EXPECT_EQ(event->editCount, 1);
  EXPECT_EQ(app.markEpoch(), epoch + 1);
  EXPECT_TRUE(app.tracker().savePending());
  EXPECT_EQ(notifications, 0);
  EXPECT_FALSE(app.taskIsScheduled(*app.taskStore().byId("t"))) << "caches stay";

  // Without edit access a mark is dropped entirely: no dirty flag, no edit count, no epoch step.
  app.markEventQuiet(*viewersEvent);
  app.markChapterQuiet(*viewersGoal);
  EXPECT_FALSE(viewersEvent->dirty);
  EXPECT_EQ(viewersEvent->editCount, 0);
  EXPECT_FALSE(viewersGoal->dirty);
  EXPECT_EQ(app.markEpoch(), epoch + 1);

  // The Now page holds drag-preview copies: the stored record is marked, and
  // its share decides even when the copy's says otherwise.
  const auto copy = event->previewCopy(90);
  const int copyEdits = copy->editCount;
  app.markEventQuiet(*copy);
  EXPECT_EQ(event->editCount, 2);
  EXPECT_EQ(copy->editCount, copyEdits) << "the copy is never stored";
  const auto viewersCopy = viewersEvent->previewCopy(90);
  // Makes the copy look unshared. The mark is still refused, because the stored event's share is
  // the one consulted.
  viewersCopy->shareId.reset();
  app.markEventQuiet(*viewersCopy);
  EXPECT_FALSE(viewersEvent->dirty);
  // Two steps in total, from the event and from its copy; the three marks on viewers' records
  // added none.
  EXPECT_EQ(app.markEpoch(), epoch + 2);
}

// A tombstone can be thrown away outright if the server never acknowledged it. A live record, an
// acknowledged tombstone and an unknown id each return false.
TEST_F(SyncTest, PurgeUnsyncedTombstone) {
  const auto live = make.task("live");
  const auto acked = make.tag("acked");
  app.tagStore().softDelete(*acked);
  acked->serverSeq = 1;
  const auto unsynced = make.goal("unsynced");
  app.goalStore().softDelete(*unsynced);

  EXPECT_FALSE(app.purgeUnsyncedTombstone("live"));
  EXPECT_FALSE(app.purgeUnsyncedTombstone("acked"));
  EXPECT_FALSE(app.purgeUnsyncedTombstone("missing"));
  EXPECT_TRUE(app.purgeUnsyncedTombstone("unsynced"));
  EXPECT_FALSE(app.goalStore().anyById("unsynced"));
  // Remembering the id and asking for a save lets the removal reach the database too.
  EXPECT_TRUE(app.goalStore().removedIds.contains("unsynced"));
  EXPECT_TRUE(app.tracker().savePending());
}

// The count of 2 is the task "a" plus the deleted event; "clean" was never touched. The tombstone
// stays in the dirty list because the deletion still has to be sent.
TEST_F(SyncTest, UnsyncedCountIncludesTombstonesAndDirtyListsFollowTheStores) {
  stamped(make.task("a"));
  const auto deleted = stamped(make.event("e", DateTime::local(2026, 3, 2, 9)));
  app.eventStore().softDelete(*deleted);
  make.task("clean");
  EXPECT_EQ(app.unsyncedCount(), 2);
  ASSERT_EQ(app.dirtyEvents().size(), 1u);
  EXPECT_EQ(app.dirtyEvents().front()->id, "e");
  EXPECT_EQ(app.dirtyTasks().size(), 1u);
}

}  // namespace
}  // namespace lumenfold::test
