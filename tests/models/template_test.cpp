/*
 * Reads and writes templates and their nested subtask and companion values as JSON, checking which
 * fields fall back to defaults and which are left out of the output.
 */
#include <gtest/gtest.h>

#include "models/template.h"

using namespace lumenfold;

TEST(Template, MapWithOnlyIdReadsDefaults) {
  // The map carries no creation time, so createdAt is taken from the clock; fixing it first makes
  // the exact comparison possible.
  FakeClock clock(DateTime::local(2026, 3, 7, 12));
  const auto t = Template::fromJson(Json{{"id", "tp"}});
  EXPECT_EQ(t->kind, "task");
  EXPECT_EQ(t->name, "");
  EXPECT_EQ(t->description, "");
  EXPECT_EQ(t->estimatedMinutes, 30);
  EXPECT_FALSE(t->modeId);
  EXPECT_TRUE(t->labelIds.isEmpty());
  EXPECT_TRUE(t->pathIds.isEmpty());
  EXPECT_FALSE(t->goalId);
  EXPECT_EQ(t->location, "");
  EXPECT_FALSE(t->toNextDay);
  EXPECT_FALSE(t->isDisposable);
  EXPECT_FALSE(t->toBacklog);
  EXPECT_TRUE(t->subtasks.isEmpty());
  EXPECT_TRUE(t->companions.isEmpty());
  EXPECT_TRUE(t->active);
  EXPECT_TRUE(t->showStats);
  EXPECT_FALSE(t->quickAccess);
  EXPECT_FALSE(t->quickAccessStartsNow);
  EXPECT_EQ(t->createdAt, DateTime::local(2026, 3, 7, 12));
}

TEST(Template, NestedValuesWriteOnlyWhatIsSet) {
  // The empty text and the 0 drop out of the output, so reading it back has to restore both for
  // the values to compare equal.
  const TemplateSubtaskDef bare{"Sweep", "", 0};
  EXPECT_EQ(bare.toJson().dump(), R"({"name":"Sweep"})");
  EXPECT_EQ(TemplateSubtaskDef::fromJson(bare.toJson()), bare);

  const TemplateCompanion plain{"tp2", false, 0};
  EXPECT_EQ(plain.toJson().dump(), R"({"templateId":"tp2"})");
  EXPECT_EQ(TemplateCompanion::fromJson(plain.toJson()), plain);

  const TemplateCompanion noId = TemplateCompanion::fromJson(Json{{"before", true}});
  EXPECT_EQ(noId.templateId, "");
  EXPECT_TRUE(noId.before);
  EXPECT_EQ(noId.gapMinutes, 0);
}

TEST(Template, EmptyCompanionsAreLeftOutButSubtasksAreNot) {
  const Template t({.id = "tp", .name = "Plain"});
  const Json json = t.toJson();
  // An empty subtask list is still written as [], while the companions key is missing; reading
  // gives an empty list either way.
  EXPECT_EQ(json["subtasks"], Json::array());
  EXPECT_FALSE(json.contains("companions"));
  const auto back = Template::fromJson(json);
  EXPECT_TRUE(back->subtasks.isEmpty());
  EXPECT_TRUE(back->companions.isEmpty());
}
