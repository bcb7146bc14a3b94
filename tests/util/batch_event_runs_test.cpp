#include "util/batch_event_runs.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace lumenfold;

namespace {

using Events = QList<std::shared_ptr<Event>>;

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

TEST(BoundRuns, KeysAndRuns) {
  const struct {
    const char* name;
    Events events;
    Keys keys;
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
  EXPECT_EQ(ids(boundRunContaining(lone, "A")), QStringList{"A"});
  EXPECT_TRUE(boundRunContaining(lone, "Z").isEmpty());
  // The caller's list keeps its order; the run is a new list of the same
  // events.
  const Events events = {event("B", 40), event("A", 0)};
  const Events run = boundRunContaining(events, "B");
  EXPECT_EQ(ids(events), (QStringList{"B", "A"}));
  ASSERT_EQ(run.size(), 2);
  EXPECT_EQ(run[0], events[1]);
}
