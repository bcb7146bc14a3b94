// The grid's layout without a widget: overlap slots in pixels, tile
// rectangles and the caches of a rebuild.
#include "widgets/schedule/schedule_layout.h"

#include <gtest/gtest.h>

#include "models/event.h"
#include "support/test_support.h"
#include "util/dates.h"

namespace lumenfold::test {
namespace {

using EventPtr = std::shared_ptr<Event>;

EventPtr event(const char* id, DateTime start, int minutes) {
  return std::make_shared<Event>(Event::Args{.id = QString::fromLatin1(id),
                                             .name = QString::fromLatin1(id),
                                             .start = start,
                                             .durationMinutes = minutes});
}

DateTime at(DateTime day, int hour, int minute = 0) {
  return day.add(std::chrono::hours(hour) + std::chrono::minutes(minute));
}

// Days from `first`, 110 px columns (100 px usable, from x 51), at 80 px an
// hour; the day query answers from `events` and counts its calls.
class ScheduleLayoutTest : public ::testing::Test {
 protected:
  ScopedTimeZone zone{"Europe/Berlin"};
  const DateTime mon = DateTime::local(2026, 3, 2);
  QList<EventPtr> events;
  int queries = 0;
  ScheduleLayout layout;
  ScheduleLayout::Inputs inputs;

  void build(int days = 1) {
    layout.geo.days.clear();
    for (int i = 0; i < days; ++i) layout.geo.days.append(mon.addDays(i));
    layout.build(48 + 110.0 * days, inputs, [this](const QList<DateTime>& list) {
      ++queries;
      ScheduleLayout::EventLists lists(list.size());
      for (int i = 0; i < list.size(); ++i)
        for (const EventPtr& e : events)
          if (sameDay(layout.geo.logical(e->start), list[i])) lists[i].append(e);
      for (auto& l : lists) std::sort(l.begin(), l.end(), Event::byStartThenId);
      return lists;
    });
  }
  std::pair<double, double> slot(const char* id, int column = 0) const {
    return layout.slotRect(column, QString::fromLatin1(id));
  }
};

TEST_F(ScheduleLayoutTest, OverlapSlotsInPixels) {
  using Slot = std::pair<double, double>;
  struct Case {
    const char* name;
    QList<EventPtr> events;
    QList<std::pair<const char*, Slot>> expected;
  };
  // At 80 px an hour 26 px are 20 minutes (the nesting distance) and 18 px
  // are 14 minutes (the shortest tile).
  const Case cases[] = {
      {"touching spans keep the full width",
       {event("a", at(mon, 9), 60), event("b", at(mon, 10), 60)},
       {{"a", {51, 100}}, {"b", {51, 100}}}},
      {"a tile shorter than 18 px reaches into the next: side by side",
       {event("a", at(mon, 6, 37), 10), event("b", at(mon, 6, 47), 30)},
       {{"a", {51, 48}}, {"b", {101, 48}}}},
      {"starts 19 minutes apart: side by side",
       {event("a", at(mon, 9), 120), event("b", at(mon, 9, 19), 60)},
       {{"a", {51, 48}}, {"b", {101, 48}}}},
      {"starts 20 minutes apart: nested, 6 % in",
       {event("a", at(mon, 9), 120), event("b", at(mon, 9, 20), 60)},
       {{"a", {51, 100}}, {"b", {57, 92}}}},
      {"a third beside the nested one",
       {event("a", at(mon, 9), 120), event("b", at(mon, 10), 30), event("c", at(mon, 10, 10), 10)},
       {{"a", {51, 100}}, {"b", {57, 45}}, {"c", {104, 45}}}},
  };
  for (const Case& c : cases) {
    events = c.events;
    ++inputs.dataGen;
    build();
    for (const auto& [id, want] : c.expected) {
      const Slot got = slot(id);
      EXPECT_NEAR(got.first, want.first, 1e-9) << c.name << ": " << id;
      EXPECT_NEAR(got.second, want.second, 1e-9) << c.name << ": " << id;
    }
  }
}

TEST_F(ScheduleLayoutTest, TileRectanglesAndSpill) {
  events = {event("short", at(mon, 8), 10), event("late", at(mon, 23, 30), 60),
            event("hour", at(mon, 12), 60)};
  build(2);
  const Event& shortOne = *events[0];
  EXPECT_EQ(layout.tileRect(shortOne, 0), QRectF(51, 640, 100, 18)) << "at least 18 px";
  EXPECT_DOUBLE_EQ(layout.tileFullHeight(shortOne), 18);
  // Cut at the end of Monday's window; the rest opens Tuesday's column.
  EXPECT_EQ(layout.tileRect(*events[1], 0), QRectF(51, 1880, 100, 40));
  EXPECT_DOUBLE_EQ(layout.tileFullHeight(*events[1]), 80);
  EXPECT_EQ(layout.spillRect(*events[1], 1), QRectF(161, 0, 100, 40));
  EXPECT_EQ(layout.columnEvents().size(), 2);
  EXPECT_EQ(layout.columnEvents()[0].size(), 3);
  EXPECT_TRUE(layout.columnEvents()[1].isEmpty());
  // Without a slot in a column, the full usable width.
  EXPECT_EQ(layout.slotRect(1, QStringLiteral("hour")), (std::pair<double, double>{161, 100}));
}

TEST_F(ScheduleLayoutTest, RebuildsOnlyWhatChanged) {
  events = {event("a", at(mon, 9), 60), event("b", at(mon.addDays(1), 9), 60)};
  build(2);
  EXPECT_EQ(queries, 1);
  EXPECT_EQ(layout.lastSlotMisses().size(), 2);

  build(2);
  EXPECT_EQ(queries, 1) << "same generation and days: no query";
  EXPECT_TRUE(layout.lastSlotMisses().isEmpty());

  // A model change asks again; only Tuesday's events differ.
  events[1]->durationMinutes = 90;
  events.append(event("c", at(mon.addDays(1), 9, 10), 30));
  ++inputs.dataGen;
  build(2);
  EXPECT_EQ(queries, 2);
  EXPECT_EQ(layout.lastSlotMisses(), QStringList{dayKey(mon.addDays(1))});
  EXPECT_EQ(slot("c", 1).first, 161 + 48 + 2) << "beside b";

  // A drag keeps the slots it began with.
  inputs.frozen = true;
  events[2]->start = at(mon.addDays(1), 15);
  ++inputs.previewGen;
  build(2);
  EXPECT_EQ(queries, 3);
  EXPECT_TRUE(layout.lastSlotMisses().isEmpty());
  EXPECT_EQ(slot("c", 1).first, 161 + 48 + 2);
}

}  // namespace
}  // namespace lumenfold::test
