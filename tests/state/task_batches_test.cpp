/*
 * Checks how tasks are chained into batches: which joins are refused, how a join renumbers and
 * moves the tasks, and how removing or dissolving cleans up. A batch exists only through fields on
 * its tasks, namely an id, a position and the gap before each one, so the tests read the result
 * from the tasks themselves. The service returns a sentence when it refuses a join and nothing
 * when it succeeds. Edits without rights or without effect must leave touches empty.
 */
#include <gtest/gtest.h>

#include "service_fixture.h"

using namespace lumenfold;
using lumenfold::test::day;
using lumenfold::test::ServiceFixture;

namespace {

struct TaskBatchesTest : ::testing::Test, ServiceFixture {
  FakeClock clock{DateTime::local(2026, 3, 10, 15, 30)};

  // Tasks batched in the order given, each after the one before.
  std::vector<std::shared_ptr<Task>> batch(const QString& batchId, const QStringList& ids) {
    std::vector<std::shared_ptr<Task>> out;
    for (int i = 0; i < ids.size(); ++i) {
      // The first task gets a gap of 10 as well, which lets a test see whether a new head has its
      // gap reset.
      out.push_back(task(ids[i], {.batchId = batchId, .batchOrder = i, .batchGapBefore = 10}));
    }
    return out;
  }
  QStringList ids(const TaskService::TaskList& list) const {
    QStringList out;
    for (const auto& t : list) out.append(t->id);
    return out;
  }
};

TEST_F(TaskBatchesTest, RefusalSentences) {
  auto a = task("A");
  auto b = task("B");
  auto sub = task("Sub", {.parentId = "A"});
  batch("b1", {"X1", "X2"});
  auto x1 = tasks.byId("X1");
  auto x2 = tasks.byId("X2");
  auto shared = task("Shared");
  shared->shareId = "s";
  auto viewA = task("ViewA");
  auto viewB = task("ViewB");
  // Both are in the same share, so the rule about one shared space is met and the view-only rule
  // is what refuses.
  viewA->shareId = viewB->shareId = "view";
  viewOnlyShares.insert("view");
  const auto four = batch("b4", {"F1", "F2", "F3", "F4"});
  const auto three = batch("b3", {"T1", "T2", "T3"});
  const auto threeMore = batch("b3b", {"U1", "U2", "U3"});

  struct Case {
    std::shared_ptr<Task> dragged, target;
    std::optional<QString> sentence;
  };
  // Size counts both whole batches: 4 + 3 = 7 is over the limit of 6, while 3 + 3 = 6 just fits.
  const std::vector<Case> cases = {
      {x1, x1, "A task can't batch with itself."},
      {sub, b, "Subtasks can't join a batch."},
      {a, sub, "Subtasks can't join a batch."},
      {x2, x1, "Those tasks are already batched together."},
      {a, shared, "Tasks can only batch inside the same shared space — move it there first."},
      {viewA, viewB, "This shared space is view-only for you."},
      {four.front(), three.back(), "A batch holds at most 6 tasks."},
      {three.front(), threeMore.front(), std::nullopt},
      {a, b, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(service.batchAppendRefusal(c.dragged, c.target), c.sentence)
        << c.dragged->id.toStdString() << " on " << c.target->id.toStdString();
  }
  clearTouches();
  // The join applies the same rules before it writes anything, so a refused call changes no task
  // and reports nothing.
  EXPECT_EQ(service.appendToBatch(four.front(), 0, three.back()),
            QString("A batch holds at most 6 tasks."));
  EXPECT_TRUE(touches.empty());
  EXPECT_EQ(four.front()->batchId, "b4");
}

TEST_F(TaskBatchesTest, JoiningAnUnbatchedTargetMakesANewBatch) {
  auto target = task("Target", {.assignedDate = day(2026, 3, 12), .chapterId = "ch"});
  const auto dragged = batch("old", {"D1", "D2"});
  dragged[1]->assignedDate = day(2026, 3, 12);
  dragged[1]->chapterId = "ch";
  dragged[0]->shareId = dragged[1]->shareId = target->shareId = "s";

  // Dragging D2 brings D1 along, since the whole chain moves in its old order. The gap of 2000 is
  // cut to 1440 and goes to D1, now the first task after the target; D2 keeps its 10.
  EXPECT_FALSE(service.appendToBatch(dragged[1], 2000, target));

  ASSERT_TRUE(target->batchId);
  EXPECT_NE(target->batchId, "old");
  EXPECT_EQ(ids(service.batchOf(target)), QStringList({"Target", "D1", "D2"}));
  EXPECT_EQ(target->batchOrder, 0);
  EXPECT_EQ(dragged[0]->batchOrder, 1);
  EXPECT_EQ(dragged[1]->batchOrder, 2);
  EXPECT_EQ(dragged[0]->batchGapBefore, 1440);
  EXPECT_EQ(dragged[1]->batchGapBefore, 10);
  // The chain moves to the target's day and chapter; only moved tasks are claimed.
  EXPECT_EQ(dragged[0]->assignedDate, day(2026, 3, 12));
  EXPECT_EQ(dragged[0]->chapterId, "ch");
  EXPECT_EQ(dragged[0]->claimedBy, QStringList({"u1"}));
  // D2 was already on the target's day, so it did not move and gets no claim.
  EXPECT_TRUE(dragged[1]->claimedBy.isEmpty());
}

TEST_F(TaskBatchesTest, JoiningAnUndatedTargetDropsClaimsAndClampsNegativeGaps) {
  const auto target = batch("tb", {"T1", "T2"});
  auto dragged = task("D", {.assignedDate = day(2026, 3, 12), .claimedBy = {"u1", "u2"}});
  dragged->shareId = "s";
  for (const auto& t : target) t->shareId = "s";

  // Aimed at the first member, the task still joins at the end, at position 2 after 0 and 1. The
  // gap of -5 becomes 0.
  EXPECT_FALSE(service.appendToBatch(dragged, -5, target[0]));

  EXPECT_EQ(dragged->batchId, "tb");
  EXPECT_EQ(dragged->batchOrder, 2);
  EXPECT_EQ(dragged->batchGapBefore, 0);
  // Taking over the target's missing date leaves the task undated, and its claims go with the
  // date.
  EXPECT_FALSE(dragged->assignedDate);
  EXPECT_TRUE(dragged->claimedBy.isEmpty());
}

TEST_F(TaskBatchesTest, RemovingMembersRenumbersAndDissolvesABatchOfOne) {
  const auto three = batch("b", {"H", "M", "L"});
  service.removeFromBatch(three[0]);
  EXPECT_FALSE(three[0]->batchId);
  EXPECT_EQ(three[0]->batchGapBefore, 0);
  EXPECT_EQ(ids(service.batchMembers("b")), QStringList({"M", "L"}));
  EXPECT_EQ(three[1]->batchOrder, 0);
  // M is now the head and has nothing before it, so its gap of 10 is reset; L only moves up and
  // keeps its gap.
  EXPECT_EQ(three[1]->batchGapBefore, 0);
  EXPECT_EQ(three[2]->batchOrder, 1);
  EXPECT_EQ(three[2]->batchGapBefore, 10);

  // This would leave M alone, and a single task is no batch, so M loses its batch id too.
  service.removeFromBatch(three[2]);
  EXPECT_FALSE(three[1]->batchId);
  EXPECT_FALSE(three[2]->batchId);
  EXPECT_TRUE(service.batchMembers("b").empty());
}

TEST_F(TaskBatchesTest, MembersOrderByPositionThenId) {
  task("b2", {.batchId = "x", .batchOrder = 1});
  // Two tasks share position 1; the id breaks the tie, which gives the same order whatever the
  // order of creation.
  task("a2", {.batchId = "x", .batchOrder = 1});
  task("z", {.batchId = "x", .batchOrder = 0});
  EXPECT_EQ(ids(service.batchMembers("x")), QStringList({"z", "a2", "b2"}));
  auto alone = task("Alone");
  // For a task without a batch the result is the task itself, not an empty list.
  EXPECT_EQ(ids(service.batchOf(alone)), QStringList({"Alone"}));
}

TEST_F(TaskBatchesTest, DissolveAndGapsAskForEditRights) {
  const auto shared = batch("s", {"S1", "S2"});
  for (const auto& t : shared) t->shareId = "view";
  viewOnlyShares.insert("view");
  clearTouches();
  // All three calls meet the view-only share and return without changing or reporting anything.
  service.dissolveBatch("s");
  service.setBatchGap(shared[1], 30);
  service.removeFromBatch(shared[0]);
  EXPECT_TRUE(touches.empty());
  EXPECT_EQ(shared[0]->batchId, "s");

  const auto own = batch("o", {"O1", "O2"});
  auto loose = task("Loose");
  // A gap has no meaning outside a batch, so the call is ignored.
  service.setBatchGap(loose, 30);
  EXPECT_EQ(loose->batchGapBefore, 0);
  service.setBatchGap(own[0], 45);
  EXPECT_EQ(own[0]->batchGapBefore, 45);
  clearTouches();
  // Setting the value it already has is not a change and must not cause a report.
  service.setBatchGap(own[0], 45);
  EXPECT_TRUE(touches.empty());

  service.dissolveBatch("o");
  for (const auto& t : own) {
    EXPECT_FALSE(t->batchId);
    EXPECT_EQ(t->batchOrder, 0);
    EXPECT_EQ(t->batchGapBefore, 0);
  }
}

}  // namespace
