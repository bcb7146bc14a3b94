/*
 * Checks how calendars and their entries are read from JSON and written back: the defaults for
 * missing keys, what makes a calendar a subscription, and how times are treated. Tests that
 * compare local with UTC times pin the zone to Berlin, so the expected strings do not depend on
 * the machine.
 */
#include <gtest/gtest.h>

#include "models/calendar.h"
#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::ScopedTimeZone;

TEST(Calendar, MapWithOnlyIdReadsAnEnabledLocalList) {
  // Pins the present, because a missing createdAt is filled from the clock.
  FakeClock clock(DateTime::local(2026, 3, 7, 12));
  const auto cal = Calendar::fromJson(Json{{"id", "cal"}});
  EXPECT_EQ(cal->name, "");
  EXPECT_EQ(cal->fileName, "");
  EXPECT_EQ(cal->sourceUrl, "");
  EXPECT_EQ(cal->sourceKind, "ics");
  EXPECT_FALSE(cal->lastFetchedAt);
  EXPECT_TRUE(cal->enabled);
  EXPECT_FALSE(cal->ghostNewEvents);
  EXPECT_FALSE(cal->defaultModeId);
  EXPECT_TRUE(cal->items.isEmpty());
  EXPECT_EQ(cal->createdAt, DateTime::local(2026, 3, 7, 12));
  EXPECT_FALSE(cal->isSubscription());
}

TEST(Calendar, SubscriptionsAreThoseWithASource) {
  // A file name alone does not make a subscription. The source need not be a URL either: "primary"
  // counts too.
  EXPECT_FALSE(Calendar({.id = "a", .name = "Import", .fileName = "x.ics"}).isSubscription());
  EXPECT_TRUE(Calendar({.id = "b", .name = "Feed", .sourceUrl = "webcal://example.com/f.ics"})
                  .isSubscription());
  EXPECT_TRUE(Calendar({.id = "c", .name = "G", .sourceUrl = "primary", .sourceKind = "google"})
                  .isSubscription());
}

TEST(Calendar, LastFetchedAtIsReadLeniently) {
  ScopedTimeZone tz("Europe/Berlin");
  const DateTime fetched = DateTime::local(2026, 7, 1, 9, 45);
  const Json written = Calendar({.id = "c", .name = "F", .lastFetchedAt = fetched}).toJson();
  // Berlin is two hours ahead of UTC in July, so 09:45 local is written as 07:45Z.
  EXPECT_EQ(written["lastFetchedAt"], "2026-07-01T07:45:00.000Z");
  const auto back = Calendar::fromJson(written);
  ASSERT_TRUE(back->lastFetchedAt);
  EXPECT_EQ(*back->lastFetchedAt, fetched);
  EXPECT_FALSE(back->lastFetchedAt->isUtc());

  // Unreadable text leaves the field unset and the calendar still loads. 30 February is refused
  // too, not rolled over into March.
  for (const char* text : {"never", "", "2026-02-30T10:00:00Z"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Calendar::fromJson(Json{{"id", "c"}, {"lastFetchedAt", text}})->lastFetchedAt);
  }
  // A date without a time or zone is read as local midnight.
  const auto local = Calendar::fromJson(Json{{"id", "c"}, {"lastFetchedAt", "2026-07-01"}});
  ASSERT_TRUE(local->lastFetchedAt);
  EXPECT_EQ(*local->lastFetchedAt, DateTime::local(2026, 7, 1));
}

TEST(Calendar, EntryDefaultsAndKind) {
  ScopedTimeZone tz("Europe/Berlin");
  // Unlike lastFetchedAt, which comes back as local time, an entry's start given in UTC stays in
  // UTC.
  const CalendarItem item = CalendarItem::fromJson(
      Json{{"eventId", "e1"}, {"start", "2026-03-07T10:00:00.000Z"}});
  EXPECT_EQ(item.uid, "");
  EXPECT_EQ(item.name, "");
  EXPECT_EQ(item.notes, "");
  EXPECT_EQ(item.durationMinutes, 60);
  EXPECT_EQ(item.kind, "event");
  EXPECT_TRUE(item.taskIds.isEmpty());
  EXPECT_TRUE(item.labelIds.isEmpty());
  EXPECT_FALSE(item.modeId);
  // The start keeps the zone it was written with.
  EXPECT_TRUE(item.start.isUtc());
  EXPECT_EQ(item.start, DateTime::utc(2026, 3, 7, 10));

  const Json json = item.toJson();
  // The default kind is left out when writing, so reading must supply "event" again for the round
  // trip to hold.
  EXPECT_FALSE(json.contains("kind"));
  EXPECT_EQ(json["start"], "2026-03-07T10:00:00.000Z");
  EXPECT_EQ(CalendarItem::fromJson(json).kind, "event");
}
