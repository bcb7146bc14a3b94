/*
 * Turns events into JSON records and back, and derives the end, sort order and drag previews of an
 * event. Reading fills an Args from the map and hands it to record_json::build, which adds the
 * sync state taken from the same JSON; toJson writes the fields in the other direction. The start
 * travels as UTC text and is held in local time. Reminders are written both as a list and as a
 * single lead, and the list wins on reading.
 */
#include "models/event.h"

#include <chrono>

#include "models/record_json.h"

namespace lumenfold {

Json Reminder::toJson() const { return Json{{"minutesBefore", minutesBefore}}; }

// Keeps only the first reminder, so leads of 10 and 30 become 10.
int Reminder::toLegacyLead(const QList<Reminder>& reminders) {
  return reminders.isEmpty() ? -1 : reminders.first().minutesBefore;
}

QList<Reminder> Reminder::fromLegacyLead(qint64 lead) {
  // Any negative lead means no reminder, which lets the -1 from toLegacyLead read back as an empty
  // list; 0 is a real reminder at the start.
  if (lead < 0) return {};
  return {Reminder{static_cast<int>(lead)}};
}

// Reminders that are given but empty stay empty; only an absent list gets the default one at
// minute 0.
Event::Event(Args a)
    : Taggable{std::move(a.pathIds), std::move(a.modeId), std::move(a.labelIds)},
      start(a.start),
      durationMinutes(a.durationMinutes),
      ghosted(a.ghosted),
      isHard(a.isHard),
      taskIds(std::move(a.taskIds)),
      calendarId(std::move(a.calendarId)),
      id(std::move(a.id)),
      name(std::move(a.name)),
      notes(std::move(a.notes)),
      recurrence(std::move(a.recurrence)),
      seriesId(std::move(a.seriesId)),
      reminders(a.reminders ? std::move(*a.reminders) : QList<Reminder>{Reminder{0}}),
      accountabilityConfirmed(a.accountabilityConfirmed),
      location(std::move(a.location)),
      sourceUrl(std::move(a.sourceUrl)),
      batchId(std::move(a.batchId)),
      batchBound(a.batchBound) {
  initSync(std::move(a.sync));
}

DateTime Event::end() const { return start + std::chrono::minutes(durationMinutes); }

// An argument left out keeps the stored value, so passing only a new start moves the end along
// with it. The copy keeps the id of its source.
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

// The id breaks ties, so two events starting at 9:00 keep the same order on every sort.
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
  // From here keys are left out when fromJson would assume the same value anyway: no source, not
  // ghosted, bound to the batch.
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

// A list that is present but empty means no reminders and does not fall back to the single lead.
// With neither key, the lead defaults to 0, giving one reminder at the start as in the
// constructor.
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
  Args a;
  a.id = json::requiredId(json);
  a.start = json::requiredDate(json, "start").toLocal();
  a.name = json::text(json, "name");
  a.notes = json::text(json, "notes");
  // An absent duration reads as 60 minutes, not as the 0 that Args starts with.
  a.durationMinutes = json::intValue(json, "durationMinutes", 60);
  a.taskIds = json::textList(json, "taskIds");
  a.isHard = json::boolean(json, "isHard");
  if (const Json* rule = json::find(json, "recurrence")) a.recurrence = Recurrence::fromJson(*rule);
  a.seriesId = json::optText(json, "seriesId");
  a.reminders = readReminders(json);
  a.pathIds = json::textList(json, "pathIds");
  a.modeId = json::optText(json, "modeId");
  a.labelIds = json::textList(json, "labelIds");
  a.accountabilityConfirmed = json::boolean(json, "accountabilityConfirmed");
  a.calendarId = json::optText(json, "calendarId");
  a.location = json::text(json, "location");
  a.sourceUrl = json::optText(json, "sourceUrl");
  a.ghosted = json::boolean(json, "ghosted");
  a.batchId = json::optText(json, "batchId");
  // Must default to true, because toJson writes this key only when it is false.
  a.batchBound = json::boolean(json, "batchBound", true);
  return record_json::build<Event>(std::move(a), json);
}

}  // namespace lumenfold
