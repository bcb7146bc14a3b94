/*
 * Checks the calendar service through its public calls: creating, importing, subscribing, merging,
 * moving members, switching off and on, setting a default mode, deleting and flattening. Calendars
 * hold items, and an item points at the event or chapter made from its feed entry, so the tests
 * follow the item to the record and inspect both sides. The fixture gathers change reports in a
 * shared list of touches, which the tests clear after their setup so that the ids and their order
 * belong to the call under test. Merges match entries by uid, and the move and switch-on tests
 * need an earlier merge to work on.
 */
#include <gtest/gtest.h>

#include "calendar_fixture.h"

using namespace lumenfold;
using lumenfold::test::CalendarFixture;
using lumenfold::test::march;

namespace {

// GoogleTest builds a new object of this type for every test, so stores, tags and recorded touches
// do not carry over from one test to the next.
struct CalendarServiceTest : ::testing::Test, CalendarFixture {};

// A given name is trimmed, and a name of nothing but spaces falls back to a fixed default instead
// of being stored blank.
TEST_F(CalendarServiceTest, NamesNewCalendars) {
  EXPECT_EQ(calendarService.createCalendar(QStringLiteral("  "))->name, "New calendar");
  const auto made = calendarService.createCalendar(QStringLiteral(" Trips "));
  EXPECT_EQ(made->name, "Trips");
  EXPECT_EQ(made->ownerId, uid);
  EXPECT_FALSE(made->isSubscription());

  // The file name is what follows the last separator of either kind, less an .ics ending in any
  // case. "/home/me/.ics" has nothing left once the ending is cut, so it takes the fallback, while
  // "plain" has no ending to cut and stays whole.
  const std::pair<const char*, const char*> files[] = {{"C:\\Users\\me\\Work.ICS", "Work"},
                                                       {"/home/me/.ics", "Imported calendar"},
                                                       {"  holidays.ics ", "holidays"},
                                                       {"plain", "plain"}};
  for (const auto& [file, name] : files) {
    EXPECT_EQ(CalendarService::defaultName(file), QString(name)) << file;
  }
  // A feed is named by the path segment that holds an account address, after percent decoding, and
  // otherwise by its host. Text that does not parse, or that has no host such as "file.ics", ends
  // at the fixed fallback.
  const std::pair<const char*, const char*> feeds[] = {
      {"https://calendar.example.test/calendar/ical/john%40example.test/private/basic.ics",
       "john@example.test"},
      {" webcal://feeds.example.test/team.ics ", "feeds.example.test"},
      {"http://[bad", "Subscribed calendar"},
      {"file.ics", "Subscribed calendar"}};
  for (const auto& [address, name] : feeds) {
    EXPECT_EQ(CalendarService::defaultFeedName(address), QString(name)) << address;
  }
}

// Follows one file through parsing, tag lookup and record making. An entry with a start time
// becomes an event, an entry with only dates becomes a chapter, and tags are found by name without
// regard to case.
TEST_F(CalendarServiceTest, ImportMakesEventsAndChaptersWithTagsResolvedByName) {
  tag("Work", TagKind::Label);
  tag("Focus", TagKind::Mode);
  tag("Home", TagKind::Mode);  // a mode, not a label: dropped as a category
  // The third entry has a start that is no date. It is left out without failing the import, which
  // is why two items are expected from three entries.
  const QByteArray ics =
      "BEGIN:VCALENDAR\r\n"
      "BEGIN:VEVENT\r\nUID:m1\r\nDTSTART:20260311T080000Z\r\nDURATION:PT45M\r\n"
      "SUMMARY:Review\r\nDESCRIPTION:notes\r\nCATEGORIES:work,WORK,Home,Nope\r\n"
      "X-LUMENFOLD-MODE:focus\r\nURL:https://x.test/m1\r\nLOCATION:Room 1\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:t1\r\nDTSTART;VALUE=DATE:20260328\r\nDTEND;VALUE=DATE:20260330\r\n"
      "SUMMARY:Trip\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:bad\r\nDTSTART:soon\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n";
  const auto calendar = calendarService.importCalendar(QStringLiteral("/tmp/Plan.ics"), ics);
  EXPECT_EQ(calendar->name, "Plan");
  // The path is stored whole, although the calendar's name is taken from its last part only.
  EXPECT_EQ(calendar->fileName, "/tmp/Plan.ics");
  ASSERT_EQ(calendar->items.size(), 2);

  const auto event = eventOf(*calendar, 0);
  EXPECT_EQ(event->name, "Review");
  EXPECT_EQ(event->notes, "notes");
  // The file says 08:00 UTC, and local time on 11 March is one hour ahead, so the event starts at
  // nine.
  EXPECT_EQ(event->start, march(11, 9));
  EXPECT_EQ(event->durationMinutes, 45);
  // An imported event is hard and not ghosted, whereas the event from the subscribed feed further
  // down comes out ghosted.
  EXPECT_TRUE(event->isHard);
  EXPECT_FALSE(event->ghosted);
  EXPECT_EQ(event->calendarId, calendar->id);
  // "work" and "WORK" both resolve to the label Work, and the repeat is kept, so the id appears
  // twice. "Home" exists only as a mode and "Nope" not at all, so neither adds an entry.
  EXPECT_EQ(event->labelIds, QStringList({"Work", "Work"}));
  EXPECT_EQ(event->modeId, "Focus");
  EXPECT_EQ(event->sourceUrl, "https://x.test/m1");
  EXPECT_EQ(event->location, "Room 1");
  EXPECT_EQ(event->ownerId, uid);
  const CalendarItem& item = calendar->items.at(0);
  EXPECT_EQ(item.uid, "m1");
  EXPECT_EQ(item.kind, "event");
  EXPECT_EQ(item.durationMinutes, 45);
  // The labels found through the categories go to the event alone; the item's own list stays
  // empty.
  EXPECT_TRUE(item.labelIds.isEmpty());

  // Two days over the spring-forward night: 28 and 29 March.
  const auto chapter = chapterOf(*calendar, 1);
  EXPECT_EQ(calendar->items.at(1).kind, "chapter");
  EXPECT_EQ(chapter->name, "Trip");
  EXPECT_EQ(chapter->startDate, march(28));
  // The end date in an iCalendar entry is exclusive, so an end of 30 March makes the 29th the last
  // day. The clocks go forward in that span, which leaves 47 hours between the two midnights:
  // dividing the hours by 24 and cutting the remainder would lose the second day.
  EXPECT_EQ(chapter->endDate, march(29));
  EXPECT_EQ(chapter->calendarId, calendar->id);

  // The whole import is reported as one change, with the calendar first and its records after it
  // in item order.
  EXPECT_EQ(touches.size(), 1u);
  EXPECT_EQ(touchedIds(), QStringList({calendar->id, event->id, chapter->id}));
}

// Chapters hold whole days with an inclusive end, so an entry's minutes have to be turned into a
// count of days, rounded up.
TEST_F(CalendarServiceTest, AllDayEntriesBecomeChaptersOfWholeDays) {
  const auto calendar = feed();
  // 2880 minutes are exactly two days, 1 to 2 March, and must not spill into a third. 1441 minutes
  // are one day and one minute, so the started second day counts and the chapter runs from the 7th
  // to the 8th. The middle entry gives no length and covers its single day.
  calendarService.mergeFeed(
      calendar, {allDayEntry("a", "two", 2026, 3, 1, 2880), allDayEntry("b", "one", 2026, 3, 5),
                 allDayEntry("c", "started", 2026, 3, 7, 1441)});
  const std::pair<DateTime, DateTime> spans[] = {
      {march(1), march(2)}, {march(5), march(5)}, {march(7), march(8)}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(chapterOf(*calendar, i)->startDate, spans[i].first) << i;
    EXPECT_EQ(chapterOf(*calendar, i)->endDate, spans[i].second) << i;
  }
}

TEST_F(CalendarServiceTest, SubscribingMergesTheFetchedFeed) {
  // The event stands here without a surrounding VCALENDAR block, and it is still read as one
  // entry.
  const QByteArray ics =
      "BEGIN:VEVENT\r\nUID:x\r\nDTSTART:20260311T090000\r\nSUMMARY:Sync\r\nEND:VEVENT\r\n";
  const auto calendar = calendarService.subscribeCalendar(
      QStringLiteral(" https://feeds.example.test/a.ics "), ics, true, QString());
  // This address has no account segment, so the name comes from the host. The spaces around the
  // address are gone from the stored source as well.
  EXPECT_EQ(calendar->name, "feeds.example.test");
  EXPECT_EQ(calendar->sourceUrl, "https://feeds.example.test/a.ics");
  EXPECT_TRUE(calendar->isSubscription());
  // The exact comparison needs a clock that stands still between the call and the check.
  EXPECT_EQ(calendar->lastFetchedAt, clock.now());
  ASSERT_EQ(calendar->items.size(), 1);
  EXPECT_TRUE(eventOf(*calendar, 0)->ghosted);

  // Subscribing this way takes no feed text, so the calendar starts without items. The blank
  // second argument leaves the id as its name.
  const auto outlook =
      calendarService.subscribeOutlookCalendar(QStringLiteral("AAMk1"), QStringLiteral(" "), false);
  EXPECT_EQ(outlook->sourceKind, "outlook");
  EXPECT_EQ(outlook->name, "AAMk1");
  EXPECT_TRUE(outlook->items.isEmpty());
}

// Calendar membership is kept on the top-level task only. A subtask handed to the service stands
// for its root, and a tree whose root is shared is left alone.
TEST_F(CalendarServiceTest, TasksJoinThroughTheirTopLevelTask) {
  const auto calendar = calendarService.createCalendar(QStringLiteral("C"));
  auto root = task("root");
  auto child = task("child", {.parentId = QStringLiteral("root")});
  auto sharedRoot = task("shared");
  sharedRoot->shareId = QStringLiteral("s");
  auto sharedChild = task("sharedChild", {.parentId = QStringLiteral("shared")});
  // Drops what the setup reported, so the lists below hold only the service's own changes.
  clearTouches();

  // The child and its root lead to the same task, so the root is changed and reported once. The
  // shared child leads to a shared root, and nothing in that tree changes.
  calendarService.addTasksToCalendar({child, root, sharedChild}, calendar);
  EXPECT_EQ(root->calendarId, calendar->id);
  EXPECT_FALSE(child->calendarId);
  EXPECT_FALSE(sharedRoot->calendarId);
  EXPECT_EQ(touchedIds(), QStringList({"root"}));

  clearTouches();
  // Only the subtask is passed, yet the root is the one that leaves, because the lookup climbs to
  // the top here too.
  calendarService.removeTasksFromCalendar({child});
  EXPECT_FALSE(root->calendarId);
  EXPECT_EQ(touchedIds(), QStringList({"root"}));
}

// An event the user has moved elsewhere must no longer follow the feed: later merges may change or
// drop the item but must not reach the event.
TEST_F(CalendarServiceTest, MovingAFeedEventOutDetachesItFromLaterMerges) {
  const auto calendar = feed();
  const QList<IcsEvent> source = {entry("a", "A", march(11, 9))};
  calendarService.mergeFeed(calendar, source);
  const auto moved = eventOf(*calendar, 0);
  const auto other = calendarService.createCalendar(QStringLiteral("Mine"));
  clearTouches();

  calendarService.addEventsToCalendar({moved}, other);
  EXPECT_EQ(moved->calendarId, other->id);
  // The item stays in the feed calendar with its link to the event cut. Were the item removed
  // instead, the next merge would see the uid as new and make a second event.
  EXPECT_EQ(calendar->items.at(0).eventId, QString());
  // The old calendar changed too, so it is saved and undone with the move.
  EXPECT_EQ(touchedIds(), QStringList({calendar->id, moved->id}));

  QList<IcsEvent> changed = source;
  changed[0].name = QStringLiteral("A2");
  // The third number counts changed entries. The item takes the new name and is counted, while the
  // moved event keeps "A" because the item no longer points at it.
  EXPECT_EQ(calendarService.mergeFeed(calendar, changed), (MergeCounts{0, 0, 1}));
  EXPECT_EQ(moved->name, "A");
  // An empty feed drops the item, which the second number counts. With the link still in place
  // this would have deleted the moved event.
  EXPECT_EQ(calendarService.mergeFeed(calendar, {}), (MergeCounts{0, 1, 0}));
  EXPECT_FALSE(moved->deleted);
}

// Switching a calendar off and on again makes fresh records for items whose records were deleted,
// and leaves items with a live record as they are.
TEST_F(CalendarServiceTest, SwitchingOnAgainRemakesDeletedFeedRecords) {
  tag("Calm", TagKind::Mode);
  const auto calendar = feed();
  // Set before the merge, so the default already stands when the records are made, and it is also
  // what the remade event must receive later.
  calendarService.setCalendarDefaultMode(calendar, QStringLiteral("Calm"));
  calendarService.mergeFeed(
      calendar, {entry("a", "A", march(11, 9)), allDayEntry("b", "B", 2026, 3, 12, 2880),
                 entry("c", "C", march(11, 11))});
  const auto deletedEvent = eventOf(*calendar, 0);
  const auto deletedChapter = chapterOf(*calendar, 1);
  const auto kept = eventOf(*calendar, 2);
  events.softDelete(*deletedEvent);
  chapters.softDelete(*deletedChapter);
  auto linked = task("t");
  // The item remembers two tasks, of which only "t" exists. The remade event must link to that one
  // and skip the other.
  calendar->items[0].taskIds = {QStringLiteral("t"), QStringLiteral("gone")};

  calendarService.setCalendarEnabled(calendar, false);
  EXPECT_FALSE(calendar->enabled);
  // Switching off deletes nothing: of the events a and c, the test itself deleted a, so c is the
  // one left live.
  EXPECT_EQ(events.live().size(), 1u);

  clearTouches();
  calendarService.setCalendarEnabled(calendar, true);
  // Looked up again through the item, since switching on points the item at a new event with a new
  // id while the deleted one stays deleted.
  const auto remade = eventOf(*calendar, 0);
  ASSERT_TRUE(remade && !remade->deleted);
  EXPECT_NE(remade->id, deletedEvent->id);
  EXPECT_EQ(remade->name, "A");
  EXPECT_EQ(remade->modeId, "Calm");
  EXPECT_EQ(remade->taskIds, QStringList({"t"}));
  // The link is held on both sides, so the task must name the new event's id.
  EXPECT_EQ(linked->eventIds, QStringList({remade->id}));
  const auto remadeChapter = chapterOf(*calendar, 1);
  ASSERT_TRUE(remadeChapter && !remadeChapter->deleted);
  EXPECT_EQ(remadeChapter->startDate, march(12));
  EXPECT_EQ(remadeChapter->endDate, march(13));
  // Compares pointers: the event that was never deleted must be the same object, not an equal
  // copy.
  EXPECT_EQ(eventOf(*calendar, 2), kept);
  // The task service reports each link itself; the last touch carries
  // everything, the calendar first.
  ASSERT_FALSE(touches.empty());
  EXPECT_EQ(touches.back().front(), calendar);
  EXPECT_EQ(touches.back().size(), 4u);  // calendar, event, chapter, task
}

// The pair counts the events and the chapters that were changed, in that order. Giving a mode
// writes it to the members, while passing no mode alters the calendar alone.
TEST_F(CalendarServiceTest, DefaultModeReachesEveryMemberOnlyWhenGiven) {
  tag("M", TagKind::Mode);
  const auto calendar = feed();
  calendarService.mergeFeed(calendar,
                            {entry("a", "A", march(11, 9)), entry("b", "B", march(11, 10)),
                             allDayEntry("c", "C", 2026, 3, 12)});
  // This event already has the mode, so the later call has one event and one chapter left to
  // change and returns (1, 1), not (2, 1).
  eventOf(*calendar, 1)->modeId = QStringLiteral("M");
  EXPECT_EQ(calendarService.setCalendarDefaultMode(calendar, std::nullopt), std::make_pair(0, 0));
  EXPECT_EQ(calendarService.setCalendarDefaultMode(calendar, QStringLiteral("M")),
            std::make_pair(1, 1));
  EXPECT_EQ(eventOf(*calendar, 0)->modeId, "M");
  EXPECT_EQ(chapterOf(*calendar, 2)->modeId, "M");
  clearTouches();
  // Clearing the default does not take the mode away from members that received it, so both counts
  // are zero and only the calendar is reported.
  EXPECT_EQ(calendarService.setCalendarDefaultMode(calendar, std::nullopt), std::make_pair(0, 0));
  EXPECT_EQ(eventOf(*calendar, 0)->modeId, "M");
  EXPECT_EQ(touchedIds(), QStringList({calendar->id}));
}

// Deletion treats members in two ways: records that came from the feed go with the calendar, while
// the user's own events, chapters and tasks stay and only lose their calendar id.
TEST_F(CalendarServiceTest, DeletingRemovesFeedRecordsAndReleasesTheRest) {
  const auto calendar = feed();
  calendarService.mergeFeed(calendar,
                            {entry("a", "A", march(11, 9)), allDayEntry("b", "B", 2026, 3, 12)});
  const auto feedEvent = eventOf(*calendar, 0);
  const auto feedChapter = chapterOf(*calendar, 1);
  // The event joins by its calendar id alone and no item points at it. That is what sets it apart
  // from the records the feed made.
  auto own = event("own", march(11, 15));
  own->calendarId = calendar->id;
  auto ownChapter = std::make_shared<Chapter>(Chapter::Args{.id = QStringLiteral("ownChapter"),
                                                            .name = "Own",
                                                            .startDate = march(1),
                                                            .endDate = march(2),
                                                            .calendarId = calendar->id});
  chapters.add(ownChapter);
  auto member = task("member", {.calendarId = calendar->id});
  // A task outside the calendar that refers to both feed records. Its links have to be cleared as
  // well, or it would keep ids of deleted records.
  auto linked = task("linked", {.eventIds = {feedEvent->id}, .chapterId = feedChapter->id});

  calendarService.deleteCalendar(calendar);
  EXPECT_TRUE(calendar->deleted);
  EXPECT_TRUE(feedEvent->deleted);
  EXPECT_TRUE(feedChapter->deleted);
  EXPECT_FALSE(own->deleted);
  EXPECT_FALSE(own->calendarId);
  EXPECT_FALSE(ownChapter->deleted);
  EXPECT_FALSE(ownChapter->calendarId);
  EXPECT_FALSE(member->calendarId);
  EXPECT_TRUE(linked->eventIds.isEmpty());
  EXPECT_FALSE(linked->chapterId);
}

// Flattening removes the calendar like a deletion does, but the feed's own records also survive
// and merely lose their calendar id.
TEST_F(CalendarServiceTest, FlatteningKeepsEveryMember) {
  const auto calendar = feed();
  calendarService.mergeFeed(calendar,
                            {entry("a", "A", march(11, 9)), allDayEntry("b", "B", 2026, 3, 12)});
  const auto feedEvent = eventOf(*calendar, 0);
  const auto feedChapter = chapterOf(*calendar, 1);
  calendarService.flattenCalendar(calendar);
  EXPECT_TRUE(calendar->deleted);
  EXPECT_FALSE(feedEvent->deleted);
  EXPECT_FALSE(feedEvent->calendarId);
  EXPECT_FALSE(feedChapter->deleted);
  EXPECT_FALSE(feedChapter->calendarId);
}

TEST_F(CalendarServiceTest, RenameAndChapterMembershipChangeOnlyWhatDiffers) {
  const auto calendar = calendarService.createCalendar(QStringLiteral("A"));
  auto chapter = std::make_shared<Chapter>(Chapter::Args{
      .id = QStringLiteral("ch"), .name = "Ch", .startDate = march(1), .endDate = march(2)});
  chapters.add(chapter);
  auto sharedChapter = std::make_shared<Chapter>(Chapter::Args{
      .id = QStringLiteral("sh"), .name = "Sh", .startDate = march(1), .endDate = march(2)});
  sharedChapter->shareId = QStringLiteral("s");
  chapters.add(sharedChapter);
  clearTouches();

  // Three calls that must report nothing: " A " trims to the present name, a blank name is
  // ignored, and a shared chapter cannot join a calendar.
  calendarService.renameCalendar(calendar, QStringLiteral(" A "));
  calendarService.renameCalendar(calendar, QStringLiteral("  "));
  calendarService.setChapterCalendar(sharedChapter, calendar);
  EXPECT_TRUE(touches.empty());
  calendarService.renameCalendar(calendar, QStringLiteral(" B "));
  EXPECT_EQ(calendar->name, "B");
  calendarService.setChapterCalendar(chapter, calendar);
  calendarService.setChapterCalendar(chapter, calendar);
  EXPECT_EQ(chapter->calendarId, calendar->id);
  calendarService.clearChapterCalendar(chapter);
  EXPECT_FALSE(chapter->calendarId);
  // One report each for the rename, the first assignment and the clearing. Repeating the same
  // assignment adds none, so "ch" appears twice and not three times.
  EXPECT_EQ(touchedIds(), QStringList({calendar->id, "ch", "ch"}));
}

}  // namespace
