/*
 * Tests which events count as ghosted and how snoozing and confirming move a start. A personal
 * event stores the flag in itself, while a shared event is left unchanged and the user's choice
 * goes into one of two override lists, on or off. Toggling a shared event reports both lists to
 * the listener, recorded in heard, and also causes a touch; adopting lists causes a touch but no
 * listener call.
 */
#include <gtest/gtest.h>

#include "event_fixture.h"

using namespace lumenfold;
using lumenfold::test::EventFixture;
using lumenfold::test::tuesday;

namespace {

struct EventGhostsTest : ::testing::Test, EventFixture {
  // The time that confirming reads as now, seven minutes after the 14:00 events have started.
  FakeClock clock{tuesday(14, 7)};
  std::vector<std::pair<QStringList, QStringList>> heard;

  EventGhostsTest() {
    eventService.setGhostOverrideListener(
        [this](const QStringList& on, const QStringList& off) { heard.emplace_back(on, off); });
  }

  std::shared_ptr<Event> shared(const QString& id, bool ghosted = false) {
    auto e = at(id, 9, 0, 30, {.ghosted = ghosted});
    e->shareId = "s";
    // Cleared so that a later check can tell whether toggling marked the event as changed.
    e->dirty = false;
    return e;
  }
};

TEST_F(EventGhostsTest, PersonalEventsCarryTheirOwnFlag) {
  auto e = at("e", 9, 0, 30);
  eventService.toggleGhosted("e");
  EXPECT_TRUE(e->ghosted);
  EXPECT_TRUE(eventService.isGhosted(*e));
  EXPECT_EQ(touchedIds(), QStringList({"e"}));
  eventService.toggleGhosted("e");
  EXPECT_FALSE(e->ghosted);
  EXPECT_TRUE(eventService.ghostOnIds().isEmpty());
  EXPECT_TRUE(eventService.ghostOffIds().isEmpty());
  EXPECT_TRUE(heard.empty());
}

TEST_F(EventGhostsTest, SharedEventsUseTheOverridesAndNeverChange) {
  // A viewer may ghost for themselves.
  viewOnlyShares.insert("s");
  auto off = shared("off");
  const Json before = off->toJson();

  eventService.toggleGhosted("off");
  EXPECT_TRUE(eventService.isGhosted(*off));
  EXPECT_EQ(eventService.ghostOnIds(), QStringList({"off"}));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, QStringList({"off"}));
  EXPECT_TRUE(heard[0].second.isEmpty());
  // Notified without records: nothing stamped.
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_TRUE(touches[0].empty());

  eventService.toggleGhosted("off");
  EXPECT_FALSE(eventService.isGhosted(*off));
  // Switching back removes the override and adds nothing to the off list, because the event's own
  // flag already says not ghosted.
  EXPECT_TRUE(eventService.ghostOnIds().isEmpty());
  EXPECT_TRUE(eventService.ghostOffIds().isEmpty());
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_FALSE(off->ghosted);
  EXPECT_FALSE(off->dirty);
  EXPECT_EQ(off->toJson(), before);

  // Own flag on: the user's ghost-off holds even after the owner turns it off.
  auto on = shared("on", true);
  eventService.toggleGhosted("on");
  EXPECT_EQ(eventService.ghostOffIds(), QStringList({"on"}));
  EXPECT_FALSE(eventService.isGhosted(*on));
  on->ghosted = false;
  EXPECT_FALSE(eventService.isGhosted(*on));

  eventService.toggleGhosted("missing");
  // Two calls came from toggling "off" and one from "on"; an unknown id adds none.
  EXPECT_EQ(heard.size(), 3u);
}

TEST_F(EventGhostsTest, TheFiveHundredAndFirstOverrideDropsTheOldest) {
  shared("kept", true);
  eventService.toggleGhosted("kept");
  for (int i = 0; i < 501; ++i) {
    shared(QStringLiteral("g%1").arg(i));
    eventService.toggleGhosted(QStringLiteral("g%1").arg(i));
  }
  const QStringList on = eventService.ghostOnIds();
  ASSERT_EQ(on.size(), 500);
  // Of g0 to g500 only g0 was dropped. The off entry is older still but stays, so the two lists
  // are limited separately.
  EXPECT_EQ(on.first(), "g1");
  EXPECT_EQ(on.last(), "g500");
  EXPECT_EQ(eventService.ghostOffIds(), QStringList({"kept"}));
  EXPECT_EQ(heard.back().first, on);
}

TEST_F(EventGhostsTest, AdoptingOverrides) {
  auto a = shared("a");
  auto b = shared("b", true);
  eventService.adoptGhostOverrides({"a", "x", "a"}, {"b"});
  // The repeated id is dropped at its second place, and "x" is kept although no event has that id.
  EXPECT_EQ(eventService.ghostOnIds(), QStringList({"a", "x"}));
  EXPECT_TRUE(eventService.isGhosted(*a));
  EXPECT_FALSE(eventService.isGhosted(*b));
  EXPECT_EQ(touches.size(), 1u);

  // The same members in another order: nothing happens.
  eventService.adoptGhostOverrides({"x", "a"}, {"b"});
  // The lists are compared as sets, and the order adopted first stays.
  EXPECT_EQ(touches.size(), 1u);
  EXPECT_EQ(eventService.ghostOnIds(), QStringList({"a", "x"}));

  eventService.adoptGhostOverrides({}, {});
  EXPECT_EQ(touches.size(), 2u);
  EXPECT_FALSE(eventService.isGhosted(*a));
  EXPECT_TRUE(heard.empty());

  // No size check on adoption.
  QStringList many;
  for (int i = 0; i < 600; ++i) many.append(QStringLiteral("m%1").arg(i));
  eventService.adoptGhostOverrides(many, {});
  EXPECT_EQ(eventService.ghostOnIds().size(), 600);
}

TEST_F(EventGhostsTest, SnoozeMovesSoftEventsTwentyMinutes) {
  auto soft = at("soft", 14, 0, 30);
  auto hard = at("hard", 14, 0, 30, {.isHard = true});
  auto theirs = at("theirs", 14, 0, 30);
  theirs->shareId = "s";
  viewOnlyShares.insert("s");
  for (const char* id : {"soft", "hard", "theirs"}) eventService.snoozeEvent(id);
  // Counted from the event's own start: counting from the clock at 14:07 would give 14:27.
  EXPECT_EQ(soft->start, tuesday(14, 20));
  EXPECT_EQ(hard->start, tuesday(14));
  EXPECT_EQ(theirs->start, tuesday(14));
  EXPECT_EQ(touchedIds(), QStringList({"soft"}));
}

TEST_F(EventGhostsTest, ConfirmingMovesAPassedSoftStartToNow) {
  auto soft = at("soft", 14, 0, 30);
  auto hard = at("hard", 14, 0, 30, {.isHard = true});
  auto coming = at("coming", 15, 0, 30);
  auto theirs = at("theirs", 14, 0, 30);
  theirs->shareId = "s";
  viewOnlyShares.insert("s");
  for (const char* id : {"soft", "hard", "coming", "theirs"}) {
    eventService.confirmAccountability(id);
  }
  EXPECT_TRUE(soft->accountabilityConfirmed);
  // The length stays, so the end moves with the start, from 14:30 to 14:37.
  EXPECT_EQ(soft->start, tuesday(14, 7));
  EXPECT_EQ(soft->durationMinutes, 30);
  // Hard and coming events are confirmed too but keep their start; the view-only one is not
  // confirmed at all.
  EXPECT_TRUE(hard->accountabilityConfirmed);
  EXPECT_EQ(hard->start, tuesday(14));
  EXPECT_TRUE(coming->accountabilityConfirmed);
  EXPECT_EQ(coming->start, tuesday(15));
  EXPECT_FALSE(theirs->accountabilityConfirmed);
}

}  // namespace
