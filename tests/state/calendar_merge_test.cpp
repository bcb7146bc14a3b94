/*
 * Tests how a parsed feed is merged into a calendar: which items and records are made, updated,
 * re-keyed or removed, and which records are touched. Each test usually merges once to set a
 * baseline, changes the entry list or the stored records, merges again and checks the returned
 * counts. Items remember what the source last said, while events and chapters are the records the
 * user can edit, so many checks compare the two sides.
 */
#include <gtest/gtest.h>

#include "calendar_fixture.h"

using namespace lumenfold;
using lumenfold::test::CalendarFixture;
using lumenfold::test::march;

namespace {

struct CalendarMergeTest : ::testing::Test, CalendarFixture {
  // Uses the calendar service while this object is still being built, which works because the
  // fixture base is complete before the first member initialiser runs.
  std::shared_ptr<Calendar> calendar = feed();
  QList<IcsEvent> three = {entry("a", "A", march(11, 9)), entry("b", "B", march(11, 10)),
                           entry("c", "C", march(11, 11))};

  // The body runs after the member initialisers, so touches recorded by the subscription in feed()
  // do not leak into a test's own checks.
  CalendarMergeTest() { clearTouches(); }

  QStringList itemKeys() const {
    QStringList keys;
    for (const CalendarItem& item : calendar->items) keys.append(item.uid);
    return keys;
  }
};

TEST_F(CalendarMergeTest, FirstMergeThenARepeatThatTouchesNothing) {
  // The counts read as added, removed, updated: three new entries give 3, 0, 0.
  EXPECT_EQ(calendarService.mergeFeed(calendar, three), (MergeCounts{3, 0, 0}));
  EXPECT_EQ(itemKeys(), QStringList({"a", "b", "c"}));
  EXPECT_EQ(events.live().size(), 3u);
  EXPECT_EQ(calendar->lastFetchedAt, clock.now());
  EXPECT_EQ(touches.size(), 1u);
  EXPECT_EQ(touchedIds().front(), calendar->id);

  clearTouches();
  const auto before = eventOf(*calendar, 0);
  // With false as the last argument, a merge that finds no change leaves even the calendar itself
  // untouched.
  EXPECT_EQ(calendarService.mergeFeed(calendar, three, false), (MergeCounts{0, 0, 0}));
  EXPECT_TRUE(touches.empty());
  // Compares pointers, so the merge must have kept the very same record, not made an equal one.
  EXPECT_EQ(eventOf(*calendar, 0), before);
}

TEST_F(CalendarMergeTest, AChangedEntryOverwritesTheRecordButKeepsTagsAndLinks) {
  calendarService.mergeFeed(calendar, three);
  const auto a = eventOf(*calendar, 0);
  // Edits the event directly and leaves the calendar item alone. The next merge still counts no
  // change, so the feed is compared with what the item remembers and not with the event.
  a->name = QStringLiteral("my title");
  a->labelIds = {QStringLiteral("L")};
  a->isHard = false;

  // Unchanged at the source: the user's edit stands.
  EXPECT_EQ(calendarService.mergeFeed(calendar, three, false), (MergeCounts{0, 0, 0}));
  EXPECT_EQ(a->name, "my title");

  // Name and start both change in one entry, which still counts as a single update.
  QList<IcsEvent> renamed = three;
  renamed[0].name = QStringLiteral("A2");
  renamed[0].start = march(11, 8);
  clearTouches();
  EXPECT_EQ(calendarService.mergeFeed(calendar, renamed, false), (MergeCounts{0, 0, 1}));
  EXPECT_EQ(calendar->items.at(0).name, "A2");
  EXPECT_EQ(a->name, "A2");
  EXPECT_EQ(a->start, march(11, 8));
  // Labels and the hard flag do not come from the entry, so they survive the same update that
  // replaces the user's title.
  EXPECT_EQ(a->labelIds, QStringList({"L"}));
  EXPECT_FALSE(a->isHard);
  EXPECT_EQ(touchedIds(), QStringList({calendar->id, a->id}));
}

// Location and link are copied to the event without being counted as an update, and without
// touching the calendar.
TEST_F(CalendarMergeTest, LinkAndPlaceFollowTheSourceQuietly) {
  calendarService.mergeFeed(calendar, three);
  QList<IcsEvent> moved = three;
  moved[1].location = QStringLiteral("Room 7");
  moved[1].url = QStringLiteral("https://x.test/b");
  moved[2].location.reset();  // no location given: the event keeps its own
  eventOf(*calendar, 2)->location = QStringLiteral("mine");
  clearTouches();
  EXPECT_EQ(calendarService.mergeFeed(calendar, moved, false), (MergeCounts{0, 0, 0}));
  EXPECT_EQ(eventOf(*calendar, 1)->location, "Room 7");
  EXPECT_EQ(eventOf(*calendar, 1)->sourceUrl, "https://x.test/b");
  EXPECT_EQ(eventOf(*calendar, 2)->location, "mine");
  // Event b is the one record that changed. Event c lost its source location but kept its own, so
  // it is not touched.
  EXPECT_EQ(touchedIds(), QStringList({eventOf(*calendar, 1)->id}));
}

// A lone uid is the key by itself. Once the uid occurs twice, both entries get the start appended,
// so the old key matches nothing: two added and one removed, although the 9 March entry is the
// same as before.
TEST_F(CalendarMergeTest, ARepeatedUidIsKeyedByStart) {
  calendarService.mergeFeed(calendar, {entry("r", "Weekly", march(9, 9))});
  const auto single = eventOf(*calendar, 0);
  const QList<IcsEvent> twice = {entry("r", "Weekly", march(9, 9)),
                                 entry("r", "Weekly moved", march(16, 10))};
  EXPECT_EQ(calendarService.mergeFeed(calendar, twice), (MergeCounts{2, 1, 0}));
  EXPECT_TRUE(single->deleted);
  EXPECT_EQ(itemKeys(), QStringList({"r|2026-03-09T09:00:00.000", "r|2026-03-16T10:00:00.000"}));
  EXPECT_EQ(events.live().size(), 2u);
}

// Without a uid the key is a hash sign, the name and the start. The two identical lunches on 11
// March share a key and collapse into one item, so three entries add two.
TEST_F(CalendarMergeTest, EntriesWithoutUidAreKeyedByNameAndStart) {
  const QList<IcsEvent> feed = {entry("", "Lunch", march(11, 12)),
                                entry("", "Lunch", march(11, 12)),
                                entry("", "Lunch", march(12, 12))};
  EXPECT_EQ(calendarService.mergeFeed(calendar, feed), (MergeCounts{2, 0, 0}));
  EXPECT_EQ(itemKeys(),
            QStringList({"#Lunch|2026-03-11T12:00:00.000", "#Lunch|2026-03-12T12:00:00.000"}));
}

TEST_F(CalendarMergeTest, TimedToAllDayMakesAChapterInTheSameSlot) {
  calendarService.mergeFeed(calendar, three);
  const auto b = eventOf(*calendar, 1);
  QList<IcsEvent> changed = three;
  changed[1] = allDayEntry("b", "B", 2026, 3, 11);
  // Swapping the kind of record counts as one update, not as one added and one removed, and the
  // item keeps its key and position.
  EXPECT_EQ(calendarService.mergeFeed(calendar, changed), (MergeCounts{0, 0, 1}));
  EXPECT_TRUE(b->deleted);
  EXPECT_EQ(itemKeys(), QStringList({"a", "b", "c"}));
  EXPECT_EQ(calendar->items.at(1).kind, "chapter");
  const auto chapter = chapterOf(*calendar, 1);
  ASSERT_TRUE(chapter);
  EXPECT_EQ(chapter->startDate, march(11));

  // The way back works alike: the chapter is deleted and the slot holds an event again.
  EXPECT_EQ(calendarService.mergeFeed(calendar, three), (MergeCounts{0, 0, 1}));
  EXPECT_TRUE(chapter->deleted);
  EXPECT_EQ(calendar->items.at(1).kind, "event");
}

TEST_F(CalendarMergeTest, AChangedChapterTakesNewDates) {
  calendarService.mergeFeed(calendar, {allDayEntry("t", "Trip", 2026, 3, 20, 2880)});
  const auto chapter = chapterOf(*calendar, 0);
  // 4320 minutes are three days, and the end date is the last day covered: 28, 29 and 30 March.
  // Berlin moves its clocks on 29 March 2026, so 4320 elapsed minutes after midnight on the 28th
  // would end at 01:00 on the 31st; the extra hour must not add a day.
  EXPECT_EQ(calendarService.mergeFeed(calendar, {allDayEntry("t", "Trip", 2026, 3, 28, 4320)}),
            (MergeCounts{0, 0, 1}));
  EXPECT_EQ(chapter->startDate, march(28));
  EXPECT_EQ(chapter->endDate, march(30));
}

TEST_F(CalendarMergeTest, DeletedRecordsStayDeletedAndVanishedOnesGo) {
  calendarService.mergeFeed(calendar, three);
  const auto a = eventOf(*calendar, 0);
  const auto b = eventOf(*calendar, 1);
  events.softDelete(*a);
  // This task has no place but event b, so losing the event must also release its claim. The dated
  // task below keeps its claim because its assigned date still places it.
  auto onlyThere = task("only", {.eventIds = {b->id}});
  onlyThere->shareId = QStringLiteral("s");
  onlyThere->claimedBy = {uid};
  auto dated = task("dated", {.assignedDate = march(11), .eventIds = {b->id}});
  dated->shareId = QStringLiteral("s");
  dated->claimedBy = {uid};

  // Drops b and renames a, whose event is already deleted, which gives one removed and one
  // updated.
  QList<IcsEvent> changed = {three[0], three[2]};
  changed[0].name = QStringLiteral("A2");
  EXPECT_EQ(calendarService.mergeFeed(calendar, changed), (MergeCounts{0, 1, 1}));
  EXPECT_EQ(calendar->items.at(0).name, "A2");
  // The item follows the source, yet it still points at the same deleted record.
  EXPECT_EQ(eventOf(*calendar, 0), a);  // not re-made
  EXPECT_TRUE(b->deleted);
  EXPECT_TRUE(onlyThere->eventIds.isEmpty());
  EXPECT_TRUE(onlyThere->claimedBy.isEmpty());
  EXPECT_TRUE(dated->eventIds.isEmpty());
  EXPECT_EQ(dated->claimedBy, QStringList({uid}));

  // The entry whose event the user deleted vanishes: counted all the same.
  EXPECT_EQ(calendarService.mergeFeed(calendar, {three[2]}), (MergeCounts{0, 1, 0}));
  // An empty feed is merged like any other and removes the one item left, c.
  EXPECT_EQ(calendarService.mergeFeed(calendar, {}), (MergeCounts{0, 1, 0}));
  EXPECT_TRUE(calendar->items.isEmpty());
  EXPECT_TRUE(events.live().empty());
}

}  // namespace
