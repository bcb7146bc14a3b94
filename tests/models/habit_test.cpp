/*
 * Checks the fallback names of a habit's enums, its defaults, and that two habits do not share a
 * task list.
 */
#include "models/habit.h"

#include <gtest/gtest.h>

using namespace lumenfold;

TEST(Habit, EnumNamesFallBack) {
  EXPECT_EQ(habitTypeFromName(Json("logging")), HabitType::logging);
  EXPECT_EQ(habitTypeFromName(Json("cued")), HabitType::cued);
  // Unknown text, an empty string, null and even a number give the default and no error, so a
  // damaged value cannot stop a habit from loading.
  for (const Json& other : {Json("weekly"), Json(""), Json(nullptr), Json(1)})
    EXPECT_EQ(habitTypeFromName(other), HabitType::routine) << other.dump();
  EXPECT_EQ(cuePlacementFromName(Json("subtask")), CuePlacement::subtask);
  EXPECT_EQ(cuePlacementFromName(Json("after")), CuePlacement::after);
  for (const Json& other : {Json("around"), Json(nullptr), Json(true)})
    EXPECT_EQ(cuePlacementFromName(other), CuePlacement::before) << other.dump();
}

TEST(Habit, DefaultsAndOwnLists) {
  FakeClock clock(DateTime::local(2026, 3, 7, 12));
  Habit a({.id = "h1", .name = "Stretch"});
  const Habit b({.id = "h2", .name = "Read"});
  // Appending to one habit must leave the other's default list empty.
  a.taskIds.append("t1");
  EXPECT_TRUE(b.taskIds.isEmpty());
  EXPECT_EQ(a.createdAt, clock.now());
  EXPECT_EQ(a.ownerId, "default");
  EXPECT_EQ(a.toJson()["type"], "routine");
  EXPECT_EQ(a.toJson()["cuePlacement"], "before");
}
