/*
 * Checks the helpers that work on events sharing a batch: splitting them into bound runs, pairing
 * neighbours that have a gap between them, and moving overlap slots aside where a gap needs room.
 * The inputs are small in-memory events placed by minute offsets from a fixed morning, mostly
 * listed out of time order so that the helpers have to sort. Results are reduced to ids, which
 * makes both membership and order part of each comparison.
 */
#include "state/services/batch_event_runs.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace lumenfold;

namespace {

using Events = QList<std::shared_ptr<Event>>;

// All events share one batch and last 30 minutes, so only start, binding and hardness can split a
// run. An offset of 80 means 10:20 UTC.
std::shared_ptr<Event> event(const char* id, int minute, bool bound = true, bool hard = false) {
  return std::make_shared<Event>(
      Event::Args{.id = QString::fromLatin1(id),
                  .name = QStringLiteral("e"),
                  .start = DateTime::utc(2026, 3, 7, 9) + std::chrono::minutes(minute),
                  .durationMinutes = 30,
                  .isHard = hard,
                  .batchId = QStringLiteral("batch"),
                  .batchBound = bound});
}

QStringList ids(const Events& events) {
  QStringList out;
  for (const auto& e : events) out.append(e->id);
  return out;
}

using Keys = QHash<QString, QString>;

}  // namespace

// Each key is the id of the first event in the run. An event joins the one before it in time if it
// is bound and neither of them is hard: with B unlinked, C is still bound to B, so both have the
// key "B".
TEST(BoundRuns, KeysAndRuns) {
  const struct {
    const char* name;
    Events events;
    Keys keys;
    // Empty when the id is not in the list: the last case uses lower-case ids, so looking up "A"
    // or "C" finds nothing.
    QStringList runOfA, runOfC;
  } cases[] = {
      {"all bound",
       {event("C", 80), event("A", 0), event("B", 40)},
       {{"A", "A"}, {"B", "A"}, {"C", "A"}},
       {"A", "B", "C"},
       {"A", "B", "C"}},
      {"B unlinked",
       {event("A", 0), event("B", 40, false), event("C", 80)},
       {{"A", "A"}, {"B", "B"}, {"C", "B"}},
       {"A"},
       {"B", "C"}},
      // A hard event is a run of its own and cuts the link to the one after it.
      {"B hard",
       {event("A", 0), event("B", 40, true, true), event("C", 80)},
       {{"A", "A"}, {"B", "B"}, {"C", "C"}},
       {"A"},
       {"C"}},
      // The first event's own flag links it to nothing before it.
      {"A unlinked",
       {event("A", 0, false), event("B", 40), event("C", 80)},
       {{"A", "A"}, {"B", "A"}, {"C", "A"}},
       {"A", "B", "C"},
       {"A", "B", "C"}},
      // Equal starts go by id, so "a" leads and "b" is bound to it, while "c"
      // was unlinked from "b".
      {"equal starts",
       {event("c", 10, false), event("b", 0), event("a", 0, false)},
       {{"a", "a"}, {"b", "a"}, {"c", "c"}},
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(boundRunKeys(c.events), c.keys);
    EXPECT_EQ(ids(boundRunContaining(c.events, "A")), c.runOfA);
    EXPECT_EQ(ids(boundRunContaining(c.events, "C")), c.runOfC);
  }
}

TEST(BoundRuns, EdgesOfTheInput) {
  EXPECT_TRUE(boundRunKeys({}).isEmpty());
  EXPECT_TRUE(boundRunContaining({}, "A").isEmpty());
  const Events lone = {event("A", 0, false)};
  EXPECT_EQ(boundRunKeys(lone), (Keys{{"A", "A"}}));
  // An unlinked event with no neighbours is still a run of one, while an unknown id gives an empty
  // list.
  EXPECT_EQ(ids(boundRunContaining(lone, "A")), QStringList{"A"});
  EXPECT_TRUE(boundRunContaining(lone, "Z").isEmpty());
  // The caller's list keeps its order; the run is a new list of the same
  // events.
  const Events events = {event("B", 40), event("A", 0)};
  const Events run = boundRunContaining(events, "B");
  EXPECT_EQ(ids(events), (QStringList{"B", "A"}));
  ASSERT_EQ(run.size(), 2);
  // Comparing shared pointers compares addresses, so this shows the run holds the same object and
  // not a copy.
  EXPECT_EQ(run[0], events[1]);
}

namespace {

// Unlike event() above, this one sets the batch and the length, and std::nullopt gives an event
// outside any batch.
std::shared_ptr<Event> timed(const char* id, std::optional<QString> batch, int minute, int length) {
  return std::make_shared<Event>(
      Event::Args{.id = QString::fromLatin1(id),
                  .name = QStringLiteral("e"),
                  .start = DateTime::utc(2026, 3, 7, 9) + std::chrono::minutes(minute),
                  .durationMinutes = length,
                  .batchId = batch});
}

}  // namespace

// In batch x the events cover 0-30, 30-60 and 90-100, which gives gaps of 0 and 30 minutes. In
// batch y, 50-110 and 100-110 overlap. The event without a batch pairs with nothing.
TEST(BatchGaps, PairsPerBatchInTimeOrder) {
  const QString x = QStringLiteral("x"), y = QStringLiteral("y");
  const Events events{timed("y2", y, 100, 10),
                      timed("x2", x, 30, 30),
                      timed("x1", x, 0, 30),
                      timed("y1", y, 50, 60),
                      timed("lone", std::nullopt, 0, 10),
                      timed("x3", x, 90, 10)};
  QStringList got;
  for (const auto& p : batchGapSpans(events)) got.append(p.above->id + ">" + p.below->id);
  // y1 and y2 overlap: no pair; x1 and x2 touch: a gap of zero minutes.
  EXPECT_EQ(got, (QStringList{"x1>x2", "x2>x3"}));
}

TEST(BatchGaps, NudgeSlots) {
  const QList<EventSpan> spans{
      {0, 60, "full"}, {0, 60, "narrow"}, {0, 60, "right"}, {200, 260, "away"}};
  // A slot is a left edge and a width, as fractions of the whole: {0.5, 0.5} is the right half.
  const OverlapSlots placement{
      {"full", {0, 1}}, {"narrow", {0, 0.3}}, {"right", {0.5, 0.5}}, {"away", {0, 1}}};
  // The gap from 30 to 90 overlaps the three spans 0-60 but not "away" at 200-260, which therefore
  // keeps its slot.
  const QList<GapInterval> gaps{{30, 90}};
  const OverlapSlots got = nudgeSlotsForGaps(spans, gaps, placement, 0.2);
  // The left edge moves by 0.2 and the width shrinks by as much, so the right edge stays at 1.
  // "narrow" would keep only 0.1 and is left alone; "right" starts at 0.5, already beyond the
  // strip.
  EXPECT_NEAR(got["full"].left, 0.2, 1e-9);
  EXPECT_NEAR(got["full"].width, 0.8, 1e-9);
  EXPECT_EQ(got["narrow"], (OverlapSlot{0, 0.3}));
  EXPECT_EQ(got["right"], (OverlapSlot{0.5, 0.5}));
  EXPECT_EQ(got["away"], (OverlapSlot{0, 1}));
  EXPECT_EQ(placement["full"], (OverlapSlot{0, 1})) << "the given map is never changed";
  // Without gaps, or with a nudge of zero, the placement comes back unchanged.
  EXPECT_EQ(nudgeSlotsForGaps(spans, {}, placement, 0.2), placement);
  EXPECT_EQ(nudgeSlotsForGaps(spans, gaps, placement, 0), placement);
}
