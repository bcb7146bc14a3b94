// Data that only a merge of two devices' edits can produce must not crash
// or loop the services.
#include <gtest/gtest.h>

#include "event_fixture.h"
#include "service_fixture.h"
#include "state/stores/record_list.h"

using namespace lumenfold;
using namespace lumenfold::test;

TEST(MergedData, DeletingTasksThatAreEachOthersParentEnds) {
  ServiceFixture f;
  f.task("a", {.parentId = QString("b")});
  f.task("b", {.parentId = QString("a")});
  f.task("self", {.parentId = QString("self")});
  f.service.deleteTask("a");
  EXPECT_FALSE(f.tasks.byId("a"));
  EXPECT_FALSE(f.tasks.byId("b"));
  f.service.deleteTask("self");
  EXPECT_FALSE(f.tasks.byId("self"));
}

TEST(MergedData, HabitInstancesThatAreEachOthersParentAreRemovedOnce) {
  EventFixture f;
  auto anchor = f.event("anchor", DateTime::local(2026, 3, 7, 9));
  f.task("a", {.parentId = QString("b"), .cueAnchorEventId = QString("anchor")});
  f.task("b", {.parentId = QString("a")});
  f.eventService.deleteEvent("anchor");
  EXPECT_FALSE(f.events.byId("anchor"));
  EXPECT_FALSE(f.tasks.byId("a"));
  EXPECT_FALSE(f.tasks.byId("b"));
}

TEST(MergedData, AppendingATaskDeletedMidDragChangesNothing) {
  ServiceFixture f;
  auto target = f.task("target");
  auto dragged = f.task("dragged", {.batchId = QString("batch")});
  f.tasks.softDelete(*dragged);
  EXPECT_FALSE(f.service.appendToBatch(dragged, 5, target));
  EXPECT_FALSE(target->batchId);
}

TEST(MergedData, StoreEditsLandOnTheRecordTheCallerHolds) {
  ServiceFixture f;
  auto goal = f.goals.create("c", "u1", std::nullopt, 0, 0);
  // A merge gives the held record the merged values; it stays the store's.
  auto merged = Goal::fromJson(goal->toJson());
  merged->name = "Merged";
  f.goals.put(merged);
  EXPECT_EQ(goal->name, "Merged");
  f.goals.rename(goal, "Renamed");
  EXPECT_EQ(f.goals.byId(goal->id), goal);
  EXPECT_EQ(goal->name, "Renamed");
  EXPECT_TRUE(goal->dirty);
}

TEST(RecordList, AWalkFailsLoudlyWhenTheListChangesUnderIt) {
  ServiceFixture f;
  for (int i = 0; i < 40; ++i) f.task(QString::number(i));
  EXPECT_THROW(
      {
        for (const auto& t : f.tasks.live()) f.tasks.softDelete(*t);
      },
      ConcurrentModificationError);
  // A copied walk is the way to change the store while walking it.
  for (const auto& t : f.tasks.live().toVector()) f.tasks.softDelete(*t);
  EXPECT_TRUE(f.tasks.live().empty());
}
