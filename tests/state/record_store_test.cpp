/*
 * Exercises the record store and its list on small note types: filing into live records and
 * tombstones, merging remote documents, pruning, reloading, and counting what is not yet saved.
 * The rule behind many of the tests is that a store keeps one object per id. A put, merge, reload
 * or undo gives that object new values and moves it between the two lists, so pointers held
 * elsewhere stay good. The tracker's touch marks records unsaved, and the store's count follows.
 */
#include "state/stores/record_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "store_fixture.h"

using namespace lumenfold;
using namespace lumenfold::test;
using namespace std::chrono_literals;

namespace {

std::vector<QString> ids(const auto& list) {
  std::vector<QString> out;
  for (const auto& r : list) out.push_back(r->id);
  return out;
}

}  // namespace

TEST(RecordStore, LiveTombstonesAndIndex) {
  StoreFixture f;
  auto a = TaskNote::make("a");
  auto b = TaskNote::make("b");
  f.tasks.add(a);
  f.tasks.add(b);
  EXPECT_TRUE(a->unsaved());

  EXPECT_TRUE(f.tasks.softDelete(*a));
  EXPECT_TRUE(a->deleted);
  EXPECT_FALSE(f.tasks.byId("a"));
  EXPECT_EQ(f.tasks.anyById("a"), a);
  EXPECT_FALSE(f.tasks.softDelete(*a));  // already a tombstone
  TaskNote stranger("b");
  EXPECT_FALSE(f.tasks.softDelete(stranger));  // same id, other object
  EXPECT_EQ(ids(f.tasks.live()), std::vector<QString>{"b"});
  EXPECT_EQ(ids(f.tasks.tombstones()), std::vector<QString>{"a"});

  EXPECT_TRUE(f.tasks.hardRemove(*a));
  EXPECT_FALSE(f.tasks.anyById("a"));
  EXPECT_EQ(f.tasks.removedIds.ids(), QStringList{"a"});
  // Removal goes by object and not by id, so the stranger is refused and adds nothing to
  // removedIds, which stays at the one id of a.
  EXPECT_FALSE(f.tasks.hardRemove(stranger));
  EXPECT_EQ(f.tasks.removedIds.size(), 1);
}

TEST(RecordStore, PutGivesTheHeldRecordTheValuesAndFilesItWhereItsFlagNames) {
  StoreFixture f;
  auto a = f.addTask("a", "old");
  auto replacement = TaskNote::make("a", "new");
  replacement->deleted = true;
  // put returns the held object, not the one passed in; the replacement only lends its values and
  // its deleted flag.
  EXPECT_EQ(f.tasks.put(replacement), a);
  EXPECT_EQ(f.tasks.anyById("a"), a);
  EXPECT_EQ(a->text, "new");
  EXPECT_TRUE(f.tasks.live().empty());
  EXPECT_EQ(ids(f.tasks.tombstones()), std::vector<QString>{"a"});
}

// The caller may flip the flag on the very record it puts back.
TEST(RecordStore, PutOfTheSameRecordWithItsFlagFlippedMovesIt) {
  StoreFixture f;
  auto a = f.addTask("a");
  a->deleted = true;
  f.tasks.put(a);
  EXPECT_TRUE(f.tasks.live().empty());
  EXPECT_EQ(ids(f.tasks.tombstones()), std::vector<QString>{"a"});

  a->deleted = false;
  f.tasks.put(a);
  EXPECT_EQ(ids(f.tasks.live()), std::vector<QString>{"a"});
  EXPECT_TRUE(f.tasks.tombstones().empty());
}

TEST(RecordStore, MergeRemoteIsLastWriterWins) {
  StoreFixture f;
  const DateTime t0 = DateTime::utc(2026, 3, 7, 10);
  struct Case {
    const char* name;
    bool localDirty;
    Duration remoteOffset;
    bool remoteWins;
    bool localDirtyAfter;
  };
  const Case cases[] = {
      {"equal time, dirty local", true, 0s, true, false},
      {"equal time, clean local", false, 0s, true, false},
      {"older remote, clean local", false, -1s, false, true},
      {"older remote, dirty local", true, -1s, false, true},
      {"newer remote, dirty local", true, 1s, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto local = TaskNote::make("x", "local");
    // Held in local time while the remote is in UTC, so the comparison has to go by the moment and
    // not by the fields.
    local->updatedAt = t0.toLocal();
    local->dirty = c.localDirty;
    // Cleared on what put returns: from the second case on, x is already held and local is only a
    // source of values.
    f.tasks.put(local)->setUnsaved(false);
    TaskNote remote("x", "remote");
    remote.updatedAt = t0 + c.remoteOffset;
    remote.serverSeq = 7;
    f.tasks.mergeRemote({remote.toJson()});
    const auto now = f.tasks.anyById("x");
    EXPECT_EQ(now->text, c.remoteWins ? "remote" : "local");
    // A remote win leaves the record clean. A local win makes it dirty even if it was clean, so
    // the newer local version gets pushed.
    EXPECT_EQ(now->dirty, c.localDirtyAfter);
    // A merge that changes the record leaves it unsaved. Only a dirty local that wins may stay
    // saved, since nothing about it changed.
    EXPECT_TRUE(now->unsaved() || (c.localDirty && !c.remoteWins));
    if (c.remoteWins) {
      EXPECT_EQ(now->serverSeq, 7);
    }
  }
}

TEST(RecordStore, MergeRemoteRevivesTombstonesAndSkipsMalformedDocuments) {
  StoreFixture f;
  auto t = f.addTask("dead");
  f.tasks.softDelete(*t);
  // Set after softDelete, so the January time stands whatever the deletion wrote, and the February
  // document is newer.
  t->updatedAt = DateTime::local(2026, 1, 1);
  TaskNote revived("dead", "back");
  revived.updatedAt = DateTime::local(2026, 2, 1);
  TaskNote third("third");
  // The middle document has a number as its id. It is skipped alone, and the one after it still
  // arrives.
  f.tasks.mergeRemote({revived.toJson(), Json{{"id", 42}}, third.toJson()});
  ASSERT_TRUE(f.tasks.byId("dead"));
  EXPECT_EQ(f.tasks.byId("dead")->text, "back");
  EXPECT_TRUE(f.tasks.byId("third"));
  EXPECT_TRUE(f.tasks.tombstones().empty());
}

TEST(RecordStore, DirtyToPushAndPruneFollowTheAcknowledgementRule) {
  StoreFixture f;
  auto cleanTag = TagNote::make("tag");
  cleanTag->dirty = false;
  f.tags.put(cleanTag);
  auto cleanTask = TaskNote::make("task");
  f.tasks.put(cleanTask);
  // A tag that the server has not acknowledged is pushed even when it is clean; a clean task is
  // not.
  EXPECT_EQ(ids(f.tags.dirtyToPush()), std::vector<QString>{"tag"});
  EXPECT_TRUE(f.tasks.dirtyToPush().empty());

  const DateTime now = DateTime::local(2026, 6, 1, 12);
  const DateTime cutoff = now - std::chrono::hours(24 * 90);
  // Files a ready-made tombstone through put, which goes by the deleted flag, so age, dirty flag
  // and sequence are just what the test gives. The record type is taken from the store.
  auto tomb = [](auto& store, const QString& id, DateTime updated, bool dirty, qint64 seq) {
    using T = typename std::remove_reference_t<decltype(store)>::Ptr::element_type;
    auto r = std::make_shared<T>(id);
    r->deleted = true;
    r->updatedAt = updated;
    r->dirty = dirty;
    r->serverSeq = seq;
    store.put(r);
  };
  const DateTime old = now - std::chrono::hours(24 * 91);
  tomb(f.tasks, "oldTask", old, false, 0);
  tomb(f.tasks, "dirtyTask", old, true, 0);
  tomb(f.tasks, "atCutoff", cutoff, false, 3);
  tomb(f.tags, "oldTagUnacked", old, false, 0);
  tomb(f.tags, "oldTagAcked", old, false, 5);
  // Of the tasks only oldTask goes: dirtyTask still has a deletion to push, and atCutoff is
  // exactly 90 days old, where older is required. Of the tags, the one with sequence 0 stays
  // because the server has not confirmed it.
  EXPECT_EQ(f.tasks.pruneTombstones(cutoff), 1);
  EXPECT_EQ(f.tags.pruneTombstones(cutoff), 1);
  EXPECT_EQ(ids(f.tasks.tombstones()), (std::vector<QString>{"dirtyTask", "atCutoff"}));
  EXPECT_EQ(ids(f.tags.tombstones()), std::vector<QString>{"oldTagUnacked"});
  EXPECT_EQ(f.tasks.removedIds.ids(), QStringList{"oldTask"});
}

TEST(RecordStore, ReloadSortsRecordsAndClearsFlags) {
  StoreFixture f;
  auto gone = f.addTask("gone");
  // Leaves gone in removedIds, so the last check can show that reload empties that list.
  f.tasks.hardRemove(*gone);
  auto live = TaskNote::make("live");
  auto dead = TaskNote::make("dead");
  dead->deleted = true;
  f.tasks.reload({live, dead});
  EXPECT_EQ(ids(f.tasks.live()), std::vector<QString>{"live"});
  EXPECT_EQ(ids(f.tasks.tombstones()), std::vector<QString>{"dead"});
  EXPECT_FALSE(live->unsaved());
  EXPECT_FALSE(dead->unsaved());
  EXPECT_TRUE(f.tasks.removedIds.isEmpty());
}

TEST(RecordStore, APreparedLoadFilesLikeAReloadAndMergesIntoAStoreThatHoldsRecords) {
  StoreFixture f;
  auto live = TaskNote::make("live", "loaded");
  auto dead = TaskNote::make("dead");
  dead->deleted = true;
  // Made on another thread, as a load makes it.
  auto prepared = std::async(std::launch::async, [&] { return f.tasks.prepare({live, dead}); });
  f.tasks.takePrepared(prepared.get());
  EXPECT_EQ(ids(f.tasks.live()), std::vector<QString>{"live"});
  EXPECT_EQ(ids(f.tasks.tombstones()), std::vector<QString>{"dead"});
  EXPECT_EQ(f.tasks.byId("live"), live);
  EXPECT_FALSE(live->unsaved());
  // Shows that the store now listens to the loaded records: a touch reaches its unsaved list.
  f.tracker.touch({live});
  EXPECT_EQ(ids(f.tasks.unsavedRecords()), std::vector<QString>{"live"});

  // A store that holds records keeps its objects, which take the loaded
  // values on the other thread; the store hears of their later changes.
  auto again = TaskNote::make("live", "again");
  auto merged = std::async(std::launch::async, [&] { return f.tasks.prepare({again}); });
  f.tasks.takePrepared(merged.get());
  EXPECT_EQ(f.tasks.byId("live"), live);
  EXPECT_EQ(live->text, "again");
  // A load is the full content, so a held record that it lacks is dropped.
  EXPECT_FALSE(f.tasks.anyById("dead"));
  EXPECT_TRUE(f.tasks.unsavedRecords().empty());
  f.tracker.touch({live});
  EXPECT_EQ(ids(f.tasks.unsavedRecords()), std::vector<QString>{"live"});
}

// Undo, redo, a remote merge and a reload give the held object their values
// and move it between the lists; it stays the store's one record for its id,
// and the undo history's copies of it stay as they were taken.
TEST(RecordStore, TheHeldRecordStaysTheOneObjectForItsId) {
  StoreFixture f;
  f.undo.enable();
  const auto held = f.addTask("t", "one");
  const auto edit = [&](const char* text) {
    f.undo.transact(QStringLiteral("Edit"), [&] {
      held->text = text;
      f.tracker.touch({held});
    });
  };
  edit("two");
  edit("three");
  TaskNote remote("t", "remote");
  TaskNote loaded("t", "loaded");
  loaded.deleted = true;
  struct Step {
    const char* name;
    std::function<void()> run;
    const char* text;
    bool deleted;
  };
  // The steps run in order on one record, each from the state the last one left. After the edits
  // to two and three, two undos reach one, and two redos return to three.
  const Step steps[] = {
      {"undo", [&] { f.undo.undo(); }, "two", false},
      {"undo again", [&] { f.undo.undo(); }, "one", false},
      {"redo", [&] { f.undo.redo(); }, "two", false},
      {"redo again", [&] { f.undo.redo(); }, "three", false},
      {"delete",
       [&] {
         f.undo.transact(QStringLiteral("Delete"), [&] {
           f.tasks.softDelete(*held);
           f.tracker.touch({held});
         });
       },
       "three", true},
      {"undo the deletion", [&] { f.undo.undo(); }, "three", false},
      {"redo the deletion", [&] { f.undo.redo(); }, "three", true},
      {"remote merge",
       [&] {
         // Worked out when the step runs, since the earlier steps may move the held time; an hour
         // later makes the remote win and revive the record.
         remote.updatedAt = held->updatedAt + 1h;
         f.tasks.mergeRemote({remote.toJson()});
       },
       "remote", false},
      {"reload", [&] { f.tasks.reload({std::make_shared<TaskNote>(loaded)}); }, "loaded", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.run();
    EXPECT_EQ(f.tasks.anyById("t"), held);
    EXPECT_EQ(held->text, step.text);
    EXPECT_EQ(held->deleted, step.deleted);
    EXPECT_EQ(f.tasks.live().contains(held.get()), !step.deleted);
    EXPECT_EQ(f.tasks.tombstones().contains(held.get()), step.deleted);
    // One record in total, so no move between the lists left a second entry behind.
    EXPECT_EQ(f.tasks.live().size() + f.tasks.tombstones().size(), 1u);
  }
}

TEST(RecordStore, StampOwnerSkipsSharedRecords) {
  StoreFixture f;
  auto mine = f.addTask("mine");
  auto shared = f.addTask("shared");
  shared->shareId = "s";
  shared->ownerId = "friend";
  f.tasks.stampOwner("acct");
  EXPECT_EQ(mine->ownerId, "acct");
  EXPECT_EQ(shared->ownerId, "friend");
}

TEST(RecordList, KeepsArrivalOrderThroughManyRemovals) {
  RecordList<TaskNote> list;
  std::vector<std::shared_ptr<TaskNote>> all;
  for (int i = 0; i < 200; ++i) {
    all.push_back(TaskNote::make(QString::number(i)));
    list.append(all.back());
  }
  // Takes out 0, 3, up to 198 and then 1, 4, up to 199, 67 each, which leaves the 66 numbers 2, 5,
  // up to 197. So many gaps must not disturb the order of the rest.
  for (int i = 0; i < 200; i += 3) EXPECT_TRUE(list.remove(all[i].get()));
  for (int i = 1; i < 200; i += 3) EXPECT_TRUE(list.remove(all[i].get()));
  EXPECT_FALSE(list.remove(all[0].get()));
  std::vector<QString> expected;
  for (int i = 2; i < 200; i += 3) expected.push_back(QString::number(i));
  EXPECT_EQ(ids(list), expected);
  EXPECT_EQ(list.size(), expected.size());
}

TEST(RecordStore, KeepsCountOfItsUnsavedRecords) {
  StoreFixture f;
  auto a = TaskNote::make("a");
  auto b = TaskNote::make("b");
  f.tasks.reload({a, b});
  EXPECT_TRUE(f.tasks.unsavedRecords().empty());

  f.tracker.touch({b});
  auto c = f.addTask("c");
  f.tasks.softDelete(*a);
  auto unsaved = ids(f.tasks.unsavedRecords());
  // b was touched, c is new and a was deleted.
  EXPECT_EQ(unsaved.size(), 3u);
  EXPECT_EQ(unsaved.back(), "a");  // tombstones after live records

  b->setUnsaved(false);
  f.tasks.hardRemove(*c);
  EXPECT_EQ(ids(f.tasks.unsavedRecords()), std::vector<QString>{"a"});

  // The object put in for a held id, or a copy, is not the store's to count.
  auto replacement = TaskNote::make("a");
  f.tasks.put(replacement);
  replacement->setUnsaved(true);
  // Copying a held record must not copy its tie to the store, or the copy's flag would be counted.
  TaskNote copy = *a;
  copy.setUnsaved(true);
  a->setUnsaved(false);
  EXPECT_TRUE(f.tasks.unsavedRecords().empty());
  // Touching a record that was removed outright does not bring it back.
  c->setUnsaved(true);
  EXPECT_EQ(f.tasks.unsavedCount(), 0u);
}
