/*
 * Pins how a published template is read from JSON, written back for the cache, sorted and
 * recognised by id. Reading is strict about field types but lenient about the time, and writing
 * leaves the payload out, so a cached copy read back has its date but no payload. The sort and the
 * id check are free functions tested apart from the JSON paths.
 */
#include <gtest/gtest.h>

#include "models/published_template.h"

using namespace lumenfold;

TEST(PublishedTemplate, ReadsWithDefaultsAndWritesTheCacheFormWithoutPayload) {
  const PublishedTemplate bare = PublishedTemplate::fromJson(Json{{"id", "p1"}});
  EXPECT_EQ(bare.kind, QStringLiteral("project"));
  EXPECT_EQ(bare.name, QString());
  EXPECT_FALSE(bare.payload);
  EXPECT_FALSE(bare.updatedAt);
  // Comparing the whole object also proves that an unset payload or updatedAt leaves no key
  // behind, not even a null one.
  EXPECT_EQ(bare.toJson(), (Json{{"id", "p1"}, {"ownerUid", ""}, {"authorName", ""}, {"kind", "project"},
                                 {"name", ""}, {"sourceId", ""}}));

  const PublishedTemplate full = PublishedTemplate::fromJson(
      Json{{"id", "p2"}, {"ownerUid", "u"}, {"authorName", "Ada"}, {"kind", "task"}, {"name", "Run"},
           {"sourceId", "t1"}, {"payload", "{}"}, {"updatedAt", "2026-03-10T12:00:00Z"}});
  EXPECT_EQ(full.payload, QStringLiteral("{}"));
  ASSERT_TRUE(full.updatedAt);
  // The text ends in Z, yet the value comes back as local time. It still equals the UTC value
  // below, because equality compares the instant.
  EXPECT_FALSE(full.updatedAt->isUtc());
  EXPECT_EQ(*full.updatedAt, DateTime::utc(2026, 3, 10, 12));
  const Json cached = full.toJson();
  EXPECT_FALSE(cached.contains("payload"));
  EXPECT_EQ(cached["updatedAt"], "2026-03-10T12:00:00.000Z");
  EXPECT_EQ(PublishedTemplate::fromJson(cached).updatedAt, full.updatedAt);
}

TEST(PublishedTemplate, AFieldOfAnotherTypeFailsTheReadButABadTimeIsOnlyDropped) {
  struct Case {
    const char* what;
    Json json;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"id a number", {{"id", 3}}, true},
      {"no id", {{"name", "x"}}, true},
      {"name a list", {{"id", "a"}, {"name", Json::array()}}, true},
      {"payload a map", {{"id", "a"}, {"payload", Json::object()}}, true},
      {"kind a number", {{"id", "a"}, {"kind", 1}}, true},
      {"not a map", Json::array({"a"}), true},
      {"time a number", {{"id", "a"}, {"updatedAt", 12}}, false},
      {"time not ISO", {{"id", "a"}, {"updatedAt", "yesterday"}}, false},
      {"null name", {{"id", "a"}, {"name", nullptr}}, false},
  };
  for (const Case& c : cases) {
    if (c.fails) {
      EXPECT_THROW(PublishedTemplate::fromJson(c.json), TypeError) << c.what;
    } else {
      // None of the lenient cases holds a usable time, so one check shows both that the read
      // succeeds and that the time stays unset.
      EXPECT_FALSE(PublishedTemplate::fromJson(c.json).updatedAt) << c.what;
    }
  }
}

TEST(PublishedTemplate, SortsNewestFirstWithUndatedLinksLast) {
  const auto at = [](const char* id, std::optional<DateTime> when) {
    PublishedTemplate t;
    t.id = QString::fromLatin1(id);
    t.updatedAt = when;
    return t;
  };
  // Undated entries are mixed in between dated ones; none1 must still come before none2
  // afterwards, so ties keep their input order.
  std::vector<PublishedTemplate> list = {at("none1", std::nullopt), at("old", DateTime::utc(2026, 1, 1)),
                                         at("none2", std::nullopt), at("new", DateTime::utc(2026, 2, 1))};
  sortPublished(list);
  QStringList order;
  for (const auto& t : list) order << t.id;
  EXPECT_EQ(order, (QStringList{"new", "old", "none1", "none2"}));
}

TEST(PublishedTemplate, OnlyUuidShapedIdsCountAsPublishedIds) {
  EXPECT_TRUE(isPublishedId(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")));
  EXPECT_TRUE(isPublishedId(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")));
  // The near misses add one character to a valid id. The newline matters because a regular
  // expression ending in $ can match just before a final one.
  for (const QString& bad : {QStringLiteral("a/b"), QStringLiteral("../x"), QStringLiteral(""),
                             QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e/"),
                             QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e\n"),
                             QString(10240, QChar('a'))}) {
    EXPECT_FALSE(isPublishedId(bad)) << bad.left(40).toStdString();
  }
}
