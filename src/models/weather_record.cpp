/*
 * Keeps one day of hourly weather in fixed slots and converts it to and from JSON. The constructor
 * and mergeHours both take lists of whatever length and fit them to the slots, the position in the
 * list being the hour. fromJson checks the value types first, then hands an Args to
 * record_json::build. idFor derives an id from place and day, but nothing here recomputes it, so a
 * record keeps the id it was given.
 */
#include "models/weather_record.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "models/record_json.h"
#include "util/dates.h"

namespace lumenfold {

namespace {

// Copies by position: a list of 3 fills hours 0 to 2 and leaves the rest empty, and a list of 30
// loses its last 6.
template <typename Slots, typename Values>
Slots toSlots(const Values& values) {
  Slots hours{};
  const std::size_t n = std::min(values.size(), hours.size());
  for (std::size_t h = 0; h < n; ++h) hours[h] = values[h];
  return hours;
}

// An empty value means unknown, not cleared. Slots 5, 8 merged with none, 9 become 5, 9 and the
// answer is true; merging the same list again answers false.
template <typename Slots, typename Values>
bool mergeInto(Slots& hours, const Values& values) {
  bool changed = false;
  const std::size_t n = std::min(values.size(), hours.size());
  for (std::size_t h = 0; h < n; ++h) {
    if (values[h] && hours[h] != values[h]) {
      hours[h] = values[h];
      changed = true;
    }
  }
  return changed;
}

// An empty hour is written as null rather than left out, because the position in the list is the
// hour when it is read back.
template <typename Slots>
Json slotsToJson(const Slots& hours) {
  Json list = Json::array();
  for (const auto& value : hours) list.push_back(value ? Json(*value) : Json(nullptr));
  return list;
}

// Only the first 24 elements fill the slots, but every element must have the
// right type: a bad value past the 24th still marks the document as broken.
template <typename T, typename Accept>
std::vector<std::optional<T>> slotValues(const Json& json, std::string_view key,
                                         const char* expected, Accept accept) {
  std::vector<std::optional<T>> out;
  const Json* list = json::find(json, key);
  if (!list) return out;
  const QString name = record_json::keyName(key);
  if (!list->is_array()) throw TypeError(QStringLiteral("\"%1\" must be a list").arg(name));
  out.reserve(std::min<std::size_t>(list->size(), WeatherRecord::kHours));
  for (const Json& item : *list) {
    if (!item.is_null() && !accept(item)) {
      throw TypeError(
          QStringLiteral("\"%1\" must hold %2 or null").arg(name, QLatin1String(expected)));
    }
    if (out.size() < WeatherRecord::kHours) {
      out.push_back(item.is_null() ? std::nullopt : std::optional<T>(item.get<T>()));
    }
  }
  return out;
}

// One decimal, halves away from zero, and never "-0.0".
QString coordinate(double degrees) {
  // The sign is taken after rounding, so -0.04 gives 0.0, and kept apart from the digits, so -0.3
  // does not lose it when 3 / 10 becomes 0.
  const double tenths = std::round(degrees * 10);
  const bool negative = tenths < 0;
  const auto magnitude = static_cast<qint64>(std::fabs(tenths));
  return QStringLiteral("%1%2.%3")
      .arg(negative ? QStringLiteral("-") : QString())
      .arg(magnitude / 10)
      .arg(magnitude % 10);
}

}  // namespace

WeatherRecord::WeatherRecord(Args args)
    : id(std::move(args.id)),
      lat(args.lat),
      lon(args.lon),
      day(std::move(args.day)),
      tempsC(toSlots<Temps>(args.tempsC)),
      codes(toSlots<Codes>(args.codes)),
      placeName(std::move(args.placeName)),
      createdAt(args.createdAt.value_or(Clock::now())) {
  initSync(std::move(args.sync));
}

// Places that round alike share an id: 52.25 and 52.31 both give 52.3. Only the day loses its
// dashes; a coordinate keeps its minus sign.
QString WeatherRecord::idFor(DateTime day, double lat, double lon) {
  return QStringLiteral("wx-") + coordinate(lat) + QLatin1Char('x') + coordinate(lon) +
         QLatin1Char('-') + dayKey(day).remove(QLatin1Char('-'));
}

// idFor needs the padding: without it, month 1 day 11 and month 11 day 1 would both end in 111
// once the dashes are gone.
QString WeatherRecord::dayKey(DateTime date) {
  const DateTimeFields f = date.fields();
  return dateKeyText(f.year, f.month, f.day, true);
}

bool WeatherRecord::mergeHours(const std::vector<std::optional<double>>& temps,
                               const std::vector<std::optional<qint64>>& newCodes) {
  // Both merges run before the results are combined; calls joined by || would skip the codes
  // whenever a temperature changed.
  const bool tempsChanged = mergeInto(tempsC, temps);
  const bool codesChanged = mergeInto(codes, newCodes);
  return tempsChanged || codesChanged;
}

Json WeatherRecord::toJson() const {
  Json map = Json::object();
  map["id"] = id.toStdString();
  map["lat"] = lat;
  map["lon"] = lon;
  map["day"] = day.toStdString();
  map["tempsC"] = slotsToJson(tempsC);
  map["codes"] = slotsToJson(codes);
  map["placeName"] = placeName.toStdString();
  map["createdAt"] = createdAt.toIso8601().toStdString();
  appendSyncFields(map);
  return map;
}

std::shared_ptr<WeatherRecord> WeatherRecord::fromJson(const Json& json) {
  Args a;
  a.id = json::requiredId(json);
  a.lat = json::number(json, "lat");
  a.lon = json::number(json, "lon");
  a.day = json::text(json, "day");
  a.tempsC =
      slotValues<double>(json, "tempsC", "numbers", [](const Json& v) { return v.is_number(); });
  a.codes = slotValues<qint64>(json, "codes", "integers", [](const Json& v) {
    // A code beyond qint64 would wrap, as serverSeq would.
    return v.is_number_integer() &&
           !(v.is_number_unsigned() &&
             v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()));
  });
  a.placeName = json::text(json, "placeName");
  a.createdAt = json::optDate(json, "createdAt");
  return record_json::build<WeatherRecord>(std::move(a), json);
}

}  // namespace lumenfold
