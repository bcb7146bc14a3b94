/*
 * Builds records with their fields filled in, writes them to JSON, reads them back and compares
 * both the JSON and the typed values. The three builders feed the first two tests; one runs them
 * through a table that pairs each builder with its reader and its expected keys, the other checks
 * single values. Habit and AppUser are only written, so their output is compared with fixed keys
 * and text. Each test sets its time zone before it builds a record, because local dates take their
 * meaning from the zone in force.
 */
#include <gtest/gtest.h>

#include <functional>

#include "models/app_user.h"
#include "models/chapter.h"
#include "models/event.h"
#include "models/habit.h"
#include "models/task.h"
#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::ScopedTimeZone;

namespace {

using Keys = std::vector<std::string>;

// Walks the map in its own order, so comparing the result with a list checks the order of the keys
// as well as their presence. This relies on Json keeping the order in which keys were written.
Keys keysOf(const Json& map) {
  Keys keys;
  for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The sync keys follow the record's own keys. shareId is written only when it is set, so this list
// fits records that went through shared(); the habit below has no share and spells out its four
// sync keys instead.
Keys withSync(Keys own) {
  for (const char* k : {"ownerId", "updatedAt", "deleted", "serverSeq", "shareId"})
    own.push_back(k);
  return own;
}

// Functions, not constants: local values must be built in the test's zone.
DateTime updated() { return DateTime::local(2026, 3, 28, 18, 45, 12, 345, 678); }
// Close to the year's end so that a zone mistake is plain: read as UTC and shown in Berlin, this
// would become 00:59:59 on 1 January 2026.
DateTime created() { return DateTime::local(2025, 12, 31, 23, 59, 59, 999); }

// Sets every sync field to a value that differs from its default.
template <typename T>
std::shared_ptr<T> shared(std::shared_ptr<T> record) {
  // Without a share id the writer leaves the key out, and the key lists made by withSync would not
  // match.
  record->shareId = "share-1";
  // This flag and editCount are not part of the JSON. A record just read has unsaved true and
  // editCount 0, so the opposite values here show that the reader starts afresh and copies
  // nothing.
  record->setUnsaved(false);
  record->editCount = 7;
  return record;
}

// Some values sit on an edge. dueMinutes 0 is midnight, not a missing time; the label list holds
// the same id twice and must keep both; batchId has to be set, since batchOrder and batchGapBefore
// are not written without it.
std::shared_ptr<Task> fullTask() {
  return shared(std::make_shared<Task>(Task::Args{
      .id = "t1",
      .name = "Write report",
      .description = "two pages",
      .assignedDate = DateTime::local(2026, 3, 29),
      .dueDate = DateTime::local(2026, 3, 30),
      .dueMinutes = 0,
      .estimatedMinutes = 45,
      .eventIds = {"e1", "e2"},
      .dependencyIds = {"t0"},
      .tagIds = {"old"},
      .pathIds = {"p1"},
      .modeId = "m1",
      .labelIds = {"l1", "l1"},
      .isCompleted = true,
      .archived = true,
      .isDisposable = true,
      .toBacklog = true,
      .toNextDay = true,
      .recurrence = Recurrence(RecurrenceFreq::custom, {2, 6}, DateTime::local(2026, 9, 1), 12),
      .seriesId = "s1",
      .parentId = "t-parent",
      .createdAt = created(),
      .habitId = "h1",
      .cueAnchorEventId = "e0",
      .goalId = "g1",
      .chapterId = "c1",
      .templateId = "tpl1",
      .batchId = "b1",
      .batchOrder = 3,
      .batchGapBefore = 15,
      .calendarId = "cal1",
      .location = "Office",
      .claimedBy = {"u1", "u2"},
      .sync = {.ownerId = "acct",
               .updatedAt = updated(),
               .deleted = true,
               .dirty = true,
               .serverSeq = 42}}));
}

// The reminders are out of numeric order and include 0, so sorting them or dropping the zero would
// show. The duration is 0 for the same reason. The written form also has a notificationLeadMinutes
// key, which has no counterpart in these arguments.
std::shared_ptr<Event> fullEvent() {
  return shared(std::make_shared<Event>(
      Event::Args{.id = "e1",
                  .name = "Standup",
                  .notes = "daily",
                  .start = DateTime::local(2026, 3, 29, 9, 15),
                  .durationMinutes = 0,
                  .taskIds = {"t1", "t2"},
                  .isHard = true,
                  .recurrence = Recurrence(RecurrenceFreq::weekly, {}, {}, 10),
                  .seriesId = "s1",
                  .reminders = QList<Reminder>{{10}, {0}, {30}},
                  .pathIds = {"p1"},
                  .modeId = "m1",
                  .labelIds = {"l1"},
                  .accountabilityConfirmed = true,
                  .calendarId = "cal1",
                  .location = "Room 4",
                  .sourceUrl = "https://example.org/e1",
                  .ghosted = true,
                  .batchId = "b1",
                  .batchBound = false,
                  .sync = {.ownerId = "acct",
                           .updatedAt = updated(),
                           .deleted = true,
                           .dirty = true,
                           .serverSeq = 9}}));
}

// The start falls in Berlin's winter time and the end in its summer time, as the clocks change on
// 29 March 2026. g2 is in both goal lists, which are written under separate keys and must not be
// merged.
std::shared_ptr<Chapter> fullChapter() {
  return shared(std::make_shared<Chapter>(
      Chapter::Args{.id = "c1",
                    .name = "Spring",
                    .note = "a note",
                    .startDate = DateTime::local(2026, 3, 1),
                    .endDate = DateTime::local(2026, 3, 31),
                    .goalIds = {"g1", "g2"},
                    .impliedGoalIds = {"g2"},
                    .pathIds = {"p1"},
                    .modeId = "m1",
                    .labelIds = {"l1"},
                    .calendarId = "cal1",
                    .recurrence = Recurrence(RecurrenceFreq::monthly, {}, {}, 3),
                    .seriesId = "s1",
                    .createdAt = created(),
                    .sync = {.ownerId = "acct",
                             .updatedAt = updated(),
                             .deleted = true,
                             .dirty = true,
                             .serverSeq = 4}}));
}

// Holds one record type's builder and reader behind the common SyncEntity base, so a single loop
// can check all three.
struct RoundTripCase {
  const char* kind;
  // Called inside the loop, after the test has set its zone. A record stored here ready-made could
  // have been built in another zone.
  std::function<std::shared_ptr<SyncEntity>()> make;
  std::function<std::shared_ptr<SyncEntity>(const Json&)> read;
  Keys keys;  // every key of the full record, in the order written
};

}  // namespace

// Comparing the two JSON forms alone would miss a field that the writer leaves out, since it would
// be absent from both. The key list closes that gap: a new field in the JSON form needs an entry
// here and a value in the builder.
TEST(RecordRoundTrip, EveryFieldOfTheJsonFormSurvives) {
  // A zone away from UTC, so a date written in the wrong zone shows.
  ScopedTimeZone tz("Europe/Berlin");
  // The order within each list matters, not just the names. For a task, createdAt comes after
  // claimedBy and directly before the sync keys, although the builder sets it much earlier.
  const RoundTripCase cases[] = {
      {"task", fullTask, [](const Json& j) { return Task::fromJson(j); },
       withSync({"id",
                 "name",
                 "description",
                 "assignedDate",
                 "dueDate",
                 "dueMinutes",
                 "estimatedMinutes",
                 "eventIds",
                 "dependencyIds",
                 "tagIds",
                 "pathIds",
                 "modeId",
                 "labelIds",
                 "isCompleted",
                 "archived",
                 "isDisposable",
                 "toBacklog",
                 "toNextDay",
                 "recurrence",
                 "seriesId",
                 "parentId",
                 "habitId",
                 "cueAnchorEventId",
                 "goalId",
                 "chapterId",
                 "templateId",
                 "batchId",
                 "batchOrder",
                 "batchGapBefore",
                 "calendarId",
                 "location",
                 "claimedBy",
                 "createdAt"})},
      {"event", fullEvent, [](const Json& j) { return Event::fromJson(j); },
       withSync({"id",
                 "name",
                 "notes",
                 "start",
                 "durationMinutes",
                 "taskIds",
                 "isHard",
                 "recurrence",
                 "seriesId",
                 "reminders",
                 "notificationLeadMinutes",
                 "pathIds",
                 "modeId",
                 "labelIds",
                 "accountabilityConfirmed",
                 "calendarId",
                 "location",
                 "sourceUrl",
                 "ghosted",
                 "batchId",
                 "batchBound"})},
      {"chapter", fullChapter, [](const Json& j) { return Chapter::fromJson(j); },
       withSync({"id", "name", "note", "startDate", "endDate", "goalIds", "pathIds", "modeId",
                 "labelIds", "impliedGoalIds", "calendarId", "recurrence", "seriesId",
                 "createdAt"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto original = c.make();
    const Json written = original->toJson();
    // Checked before reading back, so a failure here points to the writer and one further down
    // mostly to the reader.
    EXPECT_EQ(keysOf(written), c.keys);

    const auto back = c.read(written);
    EXPECT_EQ(back->recordKind(), original->recordKind());
    EXPECT_EQ(back->recordId(), original->recordId());
    EXPECT_EQ(back->toJson(),
              written);  // ordered: same keys, same order, same values
    // The JSON holds this time in UTC and the reader turns it back to local time. 18:45 on 28
    // March is still winter time in Berlin, so it is written as 17:45 UTC and must come back as
    // 18:45 with a local zone.
    EXPECT_EQ(back->updatedAt, updated());
    EXPECT_FALSE(back->updatedAt.isUtc());
    EXPECT_EQ(back->shareId, original->shareId);
    // Local bookkeeping does not travel.
    EXPECT_FALSE(back->dirty);
    EXPECT_TRUE(back->unsaved());
    EXPECT_EQ(back->editCount, 0);
  }
}

TEST(RecordRoundTrip, FieldsComeBackAsTheyWere) {
  // Spot checks of values the JSON equality above cannot see directly: the
  // held zone of each date and the typed values.
  ScopedTimeZone tz("Europe/Berlin");
  const auto task = Task::fromJson(fullTask()->toJson());
  // Tells a due time of midnight from no due time.
  EXPECT_EQ(task->dueMinutes, 0);
  EXPECT_EQ(task->createdAt, created());
  EXPECT_FALSE(task->assignedDate->isUtc());
  // The second fullTask() call builds a separate record, so this compares the rule by value:
  // frequency, weekdays, end date and count.
  EXPECT_EQ(task->recurrence, fullTask()->recurrence);
  // Labels are a list, not a set, so the repeated id survives.
  EXPECT_EQ(task->labelIds, (QStringList{"l1", "l1"}));
  EXPECT_EQ(task->deleted, true);
  EXPECT_EQ(task->serverSeq, 42);

  const auto source = fullEvent();
  const auto event = Event::fromJson(source->toJson());
  EXPECT_EQ(event->start, source->start);
  EXPECT_FALSE(event->start.isUtc());
  // The order is the one given by the builder, not sorted by minutes.
  EXPECT_EQ(event->reminders, (QList<Reminder>{{10}, {0}, {30}}));
  EXPECT_FALSE(event->batchBound);
  EXPECT_TRUE(event->ghosted);

  const auto chapter = Chapter::fromJson(fullChapter()->toJson());
  EXPECT_EQ(chapter->startDate, DateTime::local(2026, 3, 1));
  // The last day of March lies after the clock change, while the start date lies before it.
  EXPECT_FALSE(chapter->endDate.isUtc());
  EXPECT_EQ(chapter->impliedGoalIds, QStringList{"g2"});
}

// These records are not read back here. Their keys, their enum names and the text of their dates
// are pinned directly instead.
TEST(RecordRoundTrip, WriterOnlyRecordsWriteEveryFieldInOrder) {
  ScopedTimeZone tz("Europe/Berlin");
  // No shareId is set, so the sync part of the expected list ends at serverSeq. deleted is left at
  // its default and is still written.
  Habit habit({.id = "h1",
               .name = "Stretch",
               .type = HabitType::cued,
               .seriesId = "s1",
               .taskIds = {"t1"},
               .estimatedMinutes = 10,
               .establishDays = 21,
               .disabled = true,
               .completionTarget = 5,
               .partialTarget = 3,
               .cueTargetIds = {"e1"},
               .cuePlacement = CuePlacement::subtask,
               .cueBeforeMinutes = 4,
               .cueAfterMinutes = 6,
               .pathIds = {"p1"},
               .modeId = "m1",
               .labelIds = {"l1"},
               .goalId = "g1",
               .createdAt = created(),
               .sync = {.ownerId = "acct", .updatedAt = updated(), .serverSeq = 2}});
  const Json h = habit.toJson();
  EXPECT_EQ(keysOf(h), (Keys{"id",
                             "name",
                             "type",
                             "seriesId",
                             "taskIds",
                             "estimatedMinutes",
                             "establishDays",
                             "disabled",
                             "completionTarget",
                             "partialTarget",
                             "cueTargetIds",
                             "cuePlacement",
                             "cueBeforeMinutes",
                             "cueAfterMinutes",
                             "pathIds",
                             "modeId",
                             "labelIds",
                             "goalId",
                             "createdAt",
                             "ownerId",
                             "updatedAt",
                             "deleted",
                             "serverSeq"}));
  // Enums are stored by name, so renaming one of these strings changes the stored form.
  EXPECT_EQ(h["type"], "cued");
  EXPECT_EQ(h["cuePlacement"], "subtask");
  // createdAt is written as local wall-clock time with no zone mark, while updatedAt below is
  // turned to UTC first: 18:45 in Berlin becomes 17:45.
  EXPECT_EQ(h["createdAt"], "2025-12-31T23:59:59.999");
  EXPECT_EQ(h["updatedAt"], updated().toUtc().toIso8601().toStdString());
  EXPECT_EQ(habit.recordKind(), RecordKind::Habit);

  // A user carries no sync keys. The dump also fixes that the emoji is written as it is, not
  // escaped, and that milliseconds appear even when they are zero.
  const AppUser me("default", "Me", "🙂", DateTime::local(2026, 1, 2, 3, 4, 5));
  EXPECT_EQ(
      me.toJson().dump(),
      R"({"id":"default","name":"Me","avatarEmoji":"🙂","createdAt":"2026-01-02T03:04:05.000"})");
}
