/*
 * Builds one filled record of each kind that the row mapping tests send through a database row.
 * The caller picks the id and owner, and the rest is fixed. A call makes a new object, so a test
 * may change its sample freely. Update times run from 1 to 9 minutes after the base moment, one
 * per kind, so a mix-up between records gives unequal values.
 */
#include "record_samples.h"

#include <chrono>

namespace lumenfold::test {

namespace {

// Sync block for a live, dirty record in which only the owner and update time vary. The server
// sequence is 7 here, while event, task and chapter write the block out with 3, 4 and 9.
SyncEntity::Init sync(const QString& owner, int minutes) {
  return {.ownerId = owner,
          .updatedAt = sampleInstant(minutes),
          .deleted = false,
          .dirty = true,
          .serverSeq = 7};
}

}  // namespace

// Starts from a local time, so the milliseconds since the epoch depend on the zone of the machine;
// compare with another sampleInstant and not with a literal number. Negative offsets are fine: 60
// gives 10:26:53.589 and -60 gives 08:26:53.589 on the same day.
DateTime sampleInstant(int minutes) {
  return DateTime::local(2024, 3, 14, 9, 26, 53, 589) + std::chrono::minutes(minutes);
}

// Quotes and a line break in the text must survive both JSON and the row. The label l1 stands
// twice, so a reader that turned the list into a set would lose one and fail.
std::shared_ptr<Event> sampleEvent(const QString& id, const QString& owner) {
  // The recurrence has all its parts: weekdays 1, 3 and 5, an end 30 days after the base moment
  // and a count of 12. The reminder at 0 minutes is a real entry and must not read as none. A
  // missing batch_bound column reads as true, so the false here shows a lost value.
  auto e = std::make_shared<Event>(Event::Args{
      .id = id,
      .name = QStringLiteral("Standup \"daily\""),
      .notes = QStringLiteral("Notes\nwith lines"),
      .start = sampleInstant(60),
      .durationMinutes = 25,
      .taskIds = {QStringLiteral("t1"), QStringLiteral("t2")},
      .isHard = true,
      .recurrence = Recurrence(RecurrenceFreq::custom, {1, 3, 5}, sampleInstant(60 * 24 * 30), 12),
      .seriesId = QStringLiteral("series-e"),
      .reminders = QList<Reminder>{{10}, {0}},
      .pathIds = {QStringLiteral("p1")},
      .modeId = QStringLiteral("m1"),
      .labelIds = {QStringLiteral("l1"), QStringLiteral("l1")},
      .accountabilityConfirmed = true,
      .calendarId = QStringLiteral("cal1"),
      .location = QStringLiteral("Room 4"),
      .sourceUrl = QStringLiteral("https://example.org/feed.ics"),
      .ghosted = true,
      .batchId = QStringLiteral("b1"),
      .batchBound = false,
      .sync = {.ownerId = owner,
               .updatedAt = sampleInstant(1),
               .deleted = false,
               .dirty = true,
               .serverSeq = 3}});
  // Set on the finished object and not through the Args. The suffix differs by kind, so a share id
  // from another record is noticed.
  e->shareId = QStringLiteral("share-e");
  return e;
}

// The row mapping tests also look at single columns of this record: assigned_date must equal
// sampleInstant() and path_ids must be p1 then p2. Change those values here and there together.
std::shared_ptr<Task> sampleTask(const QString& id, const QString& owner) {
  // The id lists hold different values, such as t0 for dependencies and u1, u2 for claimedBy, so
  // two swapped columns cannot compare equal. The check mark in the name tests text outside
  // Latin-1.
  auto t =
      std::make_shared<Task>(Task::Args{.id = id,
                                        .name = QStringLiteral("Write report ✓"),
                                        .description = QStringLiteral("long description"),
                                        .assignedDate = sampleInstant(0),
                                        .dueDate = sampleInstant(60 * 24),
                                        .dueMinutes = 615,
                                        .estimatedMinutes = 45,
                                        .eventIds = {QStringLiteral("e1")},
                                        .dependencyIds = {QStringLiteral("t0")},
                                        .tagIds = {QStringLiteral("legacy-tag")},
                                        .pathIds = {QStringLiteral("p1"), QStringLiteral("p2")},
                                        .modeId = QStringLiteral("m1"),
                                        .labelIds = {QStringLiteral("l2")},
                                        .isCompleted = true,
                                        .archived = true,
                                        .isDisposable = true,
                                        .toBacklog = true,
                                        .toNextDay = true,
                                        .recurrence = Recurrence(RecurrenceFreq::weekly),
                                        .seriesId = QStringLiteral("series-t"),
                                        .parentId = QStringLiteral("parent"),
                                        .createdAt = sampleInstant(-60),
                                        .habitId = QStringLiteral("h1"),
                                        .cueAnchorEventId = QStringLiteral("e9"),
                                        .goalId = QStringLiteral("g1"),
                                        .chapterId = QStringLiteral("c1"),
                                        .templateId = QStringLiteral("tp1"),
                                        .batchId = QStringLiteral("b2"),
                                        .batchOrder = 3,
                                        .batchGapBefore = 15,
                                        .calendarId = QStringLiteral("cal2"),
                                        .location = QStringLiteral("Desk"),
                                        .claimedBy = {QStringLiteral("u1"), QStringLiteral("u2")},
                                        .sync = {.ownerId = owner,
                                                 .updatedAt = sampleInstant(2),
                                                 .deleted = false,
                                                 .dirty = true,
                                                 .serverSeq = 4}});
  t->shareId = QStringLiteral("share-t");
  return t;
}

std::shared_ptr<Tag> sampleTag(const QString& id, const QString& owner) {
  // The color has its top bits set: 0xff336699 is 4281558681, more than a signed 32-bit integer
  // holds, so a narrowed column would change it.
  return std::make_shared<Tag>(Tag::Args{.id = id,
                                         .kind = TagKind::Path,
                                         .name = QStringLiteral("Health"),
                                         .colorValue = 0xff336699,
                                         .originGoalId = QStringLiteral("g1"),
                                         .createdAt = sampleInstant(-5),
                                         .sync = sync(owner, 3)});
}

std::shared_ptr<Goal> sampleGoal(const QString& id, const QString& owner) {
  // Both coordinates have exact binary fractions, so they can be compared without a tolerance, and
  // the negative y guards the sign. The due date must not be 0, because a goal row reads a stored
  // 0 as no due date.
  auto g = std::make_shared<Goal>(Goal::Args{.id = id,
                                             .canvasId = QStringLiteral("cv1"),
                                             .name = QStringLiteral("Ship it"),
                                             .x = 120.5,
                                             .y = -40.25,
                                             .status = GoalStatus::Inactive,
                                             .accomplished = true,
                                             .description = QStringLiteral("why"),
                                             .assigneeUids = {QStringLiteral("u2")},
                                             .linkTargetId = QStringLiteral("g0"),
                                             .dependencyIds = {QStringLiteral("g9")},
                                             .habitId = QStringLiteral("h2"),
                                             .dueDate = sampleInstant(600),
                                             .pathIds = {QStringLiteral("p3")},
                                             .modeId = QStringLiteral("m2"),
                                             .labelIds = {QStringLiteral("l3")},
                                             .createdAt = sampleInstant(-9),
                                             .sync = sync(owner, 4)});
  g->shareId = QStringLiteral("share-g");
  return g;
}

std::shared_ptr<Canvas> sampleCanvas(const QString& id, const QString& owner) {
  // delegatedOverride has three states: unset, false and true. A stored 0 must come back as false
  // and not as unset, which a sample with true would not test.
  auto c = std::make_shared<Canvas>(Canvas::Args{.id = id,
                                                 .name = QStringLiteral("Project"),
                                                 .parentGoalId = QStringLiteral("g1"),
                                                 .isTemplate = true,
                                                 .delegatedOverride = false,
                                                 .colorValue = 0xffaa0000,
                                                 .createdAt = sampleInstant(-11),
                                                 .sync = sync(owner, 5)});
  c->shareId = QStringLiteral("share-c");
  return c;
}

std::shared_ptr<Calendar> sampleCalendar(const QString& id, const QString& owner) {
  CalendarItem item;
  item.uid = QStringLiteral("uid-1");
  item.eventId = QStringLiteral("e1");
  item.name = QStringLiteral("Holiday");
  item.start = sampleInstant(60 * 48);
  item.durationMinutes = 30;
  item.notes = QStringLiteral("n");
  item.kind = QStringLiteral("chapter");
  item.taskIds = {QStringLiteral("t1")};
  item.labelIds = {QStringLiteral("l1")};
  item.modeId = QStringLiteral("m1");
  // Rows without the enabled and source kind columns read as true and ics, so the values false and
  // google show when one of them gets lost.
  return std::make_shared<Calendar>(Calendar::Args{.id = id,
                                                   .name = QStringLiteral("Feed"),
                                                   .fileName = QStringLiteral("feed.ics"),
                                                   .sourceUrl = QStringLiteral("webcal://x"),
                                                   .sourceKind = QStringLiteral("google"),
                                                   .lastFetchedAt = sampleInstant(7),
                                                   .enabled = false,
                                                   .ghostNewEvents = true,
                                                   .defaultModeId = QStringLiteral("m3"),
                                                   .items = {item},
                                                   .createdAt = sampleInstant(-13),
                                                   .sync = sync(owner, 6)});
}

std::shared_ptr<WeatherRecord> sampleWeather(const QString& id, const QString& owner) {
  // The 24 slots start empty and a few are filled. An empty slot must come back empty and not as
  // 0, which for a temperature is a real value.
  std::vector<std::optional<double>> temps(24);
  std::vector<std::optional<qint64>> codes(24);
  temps[0] = -3.5;
  temps[13] = 21.0;
  // Slots 0 and 23 are the two ends of the list, so a shift by one or a short list is noticed.
  codes[0] = 3;
  codes[23] = 61;
  return std::make_shared<WeatherRecord>(WeatherRecord::Args{.id = id,
                                                             .day = QStringLiteral("2024-03-14"),
                                                             .lat = 52.5,
                                                             .lon = -13.4,
                                                             .tempsC = temps,
                                                             .codes = codes,
                                                             .placeName = QStringLiteral("Berlin"),
                                                             .createdAt = sampleInstant(-17),
                                                             .sync = sync(owner, 7)});
}

std::shared_ptr<Chapter> sampleChapter(const QString& id, const QString& owner) {
  // The start is in UTC and the end is local, and the tests check that each keeps its zone. The
  // implied goals are a part of goalIds, g2 out of g1 and g2. The recurrence has a count of 4 but
  // no weekdays and no end.
  auto c = std::make_shared<Chapter>(
      Chapter::Args{.id = id,
                    .name = QStringLiteral("Spring"),
                    .note = QStringLiteral("a note"),
                    .startDate = DateTime::utc(2024, 3, 1),
                    .endDate = DateTime::local(2024, 3, 31, 23, 59, 59, 999),
                    .goalIds = {QStringLiteral("g1"), QStringLiteral("g2")},
                    .impliedGoalIds = {QStringLiteral("g2")},
                    .pathIds = {QStringLiteral("p1")},
                    .modeId = QStringLiteral("m1"),
                    .labelIds = {QStringLiteral("l1")},
                    .calendarId = QStringLiteral("cal3"),
                    .recurrence = Recurrence(RecurrenceFreq::monthly, {}, std::nullopt, 4),
                    .seriesId = QStringLiteral("series-c"),
                    .createdAt = sampleInstant(-19),
                    .sync = {.ownerId = owner,
                             .updatedAt = sampleInstant(8),
                             .deleted = false,
                             .dirty = true,
                             .serverSeq = 9}});
  c->shareId = QStringLiteral("share-ch");
  return c;
}

std::shared_ptr<Template> sampleTemplate(const QString& id, const QString& owner) {
  // A row without active, showStats and the estimate reads true, true and 30, so false, false and
  // 50 show a lost column. The name and label are read again by the test that damages the subtask
  // and companion lists, so keep them in step with it.
  auto t = std::make_shared<Template>(Template::Args{
      .id = id,
      .name = QStringLiteral("Gym"),
      .estimatedMinutes = 50,
      .modeId = QStringLiteral("m1"),
      .labelIds = {QStringLiteral("l1")},
      .pathIds = {QStringLiteral("p1")},
      .goalId = QStringLiteral("g1"),
      .subtasks = {TemplateSubtaskDef{QStringLiteral("Warm up"), QStringLiteral("easy"), 10}},
      .active = false,
      .quickAccess = true,
      .kind = QStringLiteral("task"),
      .description = QStringLiteral("desc"),
      .location = QStringLiteral("Gym"),
      .toNextDay = true,
      .isDisposable = true,
      .toBacklog = true,
      .companions = {TemplateCompanion{QStringLiteral("tp2"), true, 5}},
      .showStats = false,
      .quickAccessStartsNow = true,
      .createdAt = sampleInstant(-23),
      .sync = sync(owner, 9)});
  t->shareId = QStringLiteral("share-tp");
  return t;
}

}  // namespace lumenfold::test
