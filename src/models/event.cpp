#include "models/event.h"

#include <chrono>

#include "models/record_json.h"

namespace lumenfold {

Json Reminder::toJson() const { return Json{{"minutesBefore", minutesBefore}}; }

int Reminder::toLegacyLead(const QList<Reminder>& reminders) {
  return reminders.isEmpty() ? -1 : reminders.first().minutesBefore;
}

QList<Reminder> Reminder::fromLegacyLead(qint64 lead) {
  if (lead < 0) return {};
  return {Reminder{static_cast<int>(lead)}};
}

Event::Event(QString id_, QString name_, DateTime start_, int durationMinutes_, EventInit init)
    : id(std::move(id_)),
      name(std::move(name_)),
      notes(std::move(init.notes)),
      start(start_),
      durationMinutes(durationMinutes_),
      taskIds(std::move(init.taskIds)),
      isHard(init.isHard),
      recurrence(std::move(init.recurrence)),
      seriesId(std::move(init.seriesId)),
      reminders(init.reminders ? std::move(*init.reminders) : QList<Reminder>{Reminder{0}}),
      accountabilityConfirmed(init.accountabilityConfirmed),
      calendarId(std::move(init.calendarId)),
      location(std::move(init.location)),
      sourceUrl(std::move(init.sourceUrl)),
      ghosted(init.ghosted),
      batchId(std::move(init.batchId)),
      batchBound(init.batchBound) {
  pathIds = std::move(init.pathIds);
  modeId = std::move(init.modeId);
  labelIds = std::move(init.labelIds);
  initSync(init.ownerId, init.updatedAt, init.deleted, init.dirty, init.serverSeq);
}

DateTime Event::end() const { return start + std::chrono::minutes(durationMinutes); }

std::shared_ptr<Event> Event::previewCopy(std::optional<int> newDuration,
                                          std::optional<DateTime> newStart) const {
  auto copy = std::make_shared<Event>(*this);
  if (newDuration) copy->durationMinutes = *newDuration;
  if (newStart) copy->start = *newStart;
  // A fresh object: local save bookkeeping starts over, as for any new record.
  copy->setUnsaved(true);
  copy->editCount = 0;
  return copy;
}

bool Event::ByStartThenId::operator()(const Event& a, const Event& b) const {
  if (a.start != b.start) return a.start < b.start;
  return a.id < b.id;
}

Json Event::toJson() const {
  Json map = Json::object();
  map["id"] = id.toStdString();
  map["name"] = name.toStdString();
  map["notes"] = notes.toStdString();
  map["start"] = start.toUtc().toIso8601().toStdString();
  map["durationMinutes"] = durationMinutes;
  map["taskIds"] = json::fromTextList(taskIds);
  map["isHard"] = isHard;
  map["recurrence"] = recurrence.toJson();
  map["seriesId"] = json::fromOptText(seriesId);
  Json list = Json::array();
  for (const Reminder& r : reminders) list.push_back(r.toJson());
  map["reminders"] = std::move(list);
  map["notificationLeadMinutes"] = Reminder::toLegacyLead(reminders);
  map["pathIds"] = json::fromTextList(pathIds);
  map["modeId"] = json::fromOptText(modeId);
  map["labelIds"] = json::fromTextList(labelIds);
  map["accountabilityConfirmed"] = accountabilityConfirmed;
  map["calendarId"] = json::fromOptText(calendarId);
  map["location"] = location.toStdString();
  if (sourceUrl) map["sourceUrl"] = sourceUrl->toStdString();
  if (ghosted) map["ghosted"] = true;
  if (batchId) {
    map["batchId"] = batchId->toStdString();
    if (!batchBound) map["batchBound"] = false;
  }
  appendSyncFields(map);
  return map;
}

namespace {

QList<Reminder> readReminders(const Json& json) {
  const Json* list = json::find(json, "reminders");
  if (!list) return Reminder::fromLegacyLead(json::integer(json, "notificationLeadMinutes", 0));
  if (!list->is_array()) throw TypeError(QStringLiteral("\"reminders\" must be a list"));
  QList<Reminder> out;
  out.reserve(static_cast<qsizetype>(list->size()));
  for (const Json& item : *list) {
    if (!item.is_object()) throw TypeError(QStringLiteral("a reminder must be a JSON map"));
    out.append(Reminder{json::truncatedInt(item, "minutesBefore", 0)});
  }
  return out;
}

}  // namespace

std::shared_ptr<Event> Event::fromJson(const Json& json) {
  QString id = json::requiredId(json);
  const DateTime start = json::requiredDate(json, "start").toLocal();

  EventInit init;
  QString name = json::text(json, "name");
  init.notes = json::text(json, "notes");
  const auto duration = json::intValue(json, "durationMinutes", 60);
  init.taskIds = json::textList(json, "taskIds");
  init.isHard = json::boolean(json, "isHard");
  if (const Json* rule = json::find(json, "recurrence"))
    init.recurrence = Recurrence::fromJson(*rule);
  init.seriesId = json::optText(json, "seriesId");
  init.reminders = readReminders(json);
  init.pathIds = json::textList(json, "pathIds");
  init.modeId = json::optText(json, "modeId");
  init.labelIds = json::textList(json, "labelIds");
  init.accountabilityConfirmed = json::boolean(json, "accountabilityConfirmed");
  init.calendarId = json::optText(json, "calendarId");
  init.location = json::text(json, "location");
  init.sourceUrl = json::optText(json, "sourceUrl");
  init.ghosted = json::boolean(json, "ghosted");
  init.batchId = json::optText(json, "batchId");
  init.batchBound = json::boolean(json, "batchBound", true);
  record_json::readSyncInit(json, init);
  auto shareId = SyncEntity::shareIdFrom(json);

  auto event =
      std::make_shared<Event>(std::move(id), std::move(name), start, duration, std::move(init));
  event->shareId = std::move(shareId);
  return event;
}

}  // namespace lumenfold
