/*
 * Checks how a change of mode, path or label on one record spreads through goals, tasks, subtasks,
 * events and series, and what deleting a tag removes. Mode stays within a goal's own tasks and
 * what hangs below them, while a path also crosses to dependencies and to goals on sub-canvases.
 * The fixture collects reports in touches, one entry per cascade, so the tests compare both the
 * records changed and those reported. Records have to be linked before the cascade starts, and
 * clearTouches drops what the set-up reported. The last test compares whole store contents across
 * undo and redo.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "service_fixture.h"

using namespace lumenfold;
using lumenfold::test::ServiceFixture;

namespace {

const QString A = QStringLiteral("A");
const QString B = QStringLiteral("B");
const QString C = QStringLiteral("C");

struct TagInheritanceTest : ::testing::Test, ServiceFixture {
  DateTime noon = DateTime::local(2026, 3, 10, 12);
};

TEST_F(TagInheritanceTest, ModeFlowsToDescendantsThatCarriedTheOldMode) {
  auto g = goal("G");
  g->modeId = A;
  auto t1 = task("T1", {.modeId = A, .goalId = "G"});
  // T2 has a mode of its own and keeps it, but it is also the link from G to E. E carried the old
  // mode A, so the change must pass through T2 to reach it.
  auto t2 = task("T2", {.eventIds = {"E"}, .modeId = B, .goalId = "G"});
  auto e = event("E", noon, 60, {.taskIds = {"T2"}, .modeId = A});
  clearTouches();

  tagInheritance.setMode(g, C);

  EXPECT_EQ(g->modeId, C);
  EXPECT_EQ(t1->modeId, C);
  EXPECT_EQ(t2->modeId, B);
  EXPECT_EQ(e->modeId, C);
  // The whole cascade makes one report, and T2 is missing from it because nothing on it changed.
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_EQ(touchedIds(), QStringList({"G", "T1", "E"}));
}

TEST_F(TagInheritanceTest, ModeFromNoneFillsOnlyRecordsWithoutMode) {
  auto g = goal("G");
  auto t1 = task("T1", {.goalId = "G"});
  auto t2 = task("T2", {.eventIds = {"E"}, .modeId = B, .goalId = "G"});
  auto e = event("E", noon, 60, {.taskIds = {"T2"}});

  // The old mode is none here, so the records that match it are those without a mode.
  tagInheritance.setMode(g, C);

  EXPECT_EQ(t1->modeId, C);
  EXPECT_EQ(t2->modeId, B);
  // The flow goes on below a record that kept its own mode.
  EXPECT_EQ(e->modeId, C);
}

TEST_F(TagInheritanceTest, SameModeOrClearingNoModeTouchesNothing) {
  auto g = goal("G");
  g->modeId = A;
  auto t = task("T", {.goalId = "G"});
  clearTouches();
  tagInheritance.setMode(g, A);
  // T has no mode, so clearing it changes nothing, although its goal does have one.
  tagInheritance.clearMode(t);
  EXPECT_TRUE(touches.empty());

  tagInheritance.clearMode(g);
  EXPECT_FALSE(g->modeId);
  EXPECT_EQ(touchedIds(), QStringList({"G"}));
}

TEST_F(TagInheritanceTest, ModeStaysOffOtherGoalsWhilePathReachesThem) {
  auto g = goal("G", "c", {"P"});
  auto p = goal("P");
  canvas("Sub", QStringLiteral("G"));
  auto s = goal("S", "Sub");
  // The id "gone" belongs to no event; the walk has to step over such an id and still reach E.
  auto t = task("T", {.eventIds = {"E", "gone"}, .goalId = "G"});
  auto st = task("ST", {.parentId = "T"});
  auto pt = task("PT", {.goalId = "P"});
  auto e = event("E", noon, 60, {.taskIds = {"T"}});

  // Stops at P, a dependency, and at S, a goal on G's sub-canvas. PT is out of reach too, since it
  // hangs below P.
  tagInheritance.setMode(g, A);
  EXPECT_EQ(t->modeId, A);
  EXPECT_EQ(st->modeId, A);
  EXPECT_EQ(e->modeId, A);
  EXPECT_FALSE(p->modeId);
  EXPECT_FALSE(s->modeId);
  EXPECT_FALSE(pt->modeId);

  clearTouches();
  tagInheritance.applyPath(g, "path");
  for (const auto& r : std::vector<ModelObjectPtr>{g, t, st, e, p, pt, s}) {
    EXPECT_EQ(recordPathIds(r), QStringList({"path"}));
  }
  // The order is part of the check: G, its task with subtask and event, then the dependency P with
  // its task, then the goal on the sub-canvas.
  EXPECT_EQ(touchedIds(), QStringList({"G", "T", "ST", "E", "P", "PT", "S"}));
}

TEST_F(TagInheritanceTest, PathWalkEndsOnLoopsAndGoesOnBelowCarriers) {
  auto g1 = goal("G1", "c", {"G2"});
  auto g2 = goal("G2", "c", {"G1"});
  // A goal that sits on its own sub-canvas.
  canvas("Own", QStringLiteral("G3"));
  auto g3 = goal("G3", "Own");
  // Makes G3 reachable from G1 by way of G2, so that one walk meets both loops.
  g2->dependencyIds.append("G3");
  g1->pathIds = {"path"};
  auto t = task("T", {.goalId = "G1"});
  clearTouches();

  tagInheritance.applyPath(g1, "path");

  // G1 already carried the path, so it is not reported, yet the walk still goes on to everything
  // below it.
  EXPECT_EQ(touchedIds(), QStringList({"T", "G2", "G3"}));
  EXPECT_EQ(g1->pathIds, QStringList({"path"}));
  EXPECT_EQ(g3->pathIds, QStringList({"path"}));
}

TEST_F(TagInheritanceTest, SeriesMasterReachesTheSeriesAnOccurrenceOnlyItself) {
  auto master = task("M", {.recurrence = Recurrence(RecurrenceFreq::daily), .seriesId = "S"});
  auto o1 = task("O1", {.seriesId = "S"});
  auto o2 = task("O2", {.eventIds = {"E2"}, .seriesId = "S"});
  auto o1sub = task("O1sub", {.parentId = "O1"});
  auto e2 = event("E2", noon, 60, {.taskIds = {"O2"}});

  // Set on the task that holds the recurrence, the mode reaches O1 and O2 by their series, O1sub
  // by its parent and E2 through O2.
  tagInheritance.setMode(master, A);
  for (const auto& r : std::vector<ModelObjectPtr>{master, o1, o2, o1sub, e2}) {
    EXPECT_EQ(recordModeId(r), A);
  }

  // O1 has a series but no recurrence, so the change goes down to its subtask and not sideways to
  // O2 or up to the master.
  tagInheritance.setMode(o1, B);
  EXPECT_EQ(o1->modeId, B);
  EXPECT_EQ(o1sub->modeId, B);
  EXPECT_EQ(master->modeId, A);
  EXPECT_EQ(o2->modeId, A);
}

TEST_F(TagInheritanceTest, InheritTagsTakesModeAndMissingPathsButNoLabels) {
  auto g = goal("G");
  g->pathIds = {"p1", "p2"};
  g->labelIds = {"gl"};
  Task child({.id = "T",
              .name = "T",
              .estimatedMinutes = 30,
              .pathIds = {"p2"},
              .modeId = A,
              .labelIds = {"own"}});
  clearTouches();

  // The goal has no mode, and the child takes that over by losing A. Only p1 is appended, as p2 is
  // already there and keeps its place.
  tagInheritance.inheritTags(*g, child);

  EXPECT_FALSE(child.modeId);
  EXPECT_EQ(child.pathIds, QStringList({"p2", "p1"}));
  EXPECT_EQ(child.labelIds, QStringList({"own"}));
  // The child is changed in place and nothing is reported, so reporting is left to the caller.
  EXPECT_TRUE(touches.empty());
}

TEST_F(TagInheritanceTest, LabelsKeepTheirCountAndDeletingTheTagRemovesAll) {
  auto label = tag("L", TagKind::Label);
  auto t = task("T");
  tagInheritance.addLabel(t, "L");
  // Labels may repeat: a second add gives two entries, and one removal takes away just one of
  // them.
  tagInheritance.addLabel(t, "L");
  EXPECT_EQ(t->labelIds, QStringList({"L", "L"}));
  tagInheritance.removeLabel(t, "L");
  EXPECT_EQ(t->labelIds, QStringList({"L"}));
  // Brings the count back to two, so that the deletion below has a duplicate to remove.
  tagInheritance.addLabel(t, "L");

  clearTouches();
  tagInheritance.removeLabel(t, "other");
  EXPECT_TRUE(touches.empty());

  tagInheritance.deleteTag(label);
  EXPECT_TRUE(t->labelIds.isEmpty());
}

TEST_F(TagInheritanceTest, DeletingAModeClearsLiveAndTombstonesButReportsOnlyLive) {
  auto mode = tag("M", TagKind::Mode);
  auto t = task("T", {.modeId = "M"});
  auto other = task("Other", {.modeId = A});
  auto g = goal("G");
  g->modeId = "M";
  // The deleted id stands in the list twice, to show that both copies go and the other entry
  // stays.
  g->pathIds = {"M", "x", "M"};
  auto gone = event("Gone", noon, 60, {.modeId = "M"});
  events.softDelete(*gone);
  // Taken after the soft delete, so any later difference could only come from the scrubbing.
  const int goneEdits = gone->editCount;
  clearTouches();

  tagInheritance.deleteTag(mode);

  EXPECT_TRUE(mode->deleted);
  EXPECT_FALSE(t->modeId);
  EXPECT_FALSE(g->modeId);
  EXPECT_EQ(g->pathIds, QStringList({"x"}));
  EXPECT_FALSE(gone->modeId);
  // The tombstone loses its mode without counting an edit, and it is left out of the report as
  // well.
  EXPECT_EQ(gone->editCount, goneEdits);
  EXPECT_EQ(other->modeId, A);
  EXPECT_EQ(touchedIds(), QStringList({"M", "T", "G"}));

  // A tag that is no longer live scrubs nothing.
  t->modeId = "M";
  clearTouches();
  tagInheritance.deleteTag(mode);
  EXPECT_EQ(t->modeId, "M");
  EXPECT_TRUE(touches.empty());
}

TEST_F(TagInheritanceTest, CascadeBatchSharesOneReportPerCascadeAndSurvivesAThrow) {
  auto g = goal("G");
  auto h = goal("H");
  clearTouches();
  tagInheritance.cascadeBatch([&] {
    tagInheritance.applyPath(g, "p1");
    tagInheritance.applyPath(h, "p1");
  });
  // Batching shares the work between cascades but does not merge their reports, so two calls still
  // give two.
  EXPECT_EQ(touches.size(), 2u);

  EXPECT_THROW(tagInheritance.cascadeBatch([&] {
    tagInheritance.applyPath(g, "p2");
    throw std::runtime_error("stop");
  }),
               std::runtime_error);

  // The index of the failed cascade is gone: a task added since is reached.
  auto t = task("T", {.goalId = "G"});
  tagInheritance.setMode(g, A);
  EXPECT_EQ(t->modeId, A);
}

TEST_F(TagInheritanceTest, AccessorsOnRecordsWithoutTags) {
  auto c = canvas("C");
  EXPECT_TRUE(recordPathIds(c).isEmpty());
  EXPECT_FALSE(recordModeId(c));
  EXPECT_TRUE(recordLabelIds(c).isEmpty());
  // A canvas has no mode to hold, so the setter does nothing and the getter still finds none. The
  // getter also accepts null.
  setRecordModeId(c, A);
  EXPECT_FALSE(recordModeId(c));
  EXPECT_FALSE(recordModeId(nullptr));

  auto t = task("T", {.labelIds = {"L"}});
  setRecordModeId(t, A);
  EXPECT_EQ(recordModeId(t), A);
  EXPECT_EQ(recordLabelIds(t), QStringList({"L"}));
}

}  // namespace

// Every record of every store by table and id, without the stamps.
std::map<QString, Json> contentOf(ServiceFixture& f) {
  std::map<QString, Json> out;
  // A store missing from this list would let an undo that fails to restore it pass unseen.
  const std::vector<RecordStoreBase*> stores = {&f.events,  &f.tasks,    &f.tags,
                                                &f.goals,   &f.canvases, &f.calendars,
                                                &f.weather, &f.chapters, &f.templates};
  for (RecordStoreBase* store : stores) {
    store->forEachEntity([&](const std::shared_ptr<SyncEntity>& r) {
      Json json = r->toJson();
      // These two stamps may differ after an undo even when the content is back, so they would
      // spoil the comparison.
      json.erase("updatedAt");
      json.erase("serverSeq");
      out[store->table() + QLatin1Char('/') + r->recordId()] = std::move(json);
    });
  }
  return out;
}

TEST_F(TagInheritanceTest, UndoAndRedoOfATagDeletionRestoreScrubbedTombstonesExactly) {
  undo.enable();
  tag("L", TagKind::Label);
  auto mode = tag("M", TagKind::Mode);
  task("T", {.modeId = "M", .labelIds = {"L"}});
  // The task goes first, so it is already a tombstone when the tag deletion scrubs its mode.
  undo.transact(QStringLiteral("Delete task"), [&] { service.deleteTask("T"); });
  const auto taskDeleted = contentOf(*this);
  undo.transact(QStringLiteral("Delete tag"), [&] { tagInheritance.deleteTag(mode); });
  const auto tagDeleted = contentOf(*this);
  ASSERT_FALSE(tasks.anyById("T")->modeId);

  // Takes back the tag deletion alone. The contents match only if the tombstone of T has its mode
  // again, and the second undo then returns T alive with that mode.
  undo.undo();
  EXPECT_EQ(contentOf(*this), taskDeleted);
  undo.undo();
  EXPECT_EQ(tasks.byId("T")->modeId, "M");

  undo.redo();
  EXPECT_EQ(contentOf(*this), taskDeleted);
  undo.redo();
  EXPECT_EQ(contentOf(*this), tagDeleted);
}
