/*
 * Tests how events on one day give way to each other: chains up to a hard event, hard events near
 * a moment, making room for a new event, and scheduling a batch of tasks. Each test places events
 * on the same Tuesday, calls the event service and compares the new start times, and some also
 * check what was touched. In making room, events that start before the new one, hard events and
 * view-only shared events keep their place, while the others move later. A random test then checks
 * these rules on many generated days.
 */
#include <gtest/gtest.h>

#include <random>

#include "event_fixture.h"

using namespace lumenfold;
using lumenfold::test::EventFixture;
using lumenfold::test::tuesday;

namespace {

struct EventChainsTest : ::testing::Test, EventFixture {
  // Built after the EventFixture base, whose time zone must be in force before tuesday() turns
  // local time into a moment.
  FakeClock clock{tuesday(8)};

  // The new event's length and the gap kept after it come first in the service call. With the
  // defaults, a start at 10:00 means pushed events begin at 10:40 or later.
  std::shared_ptr<Event> makeRoom(int hour, int minute, int minutes = 30, int gap = 10,
                                  int second = 0) {
    return eventService.addEventMakingRoom(minutes, gap, "New", tuesday(hour, minute, second));
  }
};

TEST_F(EventChainsTest, ToggleHardRespectsSharesAndFeeds) {
  auto e = at("e", 9, 0, 30);
  auto viewOnly = at("v", 10, 0, 30);
  viewOnly->shareId = "s";
  viewOnlyShares.insert("s");
  auto feed = at("f", 11, 0, 30, {.calendarId = QStringLiteral("sub")});
  subscriptionCalendars.insert("sub");

  for (const char* id : {"e", "v", "f"}) eventService.toggleHard(id);
  EXPECT_TRUE(e->isHard);
  EXPECT_FALSE(viewOnly->isHard);
  EXPECT_FALSE(feed->isHard);
  // Only the personal event is reported; the view-only and feed events are refused without a
  // touch.
  EXPECT_EQ(touchedIds(), QStringList({"e"}));
  eventService.toggleHard("e");
  EXPECT_FALSE(e->isHard);
}

TEST_F(EventChainsTest, ChainRunsToTheFirstHardEventOfTheLogicalDay) {
  auto head = at("head", 9, 0, 30);
  at("soft1", 10, 0, 30);
  at("soft2", 11, 0, 0, {.ghosted = true});
  at("wall", 12, 0, 30, {.isHard = true});
  auto last = at("last", 13, 0, 30);
  // Before the 04:00 day start: the previous logical day.
  event("nextNight", DateTime::local(2026, 3, 11, 3, 0), 30);
  auto hidden = at("hidden", 9, 30, 30, {.calendarId = QStringLiteral("off")});
  hiddenCalendars.insert("off");

  // The 240 is the day start in minutes after midnight, 04:00. The ghosted event of zero length
  // still belongs to the chain, the hidden one does not, and wall ends it without being part of
  // it.
  EXPECT_EQ(idsOf(eventService.chainFrom(head, 240)), QStringList({"head", "soft1", "soft2"}));
  EXPECT_EQ(idsOf(eventService.chainFrom(last, 240)), QStringList({"last", "nextNight"}));
  // With the day starting at midnight, nextNight at 03:00 falls on the next logical day and drops
  // out.
  EXPECT_EQ(idsOf(eventService.chainFrom(last, 0)), QStringList({"last"}));
  EXPECT_EQ(idsOf(eventService.chainFrom(hidden, 240)), QStringList({"hidden"}));
}

TEST_F(EventChainsTest, HardEventsNearAMoment) {
  at("across", 9, 30, 45, {.isHard = true});
  at("soon", 10, 20, 40, {.isHard = true});
  at("endsAtTen", 9, 0, 60, {.isHard = true});
  at("tooLate", 10, 30, 30, {.isHard = true});
  at("soft", 10, 0, 30);
  at("ghost", 10, 0, 30, {.isHard = true, .ghosted = true});
  at("empty", 10, 5, 0, {.isHard = true});
  at("hidden", 10, 0, 30, {.isHard = true, .calendarId = QStringLiteral("off")});
  hiddenCalendars.insert("off");
  // An event ending exactly at 10:00 does not count, while one starting at 10:20 does and one at
  // 10:30 does not, so the check looks a short way ahead. Soft, ghosted, hidden and zero-length
  // events are left out.
  EXPECT_EQ(idsOf(eventService.hardEventsOverlapping(tuesday(10))),
            QStringList({"across", "soon"}));
}

TEST_F(EventChainsTest, MakingRoomPushesSoftEventsDown) {
  auto first = at("first", 10, 15, 30);
  auto second = at("second", 11, 0, 30);
  auto begun = at("begun", 9, 50, 30);
  auto created = makeRoom(10, 0);
  // The new event ends at 10:30 and the gap of 10 gives 10:40, so first moves by 25 minutes and
  // ends at 11:10.
  EXPECT_EQ(first->start, tuesday(10, 40));
  // The old 15 minutes between them are kept.
  EXPECT_EQ(second->start, tuesday(11, 25));
  // It runs until 10:20 and overlaps the new event, but it began before 10:00 and so stays.
  EXPECT_EQ(begun->start, tuesday(9, 50));

  EXPECT_EQ(created->start, tuesday(10));
  EXPECT_EQ(created->durationMinutes, 30);
  EXPECT_EQ(created->ownerId, uid);
  EXPECT_FALSE(created->isHard);
  // The new event and all moved ones are reported in a single touch.
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_EQ(touchedIds(), QStringList({created->id, "first", "second"}));
}

TEST_F(EventChainsTest, MakingRoomJumpsHardEventsItDidNotOverlap) {
  auto soft = at("soft", 10, 20, 20);
  auto wall = at("wall", 10, 50, 40, {.isHard = true});
  makeRoom(10, 0);
  // At 10:40 it would run until 11:00 and hit wall, which it did not touch before. It goes behind
  // wall's end at 11:30 plus the gap of 10.
  EXPECT_EQ(soft->start, tuesday(11, 40));
  EXPECT_EQ(wall->start, tuesday(10, 50));

  events.clear();
  auto under = at("under", 10, 15, 30);
  at("over", 10, 30, 60, {.isHard = true});
  makeRoom(10, 0);
  // It already overlapped the hard event before the move, from 10:30 to 10:45, so that event is no
  // obstacle and it takes the first free time.
  EXPECT_EQ(under->start, tuesday(10, 40));
}

TEST_F(EventChainsTest, BoundBatchRunsMoveAsOneBlock) {
  auto a = at("a", 10, 10, 20, {.batchId = QStringLiteral("b")});
  auto b = at("b", 10, 30, 20, {.batchId = QStringLiteral("b")});
  auto loose = at("loose", 10, 50, 20, {.batchId = QStringLiteral("b"), .batchBound = false});
  makeRoom(10, 0);
  // The two bound members form one block of 40 minutes from 10:40 to 11:20 and keep their order
  // and spacing.
  EXPECT_EQ(a->start, tuesday(10, 40));
  EXPECT_EQ(b->start, tuesday(11, 0));
  // On its own: behind the block with its old distance of 0.
  EXPECT_EQ(loose->start, tuesday(11, 20));
}

TEST_F(EventChainsTest, BoundRunsSplitAroundAHardEventBetweenMembers) {
  // A meeting between two members of one bound run: moving the run as one
  // block would put the 09:30 member on the meeting.
  auto nine = at("nine", 9, 0, 30, {.batchId = QStringLiteral("b")});
  auto half = at("half", 9, 30, 30, {.batchId = QStringLiteral("b")});
  auto meeting = at("meeting", 10, 0, 60, {.isHard = true});
  auto later = at("later", 11, 10, 30, {.batchId = QStringLiteral("b")});
  // The new event ends at 09:20, so the first free time is 09:30. Moved whole, nine would go there
  // and half to 10:00, where the meeting starts.
  makeRoom(8, 50);

  EXPECT_EQ(meeting->start, tuesday(10));
  // Checks the rules and not exact times: each member is clear of the meeting and starts after the
  // new event does.
  for (const auto& e : {nine, half, later}) {
    EXPECT_FALSE(e->start < meeting->end() && meeting->start < e->end()) << e->id.toStdString();
    EXPECT_GT(e->start, tuesday(8, 50));
  }
  // The part before the meeting still moves as one block.
  EXPECT_EQ(half->start - nine->start, std::chrono::minutes(30));
  EXPECT_GE(later->start, half->end());
}

TEST_F(EventChainsTest, GhostsAndViewOnlySharesInMakingRoom) {
  auto ghostSoft = at("ghostSoft", 10, 10, 20, {.ghosted = true});
  auto ghostHard = at("ghostHard", 11, 0, 60, {.isHard = true, .ghosted = true});
  auto behind = at("behind", 10, 40, 20);
  makeRoom(10, 0);
  // A ghosted soft event is pushed like any other and still pushes what follows: it ends at 11:00,
  // and behind keeps its old distance of 10 minutes.
  EXPECT_EQ(ghostSoft->start, tuesday(10, 40));
  EXPECT_EQ(ghostHard->start, tuesday(11));
  // Pushed to 11:10 onto the ghosted hard event, which is no obstacle.
  EXPECT_EQ(behind->start, tuesday(11, 10));

  events.clear();
  auto theirs = at("theirs", 10, 30, 30);
  theirs->shareId = "s";
  viewOnlyShares.insert("s");
  auto mine = at("mine", 10, 10, 15);
  makeRoom(10, 0);
  EXPECT_EQ(theirs->start, tuesday(10, 30));
  // A view-only shared event acts as a wall although it is not hard. At 10:40 mine would run until
  // 10:55 and hit it, so it goes to 11:00 plus 10.
  EXPECT_EQ(mine->start, tuesday(11, 10));
}

TEST_F(EventChainsTest, MakingRoomKeepsTheStartsSecondsButMovesOnWholeMinutes) {
  auto soft = at("soft", 10, 10, 20);
  auto created = makeRoom(10, 0, 30, 10, 30);
  EXPECT_EQ(created->start, tuesday(10, 0, 30));
  // Adding 30 and 10 minutes to 10:00:30 gives 10:40:30; the seconds are dropped and not rounded
  // up.
  EXPECT_EQ(soft->start, tuesday(10, 40));
}

// Random days of events against what making room promises its callers.
TEST_F(EventChainsTest, RandomDaysNeverMoveAnythingEarlier) {
  // The fixed seed repeats the same days on each run with one standard library; the distribution's
  // results may differ between libraries.
  std::mt19937 rng(20260310);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  viewOnlyShares.insert("s");

  for (int round = 0; round < 150; ++round) {
    events.clear();
    SCOPED_TRACE(::testing::Message() << "round " << round);
    struct Before {
      std::shared_ptr<Event> event;
      DateTime start;
      bool fixed;
    };
    std::vector<Before> before;
    for (int i = pick(1, 12); i > 0; --i) {
      Event::Args init;
      init.isHard = pick(0, 3) == 0;
      if (pick(0, 2) == 0) init.batchId = QStringLiteral("b%1").arg(pick(0, 1));
      init.batchBound = pick(0, 4) != 0;
      init.ghosted = pick(0, 6) == 0;
      auto e = event(QStringLiteral("e%1").arg(i), tuesday(9) + std::chrono::minutes(pick(0, 600)),
                     pick(0, 90), init);
      if (pick(0, 6) == 0) e->shareId = "s";
      // Decided before making room, while the start is still the old one. Every shared event here
      // is view-only, as "s" was inserted above.
      const bool fixed = e->isHard || e->shareId || e->start < tuesday(10);
      before.push_back({e, e->start, fixed});
    }
    makeRoom(10, 0, pick(5, 120), pick(0, 60));
    for (const Before& b : before) {
      const auto& e = b.event;
      if (b.fixed) {
        EXPECT_EQ(e->start, b.start) << e->id.toStdString();
      } else {
        EXPECT_GE(e->start, b.start) << e->id.toStdString();
      }
    }
    // A moved event outside every batch lands on no hard event it was clear of.
    for (const Before& b : before) {
      const auto& e = b.event;
      // Batch members are left out because they can move as a block, and zero-length events
      // because they cover no time.
      if (e->batchId || e->start == b.start || e->durationMinutes == 0) continue;
      for (const Before& h : before) {
        const auto& wall = h.event;
        if (!(wall->isHard || wall->shareId) || wall->durationMinutes == 0 ||
            eventService.isGhosted(*wall)) {
          continue;
        }
        // Measured from the old start, since e->start has already changed. An event that was on
        // the wall before may stay on it.
        const DateTime oldEnd = b.start + std::chrono::minutes(e->durationMinutes);
        const bool wasAcross = b.start < wall->end() && wall->start < oldEnd;
        if (wasAcross) continue;
        EXPECT_FALSE(e->start < wall->end() && wall->start < e->end())
            << e->id.toStdString() << " on " << wall->id.toStdString();
      }
    }
  }
}

TEST_F(EventChainsTest, SchedulingABatchOfTasks) {
  auto a = task("a", {.batchGapBefore = 0});
  auto b = task("b", {.batchGapBefore = 15});
  auto c = task("c", {.batchGapBefore = 5});
  const EventService::TaskList chain{a, b, c};

  // The time belongs to the first member of the chain and not to the task passed in; that task
  // only selects which event is returned.
  auto returned = eventService.scheduleTaskChain(b, tuesday(9), chain);
  const auto ea = events.byId(a->eventIds.value(0));
  const auto eb = events.byId(b->eventIds.value(0));
  const auto ec = events.byId(c->eventIds.value(0));
  ASSERT_TRUE(ea && eb && ec);
  EXPECT_EQ(returned, eb);
  EXPECT_EQ(ea->start, tuesday(9));
  // 09:00 plus a's 30 minutes plus b's gap of 15. In the same way c starts at 10:15 plus 5.
  EXPECT_EQ(eb->start, tuesday(9, 45));
  EXPECT_EQ(ec->start, tuesday(10, 20));
  ASSERT_TRUE(ea->batchId);
  EXPECT_EQ(eb->batchId, ea->batchId);
  EXPECT_EQ(ec->batchId, ea->batchId);
  EXPECT_TRUE(ea->batchBound && eb->batchBound && ec->batchBound);
  EXPECT_FALSE(a->batchId);
  EXPECT_EQ(ea->ownerId, "default");

  // A completed member is skipped, and the gap of the next one still applies.
  events.clear();
  // The tasks still hold ids of the cleared events; without this, value(0) below would read an old
  // id.
  for (const auto& t : chain) t->eventIds.clear();
  a->isCompleted = true;
  returned = eventService.scheduleTaskChain(a, tuesday(9), chain);
  EXPECT_TRUE(a->eventIds.isEmpty());
  EXPECT_EQ(returned->taskIds, QStringList({"b"}));
  // b now leads the chain, so its own gap of 15 is not used. c follows at 09:30 plus its gap of 5.
  EXPECT_EQ(returned->start, tuesday(9));
  EXPECT_EQ(events.byId(c->eventIds.value(0))->start, tuesday(9, 35));

  // One open task: a plain event without a batch.
  b->archived = true;
  returned = eventService.scheduleTaskChain(c, tuesday(14), chain);
  EXPECT_FALSE(returned->batchId);
  EXPECT_EQ(returned->taskIds, QStringList({"c"}));
}

}  // namespace
