/*
 * Reads tags from JSON and checks how the kind is chosen and what a map with only an id gives.
 */
#include <gtest/gtest.h>

#include "models/tag.h"

using namespace lumenfold;

TEST(Tag, KindReadsOnlyExactNamesElseLabel) {
  // Matching is case-sensitive, so "Path" gives a label, as do unknown names and null.
  const struct {
    Json kind;
    TagKind expected;
  } cases[] = {
      {"path", TagKind::Path},  {"mode", TagKind::Mode},   {"label", TagKind::Label},
      {"Path", TagKind::Label}, {"MODE", TagKind::Label},  {"goal", TagKind::Label},
      {nullptr, TagKind::Label},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.dump());
    EXPECT_EQ(Tag::fromJson(Json{{"id", "t"}, {"kind", c.kind}})->kind, c.expected);
  }
}

TEST(Tag, MapWithOnlyIdReadsAPlainLabel) {
  // Fixed before reading, because a missing createdAt takes the current time.
  FakeClock clock(DateTime::local(2026, 3, 7, 12));
  const auto tag = Tag::fromJson(Json{{"id", "t1"}});
  EXPECT_EQ(tag->kind, TagKind::Label);
  EXPECT_EQ(tag->name, "");
  EXPECT_FALSE(tag->colorValue);
  EXPECT_FALSE(tag->originGoalId);
  EXPECT_EQ(tag->createdAt, DateTime::local(2026, 3, 7, 12));
  EXPECT_EQ(tag->recordKind(), RecordKind::Tag);
}
