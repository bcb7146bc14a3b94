/*
 * Checks the strictness of the task, event, chapter and weather readers. Small builders produce a
 * minimal valid document and change or remove one key, so a refusal can be traced to that key. One
 * loop runs the refusals and tells type errors from format errors; a second test covers the few
 * numeric fields that accept floats and cut them. The readers are wrapped in plain functions so
 * that different record types fit one table.
 */
#include <gtest/gtest.h>

#include <functional>

#include "models/chapter.h"
#include "models/event.h"
#include "models/task.h"
#include "models/weather_record.h"
#include "support/test_support.h"

using namespace lumenfold;

namespace {

// Selects the exception a case must raise: Type for TypeError, Format for FormatError. An
// out-of-range number is a Type case, an out-of-range date a Format case.
enum class Fails { Type, Format };

// The label goes into the failure trace. It is not part of a test name, so it may hold spaces and
// punctuation.
struct RefusalCase {
  const char* label;
  std::function<void(const Json&)> read;
  Json json;
  Fails fails;
};

// These wrappers drop the record they get, because the refusal cases care only whether reading
// throws.
void readTask(const Json& j) { Task::fromJson(j); }
void readEvent(const Json& j) { Event::fromJson(j); }
void readChapter(const Json& j) { Chapter::fromJson(j); }
void readWeather(const Json& j) { WeatherRecord::fromJson(j); }

// A minimal valid document of each kind, with one key replaced or removed.
Json task(const char* key, Json value) {
  // A task needs no more than an id to be read. Assigning through the key adds it or replaces an
  // existing one, so the same helper can also overwrite the id.
  Json j = {{"id", "t1"}};
  j[key] = std::move(value);
  return j;
}
Json event(const char* key, Json value) {
  // An event needs a start as well as an id; without this valid default, every event case would
  // fail for the wrong reason.
  Json j = {{"id", "e1"}, {"start", "2026-03-07T08:00:00.000Z"}};
  j[key] = std::move(value);
  return j;
}
Json eventWithout(const char* key) {
  // Starts from the valid event with a harmless name added, then drops the key, so that key's
  // absence is the sole cause of a refusal.
  Json j = event("name", "x");
  j.erase(key);
  return j;
}
Json chapter(const char* key, Json value) {
  // A chapter requires both dates. They are written without a Z, so they are local times.
  Json j = {{"id", "c1"},
            {"startDate", "2026-03-01T00:00:00.000"},
            {"endDate", "2026-03-31T00:00:00.000"}};
  j[key] = std::move(value);
  return j;
}
Json chapterWithout(const char* key) {
  // Works like eventWithout: the extra name is valid and merely lets the chapter builder be
  // reused.
  Json j = chapter("name", "x");
  j.erase(key);
  return j;
}

}  // namespace

TEST(RecordReaders, RefuseWrongTypesAndBadDates) {
  // The large numbers are chosen so that wrapping to 32 bits would give a believable value:
  // 4294967326 is 2^32 + 30 and would turn into 30 minutes, 4294967356 into 60, and 4294967297
  // into 1. batchOrder gets its large value as a float because that field accepts floats, so the
  // range has to hold on that path too. The date 2026-02-30 is refused and not rolled over into
  // March.
  const RefusalCase cases[] = {
      {"task: not a map", readTask, Json::array({1}), Fails::Type},
      {"task: no id", readTask, Json{{"name", "x"}}, Fails::Type},
      // Values beyond an int are refused, never wrapped into a plausible one.
      {"task: estimate beyond int", readTask, task("estimatedMinutes", 4294967326LL), Fails::Type},
      {"task: batch order beyond int", readTask, task("batchOrder", 4294967297.0), Fails::Type},
      {"event: duration beyond int", readEvent, event("durationMinutes", 4294967356LL),
       Fails::Type},
      {"task: weekday beyond int", readTask,
       task("recurrence", Json{{"freq", "weekly"}, {"weekdays", {4294967297LL}}}), Fails::Type},
      {"task: count beyond int", readTask,
       task("recurrence", Json{{"freq", "daily"}, {"count", 4294967297LL}}), Fails::Type},
      {"task: numeric id", readTask, Json{{"id", 7}}, Fails::Type},
      {"task: text flag", readTask, task("isCompleted", "yes"), Fails::Type},
      {"task: float estimate", readTask, task("estimatedMinutes", 45.0), Fails::Type},
      {"task: text estimate", readTask, task("estimatedMinutes", "45"), Fails::Type},
      {"task: text due minutes", readTask, task("dueMinutes", "10"), Fails::Type},
      {"task: list of numbers", readTask, task("eventIds", {1, 2}), Fails::Type},
      {"task: text for a list", readTask, task("claimedBy", "u1"), Fails::Type},
      {"task: numeric mode", readTask, task("modeId", 3), Fails::Type},
      {"task: recurrence not a map", readTask, task("recurrence", "daily"), Fails::Type},
      {"task: bad rule inside", readTask, task("recurrence", {{"count", 1.5}}), Fails::Type},
      {"task: bad due date", readTask, task("dueDate", "tomorrow"), Fails::Format},
      {"task: bad createdAt", readTask, task("createdAt", "2026-02-30"), Fails::Format},
      {"task: bad updatedAt", readTask, task("updatedAt", "now"), Fails::Format},
      // Dates the microsecond count cannot hold are refused, not wrapped.
      {"task: due date past the range", readTask, task("dueDate", "+300000-01-01T00:00:00Z"),
       Fails::Format},
      {"task: createdAt before the range", readTask, task("createdAt", "-300000-01-01"),
       Fails::Format},
      {"task: updatedAt past the range", readTask, task("updatedAt", "+999999-12-31T23:59:59"),
       Fails::Format},
      {"task: until past the range", readTask,
       task("recurrence", Json{{"freq", "daily"}, {"until", "+300000-01-01"}}), Fails::Format},
      {"event: start past the range", readEvent, event("start", "+300000-01-01T00:00:00Z"),
       Fails::Format},
      {"chapter: endDate past the range", readChapter, chapter("endDate", "+300000-01-01"),
       Fails::Format},
      {"weather: code beyond 64 bits", readWeather,
       Json{{"id", "w"}, {"codes", Json::array({Json(18446744073709551615ULL)})}}, Fails::Type},

      {"event: no id", readEvent, eventWithout("id"), Fails::Type},
      {"event: no start", readEvent, eventWithout("start"), Fails::Type},
      {"event: null start", readEvent, event("start", nullptr), Fails::Type},
      {"event: numeric start", readEvent, event("start", 1700000000), Fails::Type},
      {"event: bad start", readEvent, event("start", "soon"), Fails::Format},
      {"event: float duration", readEvent, event("durationMinutes", 30.5), Fails::Type},
      {"event: float legacy lead", readEvent, event("notificationLeadMinutes", 5.5), Fails::Type},
      {"event: reminders not a list", readEvent, event("reminders", {{"minutesBefore", 5}}),
       Fails::Type},
      {"event: reminder not a map", readEvent, event("reminders", {5}), Fails::Type},
      {"event: reminder minutes as text", readEvent,
       event("reminders", Json::array({{{"minutesBefore", "5"}}})), Fails::Type},
      {"event: text flag", readEvent, event("batchBound", "no"), Fails::Type},

      {"chapter: no id", readChapter, chapterWithout("id"), Fails::Type},
      {"chapter: no startDate", readChapter, chapterWithout("startDate"), Fails::Type},
      {"chapter: no endDate", readChapter, chapterWithout("endDate"), Fails::Type},
      {"chapter: null endDate", readChapter, chapter("endDate", nullptr), Fails::Type},
      {"chapter: numeric startDate", readChapter, chapter("startDate", 20260301), Fails::Type},
      {"chapter: bad endDate", readChapter, chapter("endDate", "31/03/2026"), Fails::Format},
      {"chapter: recurrence not a map", readChapter, chapter("recurrence", Json::array()),
       Fails::Type},
      {"chapter: text for a list", readChapter, chapter("goalIds", "g1"), Fails::Type},
      {"chapter: numeric note", readChapter, chapter("note", 1), Fails::Type},
  };
  // All cases share one test, and the trace names the failing one. EXPECT_THROW does not stop the
  // loop, so the remaining cases still run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.fails == Fails::Type)
      EXPECT_THROW(c.read(c.json), TypeError);
    else
      EXPECT_THROW(c.read(c.json), FormatError);
  }
}

// Covers the fields whose floats are cut toward zero. estimatedMinutes is among them as an integer
// only, since the refusal test shows that 45.0 is rejected there.
TEST(RecordReaders, TruncateOnlyTheNumbersThatMayBeFloats) {
  struct Case {
    const char* key;
    Json value;
    // The accessor lets one loop check fields of different types; dueMinutes is optional and is
    // dereferenced in its lambda, the others are plain ints.
    std::function<int(const Task&)> field;
    int expected;
  };
  // -3.9 must become -3: rounding down would give -4, and so would rounding to the nearest. 2.99
  // giving 2 rules out rounding for positive values.
  const Case taskCases[] = {
      {"dueMinutes", 45.7, [](const Task& t) { return *t.dueMinutes; }, 45},
      {"dueMinutes", -3.9, [](const Task& t) { return *t.dueMinutes; }, -3},
      {"batchOrder", 2.99, [](const Task& t) { return t.batchOrder; }, 2},
      {"batchGapBefore", 10.5, [](const Task& t) { return t.batchGapBefore; }, 10},
      {"estimatedMinutes", 45, [](const Task& t) { return t.estimatedMinutes; }, 45},
  };
  for (const auto& c : taskCases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value.dump());
    EXPECT_EQ(c.field(*Task::fromJson(task(c.key, c.value))), c.expected);
  }

  // Json::array is spelled out because a braced list of string-and-value pairs would be taken for
  // an object. 12.9 is cut to 12, while an absent or null minutesBefore counts as 0, so such a
  // reminder is kept and not skipped.
  const auto e = Event::fromJson(event("reminders", Json::array({{{"minutesBefore", 12.9}},
                                                                 Json::object(),
                                                                 {{"minutesBefore", nullptr}},
                                                                 {{"minutesBefore", 5}}})));
  EXPECT_EQ(e->reminders, (QList<Reminder>{{12}, {0}, {0}, {5}}));
}
