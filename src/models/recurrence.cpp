/*
 * Holds a repetition rule, expands it into dates and carries it to and from JSON. occurrences puts
 * the start day first, asks repeats whether to go on, then either steps month by month or walks
 * day by day until a date limit or a size limit ends the list. fromJson collects the values in an
 * Init and builds the rule from it, and toJson writes the same four keys. Equality and hash both
 * read all four stored fields, so a new field has to enter both.
 */
#include "models/recurrence.h"

#include <algorithm>
#include <functional>

#include "util/dates.h"

namespace lumenfold {

// A custom rule counts as repeating once its set holds a number, even one outside 1 to 7;
// occurrences does that range check itself.
bool Recurrence::repeats() const {
  switch (freq_) {
    case RecurrenceFreq::none:
      return false;
    case RecurrenceFreq::custom:
      return !weekdays_.empty();
    case RecurrenceFreq::daily:
    case RecurrenceFreq::weekly:
    case RecurrenceFreq::monthly:
      return true;
  }
  return false;
}

Json Recurrence::toJson() const {
  Json map = Json::object();
  map["freq"] = std::string(enumName(kRecurrenceFreqNames, freq_));
  Json days = Json::array();
  for (int d : weekdays_) days.push_back(d);  // std::set keeps them ascending
  map["weekdays"] = std::move(days);
  map["until"] = json::fromOptDate(until_);
  map["count"] = count_ ? Json(*count_) : Json(nullptr);
  return map;
}

Recurrence Recurrence::fromJson(const Json& json) {
  if (!json.is_object()) throw TypeError(QStringLiteral("a recurrence rule must be a JSON map"));
  Init init;
  init.freq =
      enumByName(kRecurrenceFreqNames, json::find(json, "freq") ? json["freq"] : Json(nullptr),
                 RecurrenceFreq::none);
  if (const Json* days = json::find(json, "weekdays")) {
    if (!days->is_array()) throw TypeError(QStringLiteral("\"weekdays\" must be a list"));
    // The set drops duplicates and sorts. Numbers outside 1 to 7 are kept here and match no day
    // later.
    for (const Json& d : *days) init.weekdays.insert(json::intElement(d, "weekdays"));
  }
  if (const Json* until = json::find(json, "until")) init.until = json::dateValue(*until);
  init.count = json::optIntValue(json, "count");
  return Recurrence(std::move(init));
}

std::vector<DateTime> Recurrence::occurrences(DateTime from) const {
  const DateTime start = dateOnly(from);
  std::vector<DateTime> out{start};
  if (!repeats()) return out;

  const DateTimeFields s = start.fields();
  // An `until` replaces the 730-day horizon even when it lies further away. Without one, the day
  // number runs past the month's end and DateTime::local has to roll it over. A weekly rule then
  // gives 105 dates: the start and 104 more, as 104 * 7 = 728.
  const DateTime horizon =
      until_ ? *until_ : DateTime::local(s.year, s.month, s.day + kHorizonDays);
  // Cutting the time of day lets `until` be compared with midnights, its own day included.
  const DateTime end = dateOnly(horizon);
  // A count of 0 or less becomes 1, as the start is already in the list, and 500 becomes 200.
  const std::size_t limit =
      static_cast<std::size_t>(count_ ? std::clamp(*count_, 1, kMaxOccurrences) : kMaxOccurrences);
  out.reserve(std::min<std::size_t>(limit, kMaxOccurrences));

  if (freq_ == RecurrenceFreq::monthly) {
    // Every month is taken from the start, so a short month (clamped to its
    // last day) does not pull the later ones back.
    for (int k = 1; out.size() < limit; ++k) {
      // Counts months from zero so that division carries the year: December with k = 1 gives 11 +
      // 1 = 12, so the next year and month 1. A start on 31 January gives the end of February,
      // then 31 March.
      const int monthIndex = s.month - 1 + k;
      const int year = s.year + monthIndex / 12;
      const int month = monthIndex % 12 + 1;
      const int day = std::min(s.day, CalendarDay::daysInMonth(year, month));
      const DateTime date = DateTime::local(year, month, day);
      if (date.isAfter(end)) break;
      out.push_back(date);
    }
    return out;
  }

  // A custom rule naming no real weekday matches nothing after the start;
  // walking towards a far `until` would only spin.
  if (freq_ == RecurrenceFreq::custom &&
      std::none_of(weekdays_.begin(), weekdays_.end(), [](int d) { return d >= 1 && d <= 7; }))
    return out;

  // Walk calendar days, so daylight-saving nights do not shift the dates.
  const CalendarDay last = CalendarDay::of(end);
  const int startWeekday = s.weekday;
  // Starts on the day after the start, which is already listed and uses up one of the count. A
  // custom rule {1} with count 3 that starts on a Wednesday gives that Wednesday and the next two
  // Mondays.
  for (CalendarDay day = CalendarDay::of(start).addDays(1); out.size() < limit && day <= last;
       day = day.addDays(1)) {
    const int weekday = day.weekday();
    const bool matches = freq_ == RecurrenceFreq::daily ||
                         (freq_ == RecurrenceFreq::weekly && weekday == startWeekday) ||
                         (freq_ == RecurrenceFreq::custom && weekdays_.contains(weekday));
    if (matches) out.push_back(day.toLocalMidnight());
  }
  return out;
}

// Compares the stored rule, not its dates: a count of 0 differs from a count of 1 though both
// yield the start alone.
bool Recurrence::operator==(const Recurrence& other) const {
  return freq_ == other.freq_ && until_ == other.until_ && count_ == other.count_ &&
         weekdays_ == other.weekdays_;
}

std::size_t Recurrence::hash() const {
  // Summing element hashes keeps the weekday part independent of order.
  std::size_t days = 0;
  for (int d : weekdays_) days += std::hash<int>()(d) * 0x9e3779b97f4a7c15ULL;
  std::size_t h = std::hash<int>()(static_cast<int>(freq_));
  const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  // An absent value still mixes in a constant, so the steps stay the same for each rule.
  mix(until_ ? std::hash<DateTime>()(*until_) : 0x51ed27u);
  mix(count_ ? std::hash<int>()(*count_) : 0x2545f491u);
  mix(days);
  return h;
}

}  // namespace lumenfold
