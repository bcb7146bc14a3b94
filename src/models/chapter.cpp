/*
 * Holds a chapter's day arithmetic and its JSON form. Spans are compared and moved as calendar
 * days, not as instants, so times of day play no part. A drag runs in two steps: grabbedOn() notes
 * how far into the chapter it was picked up, and spanDroppedOn() uses that to work out the new
 * dates without changing the chapter.
 */
#include "models/chapter.h"

#include "models/record_json.h"

namespace lumenfold {

Chapter::Chapter(Args a)
    : Taggable{std::move(a.pathIds), std::move(a.modeId), std::move(a.labelIds)},
      id(std::move(a.id)),
      name(std::move(a.name)),
      note(std::move(a.note)),
      startDate(a.startDate),
      endDate(a.endDate),
      goalIds(std::move(a.goalIds)),
      impliedGoalIds(std::move(a.impliedGoalIds)),
      calendarId(std::move(a.calendarId)),
      recurrence(std::move(a.recurrence)),
      seriesId(std::move(a.seriesId)),
      createdAt(a.createdAt.value_or(Clock::now())) {
  initSync(std::move(a.sync));
}

// Both ends count: a chapter from the 10th at 09:00 to the 14th at 00:00 still contains the 14th
// at 18:00.
bool Chapter::contains(DateTime date) const {
  const CalendarDay day = CalendarDay::of(date);
  return CalendarDay::of(startDate) <= day && day <= CalendarDay::of(endDate);
}

ChapterDrag ChapterDrag::grabbedOn(std::shared_ptr<Chapter> chapter, DateTime day) {
  // Worked out before the chapter is moved into the result. A chapter starting on the 10th and
  // grabbed on the 12th gives 2. The chapter must not be null.
  const int offset = CalendarDay::of(chapter->startDate).daysUntil(CalendarDay::of(day));
  return {std::move(chapter), offset};
}

std::pair<DateTime, DateTime> ChapterDrag::spanDroppedOn(DateTime day) const {
  // The grabbed day lands under the pointer and the length is kept: with an offset of 2, a chapter
  // from the 10th to the 14th dropped on the 20th runs from the 18th to the 22nd. Both ends come
  // back as local midnights, so the original times of day are dropped.
  const CalendarDay start = CalendarDay::of(day).addDays(-grabOffset);
  const int length = CalendarDay::of(chapter->startDate).daysUntil(CalendarDay::of(chapter->endDate));
  return {start.toLocalMidnight(), start.addDays(length).toLocalMidnight()};
}

Json Chapter::toJson() const {
  Json map = Json::object();
  map["id"] = id.toStdString();
  map["name"] = name.toStdString();
  if (!note.isEmpty()) map["note"] = note.toStdString();
  map["startDate"] = startDate.toIso8601().toStdString();
  map["endDate"] = endDate.toIso8601().toStdString();
  map["goalIds"] = json::fromTextList(goalIds);
  map["pathIds"] = json::fromTextList(pathIds);
  map["modeId"] = json::fromOptText(modeId);
  map["labelIds"] = json::fromTextList(labelIds);
  if (!impliedGoalIds.isEmpty()) map["impliedGoalIds"] = json::fromTextList(impliedGoalIds);
  if (calendarId) map["calendarId"] = calendarId->toStdString();
  // A chapter that does not repeat has no key, and fromJson() then leaves the default rule in
  // place.
  if (recurrence.repeats()) map["recurrence"] = recurrence.toJson();
  if (seriesId) map["seriesId"] = seriesId->toStdString();
  map["createdAt"] = createdAt.toIso8601().toStdString();
  appendSyncFields(map);
  return map;
}

std::shared_ptr<Chapter> Chapter::fromJson(const Json& json) {
  Args a;
  a.id = json::requiredId(json);
  a.name = json::text(json, "name");
  a.note = json::text(json, "note");
  // Both dates are required, unlike the creation time, for which the constructor puts in the
  // current time.
  a.startDate = json::requiredDate(json, "startDate");
  a.endDate = json::requiredDate(json, "endDate");
  a.goalIds = json::textList(json, "goalIds");
  a.impliedGoalIds = json::textList(json, "impliedGoalIds");
  a.pathIds = json::textList(json, "pathIds");
  a.modeId = json::optText(json, "modeId");
  a.labelIds = json::textList(json, "labelIds");
  a.calendarId = json::optText(json, "calendarId");
  if (const Json* rule = json::find(json, "recurrence")) a.recurrence = Recurrence::fromJson(*rule);
  a.seriesId = json::optText(json, "seriesId");
  a.createdAt = json::optDate(json, "createdAt");
  return record_json::build<Chapter>(std::move(a), json);
}

}  // namespace lumenfold
