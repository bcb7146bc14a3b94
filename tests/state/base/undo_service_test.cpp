/*
 * Exercises the undo history kept over the fixture's stores. A test changes records inside
 * undo.transact and reports edits through tracker.touch; real differences become one entry with a
 * label and a token. Undo takes the top entry off and offers it for redo, and a new entry empties
 * the redo side. Changes that are suppressed or merged from remote leave no entry. The last test
 * covers the comparisons of JSON records.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "state/store_fixture.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// Recording is on from the start here. A test that must load records before recording begins uses
// StoreFixture and calls enable itself.
struct UndoFixture : StoreFixture {
  UndoFixture() { undo.enable(); }
};

// Handles what is already waiting in the Qt event loop, so that work put off until the next pass
// gets done.
void processQueued() { QCoreApplication::processEvents(); }

}  // namespace

TEST(UndoService, NestedTransactionsMakeOneEntryNamedByTheOutermost) {
  UndoFixture f;
  f.undo.transact(QStringLiteral("Add task"), [&] {
    f.addTask("parent");
    // The inner call joins the open transaction: its label is dropped and both tasks go into the
    // one entry.
    f.undo.transact(QStringLiteral("Add subtask"), [&] { f.addTask("child"); });
  });
  ASSERT_EQ(f.undo.undoStack().size(), 1u);
  EXPECT_EQ(f.undo.undoLabel(), "Add task");
  EXPECT_EQ(f.undo.lastToken(), 1);

  EXPECT_EQ(f.undo.undo(), "Add task");
  for (const char* id : {"parent", "child"}) {
    const auto t = f.tasks.anyById(id);
    ASSERT_TRUE(t);
    // Undoing an addition marks the record deleted instead of dropping it, so anyById still finds
    // it. It is left dirty and unsaved, like after any other edit.
    EXPECT_TRUE(t->deleted);
    EXPECT_TRUE(t->dirty);
    EXPECT_TRUE(t->unsaved());
  }
  EXPECT_FALSE(f.undo.canUndo());
  EXPECT_EQ(f.undo.redoLabel(), "Add task");

  EXPECT_EQ(f.undo.redo(), "Add task");
  EXPECT_TRUE(f.tasks.byId("parent"));
  EXPECT_TRUE(f.tasks.byId("child"));
  EXPECT_EQ(f.undo.lastToken(), 1);  // the same entry came back
}

TEST(UndoService, StampOnlyChangesMakeNoEntryAndUnlabelledIsChange) {
  UndoFixture f;
  auto t = f.addTask("t", "x");
  // touch alone changes only the stamps, not the content, so there is nothing to undo.
  f.undo.transact(QStringLiteral("Edit"), [&] { f.tracker.touch({t}); });
  EXPECT_FALSE(f.undo.canUndo());
  f.undo.transact([&] {
    t->text = "y";
    f.tracker.touch({t});
  });
  EXPECT_EQ(f.undo.undoLabel(), "Change");
}

TEST(UndoService, UndoRestoresDeletionsAndHardRemovals) {
  UndoFixture f;
  auto t = f.addTask("t", "x");
  t->serverSeq = 3;
  f.undo.transact(QStringLiteral("Delete task"), [&] {
    f.tasks.softDelete(*t);
    f.tracker.touch({t});
  });
  // The number moves from 3 to 9 after the entry was made. Undo must bring back the content but
  // keep the 9, not return to the older number.
  t->serverSeq = 9;  // acknowledged meanwhile
  f.undo.undo();
  const auto back = f.tasks.byId("t");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->serverSeq, 9);
  EXPECT_EQ(back->editCount, 1);

  f.undo.transact(QStringLiteral("Purge"), [&] { f.tasks.hardRemove(*back); });
  // A hard removal leaves its id in removedIds. Undo has to take the id out again along with
  // restoring the record, and redo has to put it back.
  EXPECT_EQ(f.tasks.removedIds.ids(), QStringList{"t"});
  f.undo.undo();
  EXPECT_TRUE(f.tasks.byId("t"));
  EXPECT_TRUE(f.tasks.removedIds.isEmpty());
  f.undo.redo();
  EXPECT_FALSE(f.tasks.anyById("t"));
  EXPECT_EQ(f.tasks.removedIds.ids(), QStringList{"t"});
}

TEST(UndoService, KeepsAHundredEntriesAndNewEntriesClearRedo) {
  UndoFixture f;
  auto t = f.addTask("t");
  // One edit more than the history holds: "Edit 1" falls off the bottom, and undoing "Edit 101"
  // brings back the text "100".
  for (int i = 1; i <= 101; ++i) {
    f.undo.transact(QStringLiteral("Edit %1").arg(i), [&] {
      t->text = QString::number(i);
      f.tracker.touch({t});
    });
  }
  EXPECT_EQ(f.undo.undoStack().size(), 100u);
  EXPECT_EQ(f.undo.undoStack().front().label, "Edit 2");
  EXPECT_EQ(f.undo.undoLabel(), "Edit 101");
  f.undo.undo();
  EXPECT_EQ(f.tasks.byId("t")->text, "100");
  EXPECT_TRUE(f.undo.canRedo());
  f.undo.transact(QStringLiteral("Other"), [&] {
    // Fetched by id again after the undo, so the edit goes to the object the store holds now.
    f.tasks.byId("t")->text = "z";
    f.tracker.touch({f.tasks.byId("t")});
  });
  EXPECT_FALSE(f.undo.canRedo());
}

TEST(UndoService, RefusesMidGestureAndWithoutEditAccess) {
  UndoFixture f;
  auto t = f.addTask("t", "a");
  f.undo.transact(QStringLiteral("Move event"), [&] {
    t->text = "b";
    // Ties the task to the share that becomes view-only further down.
    t->shareId = "s";
    f.tracker.touch({t});
  });
  // An open batch counts as a gesture in progress. Undo is refused, but the entry stays for a
  // later try.
  f.tracker.beginBatch();
  EXPECT_FALSE(f.undo.undo());
  EXPECT_EQ(f.undo.lastMessage(), "Can't undo mid-gesture — try again");
  EXPECT_TRUE(f.undo.canUndo());
  f.tracker.endBatch();

  // Without edit access the entry can't be applied, so it is dropped along with the refusal and
  // the text stays "b". The next call finds an empty history and clears the message.
  f.viewOnlyShares.insert("s");
  EXPECT_FALSE(f.undo.undo());
  EXPECT_EQ(f.undo.lastMessage(), "Can't undo \"Move event\" — no edit access");
  EXPECT_FALSE(f.undo.canUndo());
  EXPECT_EQ(f.tasks.byId("t")->text, "b");
  EXPECT_FALSE(f.undo.undo());
  EXPECT_FALSE(f.undo.lastMessage());
}

TEST(UndoService, SuppressedChangesAndRemoteMergesStayOutOfEntries) {
  UndoFixture f;
  auto t = f.addTask("t", "one");
  f.undo.transact(QStringLiteral("Edit"), [&] {
    t->text = "two";
    f.tracker.touch({t});
  });
  // The only change inside is suppressed, so the transaction ends without an entry.
  f.undo.transact(QStringLiteral("Auto"), [&] { f.undo.suppress([&] { f.addTask("quiet"); }); });
  EXPECT_EQ(f.undo.undoStack().size(), 1u);

  TaskNote remote("r", "remote");
  remote.updatedAt = remote.updatedAt + std::chrono::hours(1);
  f.tasks.mergeRemote({remote.toJson()});
  EXPECT_EQ(f.undo.undoStack().size(), 1u);

  f.undo.undo();
  // Undo reverts just the recorded edit; the suppressed task and the merged one stay.
  EXPECT_EQ(f.tasks.byId("t")->text, "one");
  EXPECT_TRUE(f.tasks.byId("quiet"));
  EXPECT_TRUE(f.tasks.byId("r"));
}

TEST(UndoService, UndoIfTopOnlyUndoesItsOwnEntry) {
  UndoFixture f;
  f.undo.transact(QStringLiteral("Add task"), [&] { f.addTask("a"); });
  const qint64 token = *f.undo.lastToken();
  // Both entries carry the same label, so only the token tells them apart. Tokens rise by one per
  // entry, so token + 1 is this one.
  f.undo.transact(QStringLiteral("Add task"), [&] { f.addTask("b"); });
  EXPECT_FALSE(f.undo.undoIfTop(token));
  EXPECT_TRUE(f.tasks.byId("b"));
  EXPECT_TRUE(f.undo.undoIfTop(token + 1));
  EXPECT_FALSE(f.tasks.byId("b"));
}

TEST(UndoService, AThrowingTransactionStillCommitsWhatItChanged) {
  UndoFixture f;
  EXPECT_THROW(f.undo.transact(QStringLiteral("Add task"),
                               [&] {
                                 f.addTask("a");
                                 throw std::runtime_error("boom");
                               }),
               std::runtime_error);
  EXPECT_EQ(f.undo.undoLabel(), "Add task");
  // Had the throw left the first transaction open, this one would join it and make no second
  // entry.
  f.undo.transact(QStringLiteral("Next"), [&] { f.addTask("b"); });
  EXPECT_EQ(f.undo.undoStack().size(), 2u);
}

TEST(UndoService, ReloadClearsHistoryAndAnEditAfterItUndoesToTheLoadedRecord) {
  // The edit may come before or after the event loop has run once.
  for (const bool loopFirst : {false, true}) {
    SCOPED_TRACE(loopFirst);
    UndoFixture f;
    f.undo.transact(QStringLiteral("Add task"), [&] { f.addTask("a"); });
    auto fresh = TaskNote::make("loaded", "v1");
    f.tasks.reload({fresh});
    f.tags.reload({});
    EXPECT_FALSE(f.undo.canUndo());
    if (loopFirst) processQueued();
    f.undo.transact(QStringLiteral("Edit"), [&] {
      // The text is overwritten before touch reports it, so "v1" in the before image can come only
      // from a copy made earlier.
      fresh->text = "v2";
      f.tracker.touch({fresh});
    });
    ASSERT_EQ(f.undo.undoStack().size(), 1u);
    const UndoOp& op = f.undo.undoStack().back().ops.front();
    ASSERT_TRUE(op.before);
    EXPECT_EQ((*op.before)["text"], "v1");

    f.undo.undo();
    const auto restored = f.tasks.byId("loaded");
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->text, "v1");
  }
}

TEST(UndoService, EveryRecordOfALargePlannerHasItsLoadedBeforeImage) {
  // Large enough that the copies taken when undo starts are made by several
  // threads.
  StoreFixture f;
  std::vector<std::shared_ptr<TaskNote>> notes;
  for (int i = 0; i < 30000; ++i)
    notes.push_back(TaskNote::make(QStringLiteral("n%1").arg(i), QStringLiteral("v%1").arg(i)));
  // Loaded before recording starts, so enable has to copy all 30000 records.
  f.tasks.reload(notes);
  f.undo.enable();
  // The first and last records and the two on either side of the middle, where gaps between shares
  // of the work could show.
  for (const int i : {0, 14999, 15000, 29999}) {
    SCOPED_TRACE(i);
    f.undo.transact(QStringLiteral("Edit"), [&] {
      notes[i]->text = QStringLiteral("edited");
      f.tracker.touch({notes[i]});
    });
    const UndoOp& op = f.undo.undoStack().back().ops.front();
    ASSERT_TRUE(op.before);
    EXPECT_EQ((*op.before)["text"], QStringLiteral("v%1").arg(i).toStdString());
  }
}

// 1 equals 1.0 and key order doesn't matter, but array order does, and an empty array isn't an
// empty object. sameContent also passes over updatedAt and serverSeq; a null snapshot equals only
// another null.
TEST(UndoService, DeepEqualityIgnoresKeyOrderAndNumberForm) {
  EXPECT_TRUE(UndoService::deepEquals(Json::parse(R"({"a":1,"b":[1,{"c":2}]})"),
                                      Json::parse(R"({"b":[1.0,{"c":2}],"a":1})")));
  EXPECT_FALSE(UndoService::deepEquals(Json::parse(R"([1,2])"), Json::parse(R"([2,1])")));
  EXPECT_FALSE(UndoService::deepEquals(Json::parse(R"({"a":[]})"), Json::parse(R"({"a":{}})")));
  auto snap = [](const char* text) { return std::make_shared<const Json>(Json::parse(text)); };
  EXPECT_TRUE(UndoService::sameContent(snap(R"({"id":"a","updatedAt":"x","serverSeq":1})"),
                                       snap(R"({"id":"a","updatedAt":"y","serverSeq":2})")));
  EXPECT_FALSE(UndoService::sameContent(snap(R"({"id":"a"})"), nullptr));
  EXPECT_TRUE(UndoService::sameContent(nullptr, nullptr));
}
