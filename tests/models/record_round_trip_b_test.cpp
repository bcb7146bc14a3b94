/*
 * Writes records of six kinds to JSON, compares the text with an exact expectation, reads it back
 * and compares again. Each kind has a full case, with its fields set, and a sparse one that shows
 * its defaults and which empty fields are left out. The cases hold functions, not finished
 * records, because local times and "now" depend on the time zone and clock the test sets first.
 * Shared fragments supply the creation and sync keys, which come last in the text. The test also
 * checks local bookkeeping that is not meant to travel through JSON.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "models/calendar.h"
#include "models/canvas.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/template.h"
#include "models/weather_record.h"
#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::ScopedTimeZone;

namespace {

// One record built through its constructor, the exact JSON it must write
// (keys in order, 100.0 distinct from 100), and its reader.
struct RoundTripCase {
  const char* name;
  // Called inside the test body, after the zone and clock are set. A record built while the table
  // is made would take its times from the machine running the test.
  std::function<std::shared_ptr<SyncEntity>()> make;
  std::string json;
  std::function<std::shared_ptr<SyncEntity>(const Json&)> read;
  RecordKind kind;
};

// Functions, not constants: local times resolve in the test's time zone.
DateTime created() { return DateTime::local(2026, 3, 1, 9, 30, 0, 250, 5); }
// dirty is set on purpose: it has no key in kFullSync, and the copy must come back with it
// cleared.
SyncEntity::Init fullSync() {
  return {.ownerId = "u1", .updatedAt = DateTime::utc(2026, 3, 7, 10), .deleted = true,
          .dirty = true, .serverSeq = 42};
}
// 250 milliseconds and 5 microseconds give .250005. There is no Z because createdAt is written as
// local time, while updatedAt below is written in UTC.
const char* const kCreatedText = R"("createdAt":"2026-03-01T09:30:00.250005")";
const char* const kFullSync =
    R"("ownerId":"u1","updatedAt":"2026-03-07T10:00:00.000Z","deleted":true,"serverSeq":42,)"
    R"("shareId":"s1")";
// With the clock held at local noon, 7 March 2026, in Berlin.
const char* const kNowText = R"("createdAt":"2026-03-07T12:00:00.000")";
// Berlin is one hour ahead of UTC on 7 March, before summer time starts, so local noon appears as
// 11:00Z. There is no shareId key because the sparse records have none.
const char* const kPlainSync =
    R"("ownerId":"u1","updatedAt":"2026-03-07T11:00:00.000Z","deleted":false,"serverSeq":0)";

// A shared, dirty record with local bookkeeping that JSON must not carry.
template <typename T>
std::shared_ptr<SyncEntity> shared(std::shared_ptr<T> record) {
  // Set after construction, as fullSync() does not carry it; it supplies the shareId key that ends
  // kFullSync.
  record->shareId = QStringLiteral("s1");
  // This flag and the edit count get values that differ from those of a freshly read record, true
  // and 0, so the test would notice if either leaked into the JSON.
  record->setUnsaved(false);
  record->editCount = 7;
  return record;
}

// The return type is spelled out in the lambda so that each reader's own pointer type converts to
// the shared base pointer.
template <typename T>
std::function<std::shared_ptr<SyncEntity>(const Json&)> reader() {
  return [](const Json& json) -> std::shared_ptr<SyncEntity> { return T::fromJson(json); };
}

// Pads the hourly lists of a weather record: nulls(3) gives "null,null,null", with no comma at
// either end.
std::string nulls(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += i ? ",null" : "null";
  return out;
}

// Puts a record's own keys before the sync keys. The first part must be non-empty and must not end
// in a comma, because the comma is added here.
std::string obj(const std::string& own, const char* sync) { return "{" + own + "," + sync + "}"; }

// Names must be unique and fit for a test name. The order of keys in each text is part of the
// expectation, so adding a field to a record means placing its key here exactly where toJson
// writes it.
std::vector<RoundTripCase> cases() {
  return {
      {"GoalFull",
       [] {
         // The label l1 appears twice to show that lists are kept as given, without removing
         // duplicates. The due date is local midnight and is therefore written without a Z.
         return shared(std::make_shared<Goal>(Goal::Args{
             .id = "g1", .canvasId = "c1", .name = "Ship", .x = 12.5, .y = -3.25,
             .status = GoalStatus::Inactive, .accomplished = true, .description = "Notes",
             .assigneeUids = {"u2", "u3"}, .linkTargetId = "g0", .dependencyIds = {"g7", "g8"},
             .habitId = "h1", .dueDate = DateTime::local(2026, 3, 20), .pathIds = {"p1"},
             .modeId = "m1", .labelIds = {"l1", "l1"}, .createdAt = created(), .sync = fullSync()}));
       },
       obj(std::string(R"("id":"g1","canvasId":"c1","name":"Ship","status":"inactive",)"
                       R"("accomplished":true,"description":"Notes","assigneeUids":["u2","u3"],)"
                       R"("linkTargetId":"g0","dependencyIds":["g7","g8"],"habitId":"h1",)"
                       R"("x":12.5,"y":-3.25,"dueDate":"2026-03-20T00:00:00.000",)"
                       R"("pathIds":["p1"],"modeId":"m1","labelIds":["l1","l1"],)") +
               kCreatedText,
           kFullSync),
       reader<Goal>(), RecordKind::Goal},
      {"GoalSparse",
       [] {
         // The integer 100 must come out as 100.0, since x is held as a float. Unset fields
         // differ: habitId, dueDate and modeId are written as null, while description,
         // assigneeUids and linkTargetId get no key.
         return std::make_shared<Goal>(Goal::Args{
             .id = "g2", .canvasId = "c1", .name = "Plain", .x = 100, .y = 0,
             .sync = {.ownerId = "u1"}});
       },
       obj(std::string(R"("id":"g2","canvasId":"c1","name":"Plain","status":"auto",)"
                       R"("accomplished":false,"dependencyIds":[],"habitId":null,)"
                       R"("x":100.0,"y":0.0,"dueDate":null,"pathIds":[],"modeId":null,)"
                       R"("labelIds":[],)") +
               kNowText,
           kPlainSync),
       reader<Goal>(), RecordKind::Goal},
      {"CanvasFull",
       [] {
         // delegatedOverride is explicitly false and is written, whereas the sparse canvas has no
         // such key, so unset and false stay distinct. The colour 0xFF336699 is 4281558681 in
         // decimal, beyond a signed 32-bit int.
         return shared(std::make_shared<Canvas>(Canvas::Args{
             .id = "c1", .name = "Garden", .parentGoalId = "g1", .isTemplate = true,
             .delegatedOverride = false, .colorValue = 0xFF336699, .createdAt = created(),
             .sync = fullSync()}));
       },
       obj(std::string(R"("id":"c1","name":"Garden","parentGoalId":"g1",)"
                       R"("delegatedOverride":false,"isTemplate":true,"colorValue":4281558681,)") +
               kCreatedText,
           kFullSync),
       reader<Canvas>(), RecordKind::Canvas},
      {"CanvasSparse",
       [] {
         // Apart from id, name and the time and sync keys nothing is written: an unset colour and
         // a false isTemplate leave no trace.
         return std::make_shared<Canvas>(
             Canvas::Args{.id = "c2", .name = "Root", .sync = {.ownerId = "u1"}});
       },
       obj(std::string(R"("id":"c2","name":"Root",)") + kNowText, kPlainSync),
       reader<Canvas>(), RecordKind::Canvas},
      {"TagFull",
       [] {
         // 0xFF00AA00 is 4278233600 in decimal, the form in which the colour has to appear in the
         // text.
         return shared(std::make_shared<Tag>(
             Tag::Args{.id = "t1", .kind = TagKind::Path, .name = "Garden",
                       .colorValue = 0xFF00AA00, .originGoalId = "g1", .createdAt = created(),
                       .sync = fullSync()}));
       },
       obj(std::string(R"("id":"t1","kind":"path","name":"Garden","colorValue":4278233600,)"
                       R"("originGoalId":"g1",)") +
               kCreatedText,
           kFullSync),
       reader<Tag>(), RecordKind::Tag},
      {"TagSparse",
       [] {
         // Unlike a canvas, a tag writes its unset colour and origin goal as null instead of
         // leaving them out.
         return std::make_shared<Tag>(Tag::Args{
             .id = "t2", .kind = TagKind::Mode, .name = "Deep", .sync = {.ownerId = "u1"}});
       },
       obj(std::string(R"("id":"t2","kind":"mode","name":"Deep","colorValue":null,)"
                       R"("originGoalId":null,)") +
               kNowText,
           kPlainSync),
       reader<Tag>(), RecordKind::Tag},
      {"TemplateFull",
       [] {
         // The second subtask has an empty description and 0 minutes, so it shrinks to its name;
         // the second companion, with false and 0, shrinks to its templateId. active and showStats
         // are false here because true is their default.
         return shared(std::make_shared<Template>(Template::Args{
             .id = "tp1", .name = "Water plants", .estimatedMinutes = 25, .modeId = "m1",
             .labelIds = {"l1", "l2"}, .pathIds = {"p1"}, .goalId = "g1",
             .subtasks = {{"Fill can", "Rain barrel", 5}, {"Check soil", "", 0}},
             .active = false, .quickAccess = true, .kind = "routine",
             .description = "Balcony", .location = "Home", .toNextDay = true,
             .isDisposable = true, .toBacklog = true,
             .companions = {{"tp2", true, 10}, {"tp3", false, 0}}, .showStats = false,
             .quickAccessStartsNow = true, .createdAt = created(), .sync = fullSync()}));
       },
       obj(std::string(
               R"("id":"tp1","kind":"routine","name":"Water plants","description":"Balcony",)"
               R"("estimatedMinutes":25,"modeId":"m1","labelIds":["l1","l2"],"pathIds":["p1"],)"
               R"("goalId":"g1","location":"Home","toNextDay":true,"isDisposable":true,)"
               R"("toBacklog":true,"subtasks":[{"name":"Fill can","description":"Rain barrel",)"
               R"("estimatedMinutes":5},{"name":"Check soil"}],)"
               R"("companions":[{"templateId":"tp2","before":true,"gapMinutes":10},)"
               R"({"templateId":"tp3"}],"active":false,"showStats":false,"quickAccess":true,)"
               R"("quickAccessStartsNow":true,)") +
               kCreatedText,
           kFullSync),
       reader<Template>(), RecordKind::Template},
      {"TemplateSparse",
       [] {
         // Shows the defaults: kind task, 30 minutes, active and showStats true. quickAccess is
         // false and gets no key, while toNextDay, isDisposable and toBacklog are written even
         // when false.
         return std::make_shared<Template>(
             Template::Args{.id = "tp2", .name = "Stretch", .sync = {.ownerId = "u1"}});
       },
       obj(std::string(R"("id":"tp2","kind":"task","name":"Stretch","estimatedMinutes":30,)"
                       R"("modeId":null,"labelIds":[],"pathIds":[],"toNextDay":false,)"
                       R"("isDisposable":false,"toBacklog":false,"subtasks":[],"active":true,)"
                       R"("showStats":true,)") +
               kNowText,
           kPlainSync),
       reader<Template>(), RecordKind::Template},
      {"CalendarFull",
       [] {
         // The kind "event" is left out of the JSON, while "chapter" in the next item is written.
         // A start given in UTC keeps its Z.
         CalendarItem timed{.uid = "a@feed", .eventId = "e1", .name = "Standup",
                            .start = DateTime::utc(2026, 3, 9, 8), .durationMinutes = 15,
                            .notes = "Daily", .kind = "event", .taskIds = {"t1"},
                            .labelIds = {"l1"}, .modeId = "m2"};
         // An all-day item starts at local midnight, written without a Z, and lasts 1440 minutes,
         // which is 24 hours. Its empty eventId is still written, as the calendar reader refuses
         // an item without that key.
         CalendarItem allDay{.uid = "b@feed", .eventId = "", .name = "Trip",
                             .start = DateTime::local(2026, 3, 10), .durationMinutes = 1440,
                             .notes = "", .kind = "chapter"};
         // lastFetchedAt is given as 08:15 local time but written as 07:15Z, unlike createdAt,
         // which stays in local form.
         return shared(std::make_shared<Calendar>(Calendar::Args{
             .id = "cal1", .name = "Work", .fileName = "work.ics",
             .sourceUrl = "primary@example.com", .sourceKind = "google",
             .lastFetchedAt = DateTime::local(2026, 3, 7, 8, 15), .enabled = false,
             .ghostNewEvents = true, .defaultModeId = "m1", .items = {timed, allDay},
             .createdAt = created(), .sync = fullSync()}));
       },
       obj(std::string(
               R"("id":"cal1","name":"Work","fileName":"work.ics",)"
               R"("sourceUrl":"primary@example.com","sourceKind":"google",)"
               R"("lastFetchedAt":"2026-03-07T07:15:00.000Z","enabled":false,)"
               R"("ghostNewEvents":true,"defaultModeId":"m1","items":[)"
               R"({"uid":"a@feed","eventId":"e1","name":"Standup",)"
               R"("start":"2026-03-09T08:00:00.000Z","durationMinutes":15,"notes":"Daily",)"
               R"("taskIds":["t1"],"labelIds":["l1"],"modeId":"m2"},)"
               R"({"uid":"b@feed","eventId":"","name":"Trip","start":"2026-03-10T00:00:00.000",)"
               R"("durationMinutes":1440,"notes":"","kind":"chapter","taskIds":[],)"
               R"("labelIds":[],"modeId":null}],)") +
               kCreatedText,
           kFullSync),
       reader<Calendar>(), RecordKind::Calendar},
      {"CalendarSparse",
       [] {
         // Empty fileName and sourceUrl are written as empty strings, but sourceKind,
         // lastFetchedAt, ghostNewEvents and defaultModeId have no key when left at their
         // defaults.
         return std::make_shared<Calendar>(
             Calendar::Args{.id = "cal2", .name = "Mine", .sync = {.ownerId = "u1"}});
       },
       obj(std::string(R"("id":"cal2","name":"Mine","fileName":"","sourceUrl":"",)"
                       R"("enabled":true,"items":[],)") +
               kNowText,
           kPlainSync),
       reader<Calendar>(), RecordKind::Calendar},
      {"WeatherFull",
       [] {
         // Short lists are filled up to 24 hourly entries: three temperatures, one of them empty,
         // plus 21 nulls, and two codes plus 22 nulls.
         return shared(std::make_shared<WeatherRecord>(WeatherRecord::Args{
             .id = "wx-52.4x4.9-20240305", .day = "2024-03-05", .lat = 52.4, .lon = 4.9,
             .tempsC = {1.5, std::nullopt, -2.0}, .codes = {3, 61},
             .placeName = "Amsterdam", .createdAt = created(), .sync = fullSync()}));
       },
       obj(R"("id":"wx-52.4x4.9-20240305","lat":52.4,"lon":4.9,"day":"2024-03-05",)"
               R"("tempsC":[1.5,null,-2.0,)" +
               nulls(21) + R"(],"codes":[3,61,)" + nulls(22) +
               R"(],"placeName":"Amsterdam",)" + kCreatedText,
           kFullSync),
       reader<WeatherRecord>(), RecordKind::Weather},
      {"WeatherSparse",
       [] {
         // Coordinates that are not given are written as 0.0, and both hourly lists still hold 24
         // entries, all null.
         return std::make_shared<WeatherRecord>(WeatherRecord::Args{
             .id = "wx-0.0x0.0-20240305", .day = "2024-03-05", .sync = {.ownerId = "u1"}});
       },
       obj(R"("id":"wx-0.0x0.0-20240305","lat":0.0,"lon":0.0,"day":"2024-03-05","tempsC":[)" +
               nulls(24) + R"(],"codes":[)" + nulls(24) + R"(],"placeName":"",)" + kNowText,
           kPlainSync),
       reader<WeatherRecord>(), RecordKind::Weather},
  };
}

// Prints the name alone; the functions in the case have no useful printed form, and the test
// reports JSON differences itself.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RecordRoundTripB : public ::testing::TestWithParam<RoundTripCase> {};

}  // namespace

TEST_P(RecordRoundTripB, WritesItsKeysInOrderAndReadsThemBack) {
  // The zone comes first because the clock's local noon, and the local times in make(), are
  // resolved in it. Both objects must live until the last comparison.
  ScopedTimeZone tz("Europe/Berlin");
  FakeClock clock(DateTime::local(2026, 3, 7, 12));
  const RoundTripCase& c = GetParam();

  // Sparse records take createdAt and updatedAt from the held clock here, which is why their
  // expected text can name exact times.
  const std::shared_ptr<SyncEntity> original = c.make();
  const Json written = original->toJson();
  // Dumps compare key order and tell 100.0 from 100.
  EXPECT_EQ(written.dump(), Json::parse(c.json).dump());

  // Read at another moment, so no "now" default can stand in for a value.
  clock.set(DateTime::local(2027, 1, 1));
  // Going through text and not passing the Json value on makes the reader see what a stored or
  // received document would give it.
  const std::shared_ptr<SyncEntity> copy = c.read(Json::parse(written.dump()));
  // Stops the test here on a null result, since the lines below dereference the copy.
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->recordKind(), c.kind);
  EXPECT_EQ(copy->recordId(), original->recordId());
  // Writing the copy again also catches fields the reader would drop or default wrongly, without
  // comparing members one by one for each kind.
  EXPECT_EQ(copy->toJson().dump(), written.dump());
  EXPECT_EQ(copy->updatedAt, original->updatedAt);
  // updatedAt is written in UTC but read back as local time; the comparison above still holds
  // because it is about the instant.
  EXPECT_FALSE(copy->updatedAt.isUtc());
  EXPECT_EQ(copy->shareId, original->shareId);
  // The full records were built dirty, so this shows that the flag is neither written nor
  // restored.
  EXPECT_FALSE(copy->dirty);
  // A record read from JSON counts as not yet saved locally, even though shared() had cleared that
  // flag on the original.
  EXPECT_TRUE(copy->unsaved());
  EXPECT_EQ(copy->editCount, 0);
}

// Uses the case name as the suffix, so a failure reads as GoalFull or TagSparse and not as a
// number.
INSTANTIATE_TEST_SUITE_P(Records, RecordRoundTripB, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });
