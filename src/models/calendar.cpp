/*
 * Converts calendars and their entries to and from JSON. Calendar::toJson() nests the result of
 * each entry's toJson(), and Calendar::fromJson() reads the entries back, fills an Args and has
 * the record built from it. Several values are left out of the JSON when they equal their default,
 * so the defaults used by the writer and the reader have to stay the same.
 */
#include "models/calendar.h"

#include "models/record_json.h"

namespace lumenfold {

namespace {

// A fetch time that does not parse is forgotten rather than refused: the
// next fetch writes a fresh one.
std::optional<DateTime> lenientInstant(const Json& json, std::string_view key) {
  const Json* v = json::find(json, key);
  if (!v) return std::nullopt;
  // Only a text that does not parse is forgiven; a value of another type still fails the read.
  if (!v->is_string()) {
    throw TypeError(QStringLiteral("\"%1\" must be a text").arg(record_json::keyName(key)));
  }
  const auto parsed = DateTime::parseIso8601(json::toQString(v->get_ref<const std::string&>()));
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

}  // namespace

Json CalendarItem::toJson() const {
  Json map = Json::object();
  map["uid"] = uid.toStdString();
  map["eventId"] = eventId.toStdString();
  map["name"] = name.toStdString();
  map["start"] = start.toIso8601().toStdString();
  map["durationMinutes"] = durationMinutes;
  map["notes"] = notes.toStdString();
  // An absent kind reads back as "event", so only other kinds need writing.
  if (kind != QLatin1String("event")) map["kind"] = kind.toStdString();
  map["taskIds"] = json::fromTextList(taskIds);
  map["labelIds"] = json::fromTextList(labelIds);
  map["modeId"] = json::fromOptText(modeId);
  return map;
}

CalendarItem CalendarItem::fromJson(const Json& json) {
  record_json::requireMap(json, "a calendar entry");
  // The key has to be there, though its text may be "": an entry whose record was taken out still
  // says so, while a missing key throws.
  const Json* eventId = json::find(json, "eventId");
  if (!eventId) throw TypeError(QStringLiteral("a calendar entry needs \"eventId\""));
  const DateTime start = json::requiredDate(json, "start");
  CalendarItem item;
  item.uid = json::text(json, "uid");
  item.eventId = json::text(json, "eventId");
  item.name = json::text(json, "name");
  item.start = start;
  // An entry without a length counts as one hour.
  item.durationMinutes = json::intValue(json, "durationMinutes", 60);
  item.notes = json::text(json, "notes");
  item.kind = json::text(json, "kind", QStringLiteral("event"));
  item.taskIds = json::textList(json, "taskIds");
  item.labelIds = json::textList(json, "labelIds");
  item.modeId = json::optText(json, "modeId");
  return item;
}

// A missing creation time becomes the moment of construction, so a record read without one gets a
// new time on each read.
Calendar::Calendar(Args args)
    : id(std::move(args.id)),
      name(std::move(args.name)),
      fileName(std::move(args.fileName)),
      sourceUrl(std::move(args.sourceUrl)),
      sourceKind(std::move(args.sourceKind)),
      lastFetchedAt(args.lastFetchedAt),
      enabled(args.enabled),
      ghostNewEvents(args.ghostNewEvents),
      defaultModeId(std::move(args.defaultModeId)),
      items(std::move(args.items)),
      createdAt(args.createdAt.value_or(Clock::now())) {
  initSync(std::move(args.sync));
}

Json Calendar::toJson() const {
  Json map = Json::object();
  map["id"] = id.toStdString();
  map["name"] = name.toStdString();
  map["fileName"] = fileName.toStdString();
  map["sourceUrl"] = sourceUrl.toStdString();
  // "ics" is implied by absence, as fromJson() fills it in. Changing the default on one side alone
  // would turn stored feeds into another kind.
  if (sourceKind != QLatin1String("ics")) map["sourceKind"] = sourceKind.toStdString();
  // The fetch time is stored in UTC and turned back to local time by lenientInstant(): 14:00 at
  // UTC+2 is written as 12:00 UTC and read as 14:00 again.
  if (lastFetchedAt) map["lastFetchedAt"] = lastFetchedAt->toUtc().toIso8601().toStdString();
  map["enabled"] = enabled;
  if (ghostNewEvents) map["ghostNewEvents"] = true;
  if (defaultModeId) map["defaultModeId"] = defaultModeId->toStdString();
  Json itemList = Json::array();
  for (const CalendarItem& item : items) itemList.push_back(item.toJson());
  map["items"] = std::move(itemList);
  map["createdAt"] = createdAt.toIso8601().toStdString();
  appendSyncFields(map);
  return map;
}

std::shared_ptr<Calendar> Calendar::fromJson(const Json& json) {
  Args a;
  a.id = json::requiredId(json);
  a.name = json::text(json, "name");
  a.fileName = json::text(json, "fileName");
  a.sourceUrl = json::text(json, "sourceUrl");
  a.sourceKind = json::text(json, "sourceKind", QStringLiteral("ics"));
  a.lastFetchedAt = lenientInstant(json, "lastFetchedAt");
  // A record without the key is switched on, which is why toJson() writes this flag even when it
  // is false.
  a.enabled = json::boolean(json, "enabled", true);
  a.ghostNewEvents = json::boolean(json, "ghostNewEvents");
  a.defaultModeId = json::optText(json, "defaultModeId");
  a.items = record_json::valueList<CalendarItem>(json, "items");
  a.createdAt = json::optDate(json, "createdAt");
  // The sync fields are not put into the arguments here; the JSON is passed along with them.
  return record_json::build<Calendar>(std::move(a), json);
}

}  // namespace lumenfold
