/*
 * Feeds small JSON samples to the functions that turn Google and Microsoft Graph events into feed
 * items, and checks the dates, lengths, texts and refusals that come out. The later tests go one
 * step up: deltaRecords sorts a provider's change list into updates and removals, and
 * snapshotPlusDelta lays such records over the stored items of a calendar to rebuild a feed. The
 * tests share nothing but the time zone the fixture sets.
 */
#include <gtest/gtest.h>

#include "models/calendar.h"
#include "state/calendar_refresh/provider_events.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

Json parsed(const char* text) { return Json::parse(text); }

// In a zone west of UTC a careless all-day reading lands a day early.
class ProviderEventsTest : public ::testing::Test {
 protected:
  ScopedTimeZone zone_{"America/New_York"};
};

TEST_F(ProviderEventsTest, GoogleEventsMapDatesLengthsAndTexts) {
  struct Case {
    const char* event;
    DateTime start;
    int minutes;
    bool allDay;
  };
  // The first timed case starts at 09:00+01:00, which is 08:00 UTC, and its 45 minutes 59 seconds
  // count as 45. In the case from 7 to 10 March the clocks go forward on the 8th, so just 71 hours
  // pass; dividing elapsed time would give 4260 minutes instead of 3 * 1440 = 4320.
  const Case cases[] = {
      // All-day: the end date is exclusive; without an end one day.
      {R"({"id":"a","start":{"date":"2026-03-10"},"end":{"date":"2026-03-11"}})",
       DateTime::local(2026, 3, 10), 1440, true},
      {R"({"id":"a","start":{"date":"2026-03-10"}})", DateTime::local(2026, 3, 10), 1440, true},
      // Across the spring change the days are counted on the dates.
      {R"({"id":"a","start":{"date":"2026-03-07"},"end":{"date":"2026-03-10"}})",
       DateTime::local(2026, 3, 7), 3 * 1440, true},
      // Timed: minutes truncated; an end at or before the start, or none, is 60.
      {R"({"id":"t","start":{"dateTime":"2026-03-10T09:00:00+01:00"},"end":{"dateTime":"2026-03-10T09:45:59+01:00"}})",
       DateTime::utc(2026, 3, 10, 8), 45, false},
      {R"({"id":"t","start":{"dateTime":"2026-03-10T09:00:00Z"},"end":{"dateTime":"2026-03-10T09:00:00Z"}})",
       DateTime::utc(2026, 3, 10, 9), 60, false},
      {R"({"id":"t","start":{"dateTime":"2026-03-10T09:00:00Z"},"end":{"date":"2026-03-11"}})",
       DateTime::utc(2026, 3, 10, 9), 60, false},
  };
  for (const Case& c : cases) {
    const std::optional<IcsEvent> item = feedItemFromGoogleEvent(parsed(c.event));
    ASSERT_TRUE(item) << c.event;
    EXPECT_EQ(item->start, c.start) << c.event;
    // The timed starts are expected as UTC values, yet the item must hold a non-UTC one, so the
    // equality above compares instants and cannot catch a wrong form by itself.
    EXPECT_FALSE(item->start.isUtc()) << c.event;
    EXPECT_EQ(item->durationMinutes, c.minutes) << c.event;
    EXPECT_EQ(item->allDay, c.allDay) << c.event;
  }

  // Without a summary the name is empty. A blank link becomes no link, the location is trimmed,
  // and the description keeps its spaces.
  const auto texts = feedItemFromGoogleEvent(parsed(
      R"({"id":"x","start":{"date":"2026-03-10"},"htmlLink":"  ","description":"  keep  ",)"
      R"("location":" Room 4 "})"));
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->name, "");
  EXPECT_EQ(texts->url, std::nullopt);
  EXPECT_EQ(texts->description, "  keep  ");
  EXPECT_EQ(texts->location, "Room 4");
  EXPECT_TRUE(texts->categories.isEmpty());
  EXPECT_EQ(texts->mode, std::nullopt);

  for (const char* refused : {
           R"({"id":"","start":{"date":"2026-03-10"}})",
           R"({"id":"c","status":"cancelled","start":{"date":"2026-03-10"}})",
           R"({"id":"n"})",
           R"({"id":"d","start":{"date":"10/03/2026"}})",
           R"({"id":"d","start":{"dateTime":"tomorrow"}})",
           R"({"id":7,"start":{"date":"2026-03-10"}})",
       }) {
    EXPECT_FALSE(feedItemFromGoogleEvent(parsed(refused))) << refused;
  }
}

TEST_F(ProviderEventsTest, GraphEventsReadUtcTimesAndAllDayBoundaries) {
  // Midnight UTC to midnight UTC three days later: that date, three days,
  // although midnight UTC is the evening before in New York.
  const auto allDay = feedItemFromOutlookEvent(parsed(
      R"({"id":"o","isAllDay":true,"start":{"dateTime":"2026-03-10T00:00:00.0000000"},)"
      R"("end":{"dateTime":"2026-03-13T00:00:00.0000000"},"subject":" Trip ",)"
      R"("location":{"displayName":" Oslo "},"webLink":" https://x.test/e ","bodyPreview":" b "})"));
  ASSERT_TRUE(allDay);
  EXPECT_EQ(allDay->start, DateTime::local(2026, 3, 10));
  EXPECT_EQ(allDay->durationMinutes, 4320);
  EXPECT_TRUE(allDay->allDay);
  EXPECT_EQ(allDay->name, "Trip");
  EXPECT_EQ(allDay->location, "Oslo");
  EXPECT_EQ(allDay->url, "https://x.test/e");
  EXPECT_EQ(allDay->description, " b ");

  // Seven fractional digits, no zone: UTC.
  const auto timed = feedItemFromOutlookEvent(parsed(
      R"({"id":"t","start":{"dateTime":"2026-03-10T14:30:00.1234567"},)"
      R"("end":{"dateTime":"2026-03-10T15:00:00.0000000"}})"));
  ASSERT_TRUE(timed);
  // Microseconds are the finest part kept: .1234567 becomes 123 ms and 456 µs, and the seventh
  // digit is cut.
  EXPECT_EQ(timed->start, DateTime::utc(2026, 3, 10, 14, 30, 0, 123, 456));
  // From 14:30:00.123456 to 15:00 is just under 30 minutes, and truncation makes it 29.
  EXPECT_EQ(timed->durationMinutes, 29);
  EXPECT_EQ(timed->location, "");
  EXPECT_EQ(timed->url, std::nullopt);

  const auto open = feedItemFromOutlookEvent(parsed(R"({"id":"t","start":{"dateTime":"2026-03-10T14:30:00"}})"));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->durationMinutes, 60);
  EXPECT_EQ(parseGraphUtc("2026-03-10T14:30:00Z"), DateTime::utc(2026, 3, 10, 14, 30));
  EXPECT_EQ(parseGraphUtc("soon"), std::nullopt);

  for (const char* refused : {
           R"({"id":"r","@removed":{"reason":"deleted"},"start":{"dateTime":"2026-03-10T14:30:00"}})",
           R"({"id":"r","isCancelled":true,"start":{"dateTime":"2026-03-10T14:30:00"}})",
           R"({"id":"r","start":{"dateTime":"later"}})",
           R"({"id":"r"})",
       }) {
    EXPECT_FALSE(feedItemFromOutlookEvent(parsed(refused))) << refused;
  }
}

TEST_F(ProviderEventsTest, DeltaRecordsFollowEachProvidersRemovalsAndTheWindow) {
  const Json google = parsed(R"([
    {"id":"gone","status":"cancelled"},
    {"id":"odd"},
    {"start":{"date":"2026-03-10"}},
    {"id":"old","start":{"dateTime":"2026-02-07T12:00:00Z"}},
    {"id":"edge","start":{"dateTime":"2027-04-14T12:00:00Z"}},
    {"id":"late","start":{"dateTime":"2027-04-14T12:00:01Z"}},
    {"id":"kept","start":{"dateTime":"2026-03-11T12:00:00Z"}}
  ])");
  // The window reaches 400 days past the anchor, the last instant included: 14 April 2027 at
  // 12:00:00 is kept and one second later is not. The record of 7 February 2026 lies 31 days
  // before the anchor and is too old.
  const DateTime anchor = DateTime::utc(2026, 3, 10, 12);
  QStringList got;
  for (const DeltaRecord& r : deltaRecords("google", google, anchor)) {
    got << r.uid + (r.item ? "+" : "-");
  }
  // A cancelled record with an id is a removal and needs no start. Records with no id, or with
  // neither a start nor a cancellation, yield nothing, and those outside the window are left out
  // rather than turned into removals.
  EXPECT_EQ(got, (QStringList{"gone-", "edge+", "kept+"}));
  // Without an anchor nothing is filtered.
  EXPECT_EQ(deltaRecords("google", google, std::nullopt).size(), 5);

  const Json graph = parsed(R"([
    {"id":"a","@removed":{"reason":"deleted"}},
    {"id":"b","isCancelled":true},
    {"id":"c","status":"cancelled"},
    {"id":"d","start":{"dateTime":"2026-03-11T12:00:00"}}
  ])");
  got.clear();
  for (const DeltaRecord& r : deltaRecords("outlook", graph, anchor)) {
    got << r.uid + (r.item ? "+" : "-");
  }
  // For Outlook the status "cancelled" does not count as a removal, so c is just a record without
  // a start and is skipped.
  EXPECT_EQ(got, (QStringList{"a-", "b-", "d+"}));
}

TEST_F(ProviderEventsTest, SnapshotPlusDeltaKeepsStoredOrderAndTheLastRecordOfAnId) {
  Calendar calendar(Calendar::Args{.id = "c", .name = "C", .sourceUrl = "primary", .sourceKind = "google"});
  for (int i = 0; i < 10; ++i) {
    // Item 0 is stored as a chapter that starts at 9:00; its kind, not its time, makes it come
    // back as an all-day event.
    calendar.items.push_back(CalendarItem{.uid = QStringLiteral("e%1").arg(i),
                                          .name = QStringLiteral("E%1").arg(i),
                                          .start = DateTime::local(2026, 3, 1 + i, 9),
                                          .durationMinutes = 30,
                                          .notes = "n",
                                          .kind = i == 0 ? "chapter" : "event"});
  }
  IcsEvent changed{.id = "e3", .name = "Moved", .start = DateTime::local(2026, 4, 1, 9)};
  IcsEvent fresh{.id = "new", .name = "New", .start = DateTime::local(2026, 4, 2, 9)};

  // The changed event leaves its old place and goes to the end, so e4 moves up to index 3 and e3
  // is found at index 9.
  QList<IcsEvent> feed = snapshotPlusDelta(calendar, {{changed, "e3"}});
  ASSERT_EQ(feed.size(), 10);
  EXPECT_EQ(feed[0].id, "e0");
  EXPECT_TRUE(feed[0].allDay);
  EXPECT_EQ(feed[0].description, "n");
  EXPECT_EQ(feed[0].url, std::nullopt);
  EXPECT_EQ(feed[2].id, "e2");
  EXPECT_EQ(feed[3].id, "e4");
  EXPECT_EQ(feed[9].name, "Moved");

  // The later record wins at the first one's place; a removal drops it.
  feed = snapshotPlusDelta(calendar, {{fresh, "new"}, {changed, "e3"}, {std::nullopt, "new"}});
  // The last record for "new" is a removal, so it does not enter the feed; nine untouched items
  // plus e3 make ten.
  ASSERT_EQ(feed.size(), 10);
  EXPECT_EQ(feed[9].id, "e3");
  feed = snapshotPlusDelta(calendar, {{std::nullopt, "e5"}});
  EXPECT_EQ(feed.size(), 9);
}

}  // namespace
}  // namespace lumenfold::test
