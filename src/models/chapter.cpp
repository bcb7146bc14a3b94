#include "models/chapter.h"

#include "models/record_json.h"

namespace lumenfold {

Chapter::Chapter(QString id_, QString name_, QString note_, DateTime startDate_, DateTime endDate_,
                 ChapterInit init)
    : id(std::move(id_)),
      name(std::move(name_)),
      note(std::move(note_)),
      startDate(startDate_),
      endDate(endDate_),
      goalIds(std::move(init.goalIds)),
      impliedGoalIds(std::move(init.impliedGoalIds)),
      calendarId(std::move(init.calendarId)),
      recurrence(std::move(init.recurrence)),
      seriesId(std::move(init.seriesId)),
      createdAt(init.createdAt.value_or(Clock::now())) {
  pathIds = std::move(init.pathIds);
  modeId = std::move(init.modeId);
  labelIds = std::move(init.labelIds);
  initSync(init.ownerId, init.updatedAt, init.deleted, init.dirty, init.serverSeq);
}

bool Chapter::contains(DateTime date) const {
  const CalendarDay day = CalendarDay::of(date);
  return CalendarDay::of(startDate) <= day && day <= CalendarDay::of(endDate);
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
  if (recurrence.repeats()) map["recurrence"] = recurrence.toJson();
  if (seriesId) map["seriesId"] = seriesId->toStdString();
  map["createdAt"] = createdAt.toIso8601().toStdString();
  appendSyncFields(map);
  return map;
}

std::shared_ptr<Chapter> Chapter::fromJson(const Json& json) {
  QString id = json::requiredId(json);
  QString name = json::text(json, "name");
  QString note = json::text(json, "note");
  const DateTime startDate = json::requiredDate(json, "startDate");
  const DateTime endDate = json::requiredDate(json, "endDate");

  ChapterInit init;
  init.goalIds = json::textList(json, "goalIds");
  init.impliedGoalIds = json::textList(json, "impliedGoalIds");
  init.pathIds = json::textList(json, "pathIds");
  init.modeId = json::optText(json, "modeId");
  init.labelIds = json::textList(json, "labelIds");
  init.calendarId = json::optText(json, "calendarId");
  if (const Json* rule = json::find(json, "recurrence"))
    init.recurrence = Recurrence::fromJson(*rule);
  init.seriesId = json::optText(json, "seriesId");
  init.createdAt = json::optDate(json, "createdAt");
  record_json::readSyncInit(json, init);
  auto shareId = SyncEntity::shareIdFrom(json);

  auto chapter = std::make_shared<Chapter>(std::move(id), std::move(name), std::move(note),
                                           startDate, endDate, std::move(init));
  chapter->shareId = std::move(shareId);
  return chapter;
}

}  // namespace lumenfold
