/*
 * Checks the defaults and status names of a goal, and the tag fields it shares with other types
 * through a base class. Equal tag lists and ids are pooled to save memory, so the later tests make
 * sure that sharing stays invisible: changing one goal, or a buffer its text came from, must not
 * alter another.
 */
#include <gtest/gtest.h>

#include "models/goal.h"

using namespace lumenfold;

TEST(Goal, MapWithOnlyIdReadsDefaults) {
  // createdAt is missing from the map and is taken from this clock.
  FakeClock clock(DateTime::local(2026, 3, 7, 12));
  const auto goal = Goal::fromJson(Json{{"id", "g1"}});
  EXPECT_EQ(goal->id, "g1");
  EXPECT_EQ(goal->canvasId, "");
  EXPECT_EQ(goal->name, "");
  EXPECT_EQ(goal->status, GoalStatus::Auto);
  EXPECT_FALSE(goal->accomplished);
  EXPECT_EQ(goal->x, 0.0);
  EXPECT_EQ(goal->y, 0.0);
  EXPECT_TRUE(goal->assigneeUids.isEmpty());
  EXPECT_TRUE(goal->dependencyIds.isEmpty());
  EXPECT_TRUE(goal->pathIds.isEmpty());
  EXPECT_TRUE(goal->labelIds.isEmpty());
  EXPECT_FALSE(goal->modeId);
  EXPECT_FALSE(goal->linkTargetId);
  EXPECT_FALSE(goal->habitId);
  EXPECT_FALSE(goal->dueDate);
  EXPECT_EQ(goal->createdAt, DateTime::local(2026, 3, 7, 12));
  EXPECT_EQ(goal->ownerId, "default");
}

TEST(Goal, StatusReadsOnlyExactNames) {
  const struct {
    Json status;
    GoalStatus expected;
  } cases[] = {
      {"auto", GoalStatus::Auto},       {"active", GoalStatus::Active},
      {"inactive", GoalStatus::Inactive}, {"Active", GoalStatus::Auto},
      {"INACTIVE", GoalStatus::Auto},   {" active", GoalStatus::Auto},
      {"paused", GoalStatus::Auto},     {nullptr, GoalStatus::Auto},
  };
  // Matching is exact in case and spacing. Anything else, null included, falls back to Auto and
  // does not make the read fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.dump());
    EXPECT_EQ(Goal::fromJson(Json{{"id", "g"}, {"status", c.status}})->status, c.expected);
  }
  EXPECT_EQ(goalStatusFromName(std::nullopt), GoalStatus::Auto);
}

TEST(Goal, TaggableFieldsAreSharedThroughTheBase) {
  Goal goal({.id = "g", .canvasId = "c", .name = "n", .pathIds = {"p"}, .modeId = "m",
             .labelIds = {"l", "l"}});
  Taggable& tags = goal;
  // Takes away one of the two equal labels, so one "l" is left. Duplicates are therefore kept and
  // not merged.
  tags.labelIds.removeOne("l");
  tags.modeId.reset();
  const Json json = goal.toJson();
  EXPECT_EQ(json["labelIds"], Json::array({"l"}));
  EXPECT_TRUE(json["modeId"].is_null());
  EXPECT_EQ(json["pathIds"], Json::array({"p"}));
}

TEST(Goal, EqualTagListsShareOneArrayUntilOneChanges) {
  Goal a({.id = "a", .pathIds = {"p1", "p2"}, .labelIds = {"l", "l"}});
  const auto b =
      Goal::fromJson(Json{{"id", "b"}, {"pathIds", {"p1", "p2"}}, {"labelIds", {"l", "l"}}});
  // Compares addresses, not contents: a list given to the constructor and one read from JSON end
  // up in the same array. constData() is used because it does not detach a shared list.
  EXPECT_EQ(a.pathIds.constData(), b->pathIds.constData());
  EXPECT_EQ(a.labelIds.constData(), b->labelIds.constData());

  // Qt lists copy on write, so these edits give a its own arrays and leave the pooled ones as they
  // were.
  a.labelIds.removeOne("l");
  a.pathIds[0] = "p3";
  EXPECT_EQ(b->labelIds, QStringList({"l", "l"}));
  EXPECT_EQ(b->pathIds, QStringList({"p1", "p2"}));
  // A goal built after the change still gets the original pooled array.
  EXPECT_EQ(Goal({.id = "c", .pathIds = {"p1", "p2"}}).pathIds.constData(), b->pathIds.constData());
}

TEST(Goal, PooledTagIdsOutliveABorrowedBuffer) {
  char16_t buffer[] = u"label-1";
  // fromRawData does not copy, so this string goes on reading the buffer.
  const QString borrowed = QString::fromRawData(reinterpret_cast<const QChar*>(buffer), 7);
  const Goal first({.id = "a", .modeId = borrowed, .labelIds = {borrowed}});
  const Goal second({.id = "b", .modeId = QString("label-1"), .labelIds = {QString("label-1")}});
  // Turns the buffer's text into "label-2". Had the pool kept the borrowed string, both goals
  // would now show the new text.
  buffer[6] = u'2';
  EXPECT_EQ(*second.modeId, "label-1");
  EXPECT_EQ(second.labelIds, QStringList{"label-1"});
  EXPECT_EQ(*first.modeId, "label-1");
}
