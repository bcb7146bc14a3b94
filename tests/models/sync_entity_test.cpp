/*
 * Exercises the sync fields that records share, through a minimal record that has only an id of
 * its own. Reading goes from the JSON through initFrom to initSync, and writing appends the sync
 * fields after the id. The tests cover defaults, zones, key order and refused input, and then the
 * date and enum helpers on their own.
 */
#include "models/sync_entity.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::ScopedTimeZone;

namespace {

struct Probe : SyncEntity {
  QString id;
  RecordKind recordKind() const override { return RecordKind::Tag; }
  const QString& recordId() const override { return id; }
  Json toJson() const override {
    // The id goes in first because appendSyncFields adds to the end of the map, and a test below
    // checks that order.
    Json map = {{"id", id.toStdString()}};
    appendSyncFields(map);
    return map;
  }
  static Probe fromJson(const Json& json) {
    Probe p;
    // A missing id or one that is not text throws here, before any sync field is read.
    p.id = json::requiredId(json);
    p.initSync(SyncEntity::initFrom(json));
    return p;
  }
};

}  // namespace

TEST(SyncEntity, MapWithOnlyIdReadsDefaults) {
  // A missing updatedAt takes the current time, so the clock has to be fixed before the record is
  // read.
  FakeClock clock(DateTime::local(2026, 3, 7, 12));
  const Probe p = Probe::fromJson(Json{{"id", "a"}});
  EXPECT_EQ(p.ownerId, "default");
  EXPECT_EQ(p.updatedAt, DateTime::local(2026, 3, 7, 12));
  EXPECT_FALSE(p.updatedAt.isUtc());
  EXPECT_FALSE(p.deleted);
  EXPECT_EQ(p.serverSeq, 0);
  EXPECT_FALSE(p.shareId);
  EXPECT_FALSE(p.dirty);
  EXPECT_TRUE(p.unsaved());
  EXPECT_EQ(p.editCount, 0);
}

TEST(SyncEntity, UpdatedAtReadsLocalAndWritesUtc) {
  ScopedTimeZone tz("Europe/Berlin");
  const Probe p = Probe::fromJson(Json{{"id", "a"}, {"updatedAt", "2026-03-07T10:00:00.000Z"}});
  EXPECT_FALSE(p.updatedAt.isUtc());
  // Berlin is one hour ahead of UTC in early March, so 10:00Z is held as 11:00 and written back as
  // 10:00Z.
  EXPECT_EQ(p.updatedAt.hour(), 11);
  EXPECT_EQ(p.toJson()["updatedAt"], "2026-03-07T10:00:00.000Z");
}

TEST(SyncEntity, SyncKeysComeLastAndShareIdOnlyWhenSet) {
  Probe p;
  p.id = "a";
  Json personal = p.syncFieldsToJson();
  ASSERT_EQ(personal.size(), 4u);
  std::vector<std::string> keys;
  for (auto it = personal.begin(); it != personal.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ownerId", "updatedAt", "deleted", "serverSeq"}));

  p.shareId = "s1";
  const Json shared = p.toJson();
  // The id, the four sync fields that are always written, and shareId.
  ASSERT_EQ(shared.size(), 6u);
  EXPECT_EQ(shared.begin().key(), "id");
  EXPECT_EQ(std::prev(shared.end()).key(), "shareId");
  EXPECT_EQ(shared["shareId"], "s1");
}

TEST(SyncEntity, ReadersRefuseWrongTypesAndBadDates) {
  // There is no conversion between types: 1 is not taken as true, nor "3" as a number.
  const Json bad[] = {
      Json{{"name", "no id"}},
      Json{{"id", 5}},
      Json{{"id", "a"}, {"deleted", 1}},
      Json{{"id", "a"}, {"serverSeq", "3"}},
      Json{{"id", "a"}, {"serverSeq", 1.5}},
      Json{{"id", "a"}, {"ownerId", false}},
  };
  for (const Json& j : bad) {
    SCOPED_TRACE(j.dump());
    EXPECT_THROW(Probe::fromJson(j), TypeError);
  }
  EXPECT_THROW(Probe::fromJson(Json{{"id", "a"}, {"updatedAt", "yesterday"}}), FormatError);
  // Nulls read as missing.
  const Probe p = Probe::fromJson(Json{{"id", "a"}, {"ownerId", nullptr}, {"shareId", nullptr}});
  EXPECT_EQ(p.ownerId, "default");
  EXPECT_FALSE(p.shareId);
}

// Unlike the reading of updatedAt, dateFrom does not convert: both texts keep hour 10, and only
// the Z decides whether the result is UTC. Null gives no date.
TEST(SyncEntity, DateFromKeepsTheZoneAsWritten) {
  ScopedTimeZone tz("Europe/Berlin");
  EXPECT_FALSE(SyncEntity::dateFrom(Json(nullptr)));
  const auto local = SyncEntity::dateFrom(Json("2026-03-07T10:00:00.000"));
  ASSERT_TRUE(local);
  EXPECT_FALSE(local->isUtc());
  EXPECT_EQ(local->hour(), 10);
  const auto utc = SyncEntity::dateFrom(Json("2026-03-07T10:00:00.000Z"));
  ASSERT_TRUE(utc);
  EXPECT_TRUE(utc->isUtc());
  EXPECT_EQ(utc->hour(), 10);
}

namespace {
enum class Freq { None, Daily, Weekly };
// Position links a name to its enumerator, so both lists must keep the same order and length.
constexpr std::array<std::string_view, 3> kFreqNames = {"none", "daily", "weekly"};
}  // namespace

TEST(SyncEntity, EnumByNameFallsBack) {
  EXPECT_EQ(enumByName(kFreqNames, Json("weekly"), Freq::None), Freq::Weekly);
  EXPECT_EQ(enumByName(kFreqNames, Json("fortnightly"), Freq::Daily), Freq::Daily);
  EXPECT_EQ(enumByName(kFreqNames, Json(nullptr), Freq::Daily), Freq::Daily);
  // A number is not taken as an index; 2 would otherwise give Weekly.
  EXPECT_EQ(enumByName(kFreqNames, Json(2), Freq::Daily), Freq::Daily);
  EXPECT_EQ(enumName(kFreqNames, Freq::Weekly), "weekly");
}
