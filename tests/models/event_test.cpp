/*
 * Checks how events are stored, timed, copied and ordered. Starts travel through JSON in UTC and
 * are shown in local time, while reminders are written twice: as a list and as the older single
 * lead value. The remaining tests cover keys that are left out at their defaults, ends across a
 * clock change, preview copies that must not touch their source, and a sort order with a
 * tie-break.
 */
#include "models/event.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::ScopedTimeZone;

namespace {

// Builds the smallest event map and lays the given keys over it. A key that is already there, such
// as "start", is replaced.
Json doc(std::initializer_list<std::pair<const std::string, Json>> extra = {}) {
  Json j = {{"id", "e1"}, {"start", "2026-03-07T08:00:00.000Z"}};
  for (const auto& [k, v] : extra) j[k] = v;
  return j;
}

}  // namespace

TEST(Event, StartIsWrittenInUtcAndReadBackLocal) {
  ScopedTimeZone tz("Europe/Berlin");
  // Berlin is one hour ahead of UTC in early March, so 09:00 is written as 08:00Z and must come
  // back as 9.
  const Event e(
      {.id = "e1", .name = "x", .start = DateTime::local(2026, 3, 7, 9), .durationMinutes = 30});
  EXPECT_EQ(e.toJson()["start"], "2026-03-07T08:00:00.000Z");
  const auto back = Event::fromJson(e.toJson());
  EXPECT_FALSE(back->start.isUtc());
  EXPECT_EQ(back->start.hour(), 9);
  // A start written without a zone reads as that local time.
  EXPECT_EQ(Event::fromJson(doc({{"start", "2026-03-07T09:00:00"}}))->start,
            DateTime::local(2026, 3, 7, 9));
}

TEST(Event, ReadsRemindersAndTheLegacyLead) {
  const Json lead15 = 15;
  struct Case {
    const char* label;
    Json json;
    QList<Reminder> expected;
  };
  // A list decides whenever it is present, even an empty one, which means no reminders. Null
  // counts as missing and lets the lead decide. A lead of -1 means none, while having neither key
  // gives one reminder at the start itself, zero minutes before.
  const Case cases[] = {
      {"neither key", doc(), {{0}}},
      {"lead -1", doc({{"notificationLeadMinutes", -1}}), {}},
      {"lead 15", doc({{"notificationLeadMinutes", lead15}}), {{15}}},
      {"null reminders use the lead",
       doc({{"reminders", nullptr}, {"notificationLeadMinutes", lead15}}),
       {{15}}},
      {"empty list wins over the lead",
       doc({{"reminders", Json::array()}, {"notificationLeadMinutes", lead15}}),
       {}},
      {"list wins over the lead",
       doc({{"reminders", Json::array({{{"minutesBefore", 30}}, {{"minutesBefore", 10}}})},
            {"notificationLeadMinutes", lead15}}),
       {{30}, {10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Event::fromJson(c.json)->reminders, c.expected);
  }
  EXPECT_EQ(Event::fromJson(doc())->durationMinutes, 60);
}

TEST(Event, WritesRemindersBothWays) {
  Event e({.id = "e1",
           .name = "x",
           .start = DateTime::local(2026, 3, 7, 9),
           .durationMinutes = 30,
           .reminders = QList<Reminder>{{10}, {30}}});
  Json j = e.toJson();
  EXPECT_EQ(j["reminders"].dump(), R"([{"minutesBefore":10},{"minutesBefore":30}])");
  // Of the two reminders the single value carries 10, which here is both the first and the
  // smallest.
  EXPECT_EQ(j["notificationLeadMinutes"], 10);
  e.reminders.clear();
  // An empty list is written as -1 and not as 0, since 0 would be read back as a reminder at the
  // start.
  EXPECT_EQ(e.toJson()["notificationLeadMinutes"], -1);
  EXPECT_EQ(Reminder::toLegacyLead({}), -1);
  EXPECT_EQ(Reminder::fromLegacyLead(0), QList<Reminder>{Reminder{0}});
  EXPECT_TRUE(Reminder::fromLegacyLead(-5).isEmpty());
  // A left-out list gives each event a list of its own.
  Event a({.id = "a", .name = "x", .start = DateTime::local(2026, 3, 7), .durationMinutes = 0});
  Event b({.id = "b", .name = "x", .start = DateTime::local(2026, 3, 7), .durationMinutes = 0});
  // b keeps its one default reminder. A size of two would mean that both events were appending to
  // the same list.
  a.reminders.append(Reminder{5});
  EXPECT_EQ(b.reminders.size(), 1);
}

TEST(Event, OptionalKeys) {
  Event e({.id = "e1",
           .name = "x",
           .start = DateTime::local(2026, 3, 7, 9),
           .durationMinutes = 30,
           .batchBound = false});
  // Without a batch the flag has no meaning, so even false is not written, and the event reads
  // back with the default of true.
  Json j = e.toJson();
  for (const char* key : {"sourceUrl", "ghosted", "batchId", "batchBound"})
    EXPECT_FALSE(j.contains(key)) << key;
  EXPECT_TRUE(j["calendarId"].is_null());
  EXPECT_TRUE(j["seriesId"].is_null());
  EXPECT_TRUE(Event::fromJson(j)->batchBound);

  e.ghosted = true;
  // With a batch set, false must be stored because it differs from the default. True is left out
  // again, as reading supplies it.
  e.batchId = "b1";
  j = e.toJson();
  EXPECT_EQ(j["ghosted"], true);
  EXPECT_EQ(j["batchBound"], false);
  e.batchBound = true;
  EXPECT_FALSE(e.toJson().contains("batchBound"));
}

TEST(Event, EndAddsElapsedMinutes) {
  ScopedTimeZone tz("Europe/Berlin");
  // A zero duration is allowed and makes the end equal to the start.
  EXPECT_EQ(
      Event({.id = "e", .name = "x", .start = DateTime::local(2026, 3, 7, 9), .durationMinutes = 0})
          .end(),
      DateTime::local(2026, 3, 7, 9));
  EXPECT_EQ(
      Event(
          {.id = "e", .name = "x", .start = DateTime::local(2026, 3, 7, 23), .durationMinutes = 90})
          .end(),
      DateTime::local(2026, 3, 8, 0, 30));
  // One elapsed hour across the spring-forward gap reads 03:30 on the wall.
  EXPECT_EQ(Event({.id = "e",
                   .name = "x",
                   .start = DateTime::local(2026, 3, 29, 1, 30),
                   .durationMinutes = 60})
                .end()
                .hour(),
            3);
}

TEST(Event, PreviewCopyLeavesTheSourceAlone) {
  Event source({.id = "e1",
                .name = "x",
                .start = DateTime::local(2026, 3, 7, 9),
                .durationMinutes = 30,
                .taskIds = {"t1"},
                .sync = {.ownerId = "acct", .dirty = true, .serverSeq = 3, .shareId = "s1"}});
  source.editCount = 4;

  // The first argument is the new duration and the second the new start. Whichever is not given
  // keeps the source's value.
  const auto moved = source.previewCopy(std::nullopt, DateTime::local(2026, 3, 7, 11));
  EXPECT_EQ(moved->id, "e1");
  EXPECT_EQ(moved->start, DateTime::local(2026, 3, 7, 11));
  EXPECT_EQ(moved->durationMinutes, 30);
  EXPECT_EQ(moved->ownerId, "acct");
  // The sync fields and the update stamp are carried over unchanged, so making a preview does not
  // look like an edit.
  EXPECT_EQ(moved->updatedAt, source.updatedAt);
  EXPECT_TRUE(moved->dirty);
  EXPECT_EQ(moved->serverSeq, 3);
  EXPECT_EQ(moved->shareId, "s1");
  EXPECT_EQ(source.start, DateTime::local(2026, 3, 7, 9));

  const auto stretched = source.previewCopy(90);
  EXPECT_EQ(stretched->durationMinutes, 90);
  EXPECT_EQ(stretched->start, source.start);

  // Appending to the copy must not reach the source, which would otherwise gain a task from a mere
  // preview.
  moved->taskIds.append("t2");
  EXPECT_EQ(source.taskIds, QStringList{"t1"});
}

TEST(Event, SortsByStartThenId) {
  const DateTime nine = DateTime::local(2026, 3, 7, 9);
  std::vector<std::shared_ptr<Event>> events = {
      std::make_shared<Event>(
          Event::Args{.id = "b", .name = "x", .start = nine, .durationMinutes = 0}),
      std::make_shared<Event>(Event::Args{
          .id = "z", .name = "x", .start = nine - std::chrono::minutes(1), .durationMinutes = 0}),
      std::make_shared<Event>(
          Event::Args{.id = "a", .name = "x", .start = nine, .durationMinutes = 0}),
  };
  // "z" starts a minute earlier and so comes first in spite of its id, while "a" and "b" share a
  // start and fall back to the id. std::sort does not keep equal elements in order, so the
  // tie-break is what makes the result repeatable.
  std::sort(events.begin(), events.end(), Event::byStartThenId);
  EXPECT_EQ(events[0]->id, "z");
  EXPECT_EQ(events[1]->id, "a");
  EXPECT_EQ(events[2]->id, "b");
}
