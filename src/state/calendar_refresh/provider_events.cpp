/*
 * Maps Google and Graph event objects to feed entries and merges a provider's changes into a
 * stored calendar. deltaRecords sends each object through feedItemFromProviderEvent, sorts the
 * outcome into entries, removals and objects to ignore, and applies the sync window;
 * snapshotPlusDelta then lays those records over the stored items. The functions share no state,
 * and an object that cannot be mapped gives none.
 */
#include "state/calendar_refresh/provider_events.h"

#include <QHash>

#include "models/calendar.h"
#include "util/day_minutes.h"

namespace lumenfold {

namespace {

// Length of a timed event whose end is missing, unreadable or less than a minute after its start.
constexpr int kDefaultMinutes = 60;

// Provider objects are read leniently: a value of another type counts as
// absent.
std::optional<QString> textAt(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// The result points into `object` and is valid only as long as that is.
const Json* objectAt(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it != object.end() && it->is_object() ? &*it : nullptr;
}

bool trueAt(const Json& object, const char* key) {
  if (!object.is_object()) return false;
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

// A date alone, "YYYY-MM-DD".
std::optional<CalendarDay> dateOf(const std::optional<QString>& text) {
  // The length check keeps out full date-times, which the parser would accept too.
  if (!text || text->size() != 10) return std::nullopt;
  const std::optional<DateTime> parsed = DateTime::parseIso8601(*text);
  if (!parsed) return std::nullopt;
  return CalendarDay::of(*parsed);
}

// Part minutes are cut off: 90 s gives 1, while 30 s gives 0 and so the default, as does an end
// before the start. The range is checked before narrowing to int.
int wholeMinutes(DateTime start, DateTime end) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(end - start).count();
  return minutes < 1 || minutes > std::numeric_limits<int>::max() ? kDefaultMinutes : int(minutes);
}

}  // namespace

std::optional<IcsEvent> feedItemFromGoogleEvent(const Json& event) {
  const std::optional<QString> id = textAt(event, "id");
  if (!id || id->isEmpty()) return std::nullopt;
  if (textAt(event, "status") == QStringLiteral("cancelled")) return std::nullopt;
  const Json* start = objectAt(event, "start");
  if (!start) return std::nullopt;
  const Json* end = objectAt(event, "end");

  IcsEvent item;
  item.id = *id;
  // A "date" text marks an all-day event. If it cannot be read, the event is rejected without
  // trying "dateTime".
  if (const std::optional<QString> date = textAt(*start, "date")) {
    const std::optional<CalendarDay> first = dateOf(date);
    if (!first) return std::nullopt;
    const std::optional<CalendarDay> last = end ? dateOf(textAt(*end, "date")) : std::nullopt;
    // Without a readable end date the event lasts one day.
    const int days = last ? allDaySpanDays(*first, *last) : 1;
    item.start = first->toLocalMidnight();
    item.durationMinutes = days * kMinutesPerDay;
    item.allDay = true;
  } else {
    const std::optional<QString> text = textAt(*start, "dateTime");
    const std::optional<DateTime> at = text ? DateTime::parseIso8601(*text) : std::nullopt;
    if (!at) return std::nullopt;
    const std::optional<QString> endText = end ? textAt(*end, "dateTime") : std::nullopt;
    const std::optional<DateTime> until = endText ? DateTime::parseIso8601(*endText) : std::nullopt;
    item.start = at->toLocal();
    // Measured between the instants, so the two texts may use different offsets: 09:00+01:00 to
    // 09:30Z is 90 minutes.
    item.durationMinutes = until ? wholeMinutes(*at, *until) : kDefaultMinutes;
    item.allDay = false;
  }
  item.url = nonEmptyTrimmed(textAt(event, "htmlLink"));
  item.name = textAt(event, "summary").value_or(QString()).trimmed();
  item.description = textAt(event, "description").value_or(QString());
  item.location = textAt(event, "location").value_or(QString()).trimmed();
  return item;
}

// "2024-03-05T09:00:00" is read as "2024-03-05T09:00:00Z"; without the "Z" nothing in the text
// would say that it is UTC.
std::optional<DateTime> parseGraphUtc(const QString& text) {
  const QString zoned = text.endsWith(u'Z') ? text : text + u'Z';
  const std::optional<DateTime> parsed = DateTime::parseIso8601(zoned);
  if (!parsed) return std::nullopt;
  return parsed->toUtc();
}

DateTime dateOfAllDayBoundary(DateTime instant) {
  // Adding 12 hours rounds to the nearest UTC midnight. The start of 5 March at UTC+2 is 22:00Z on
  // the 4th; shifted it is 10:00Z on the 5th, which gives the intended date.
  const DateTime shifted = (instant + std::chrono::hours(12)).toUtc();
  return CalendarDay(shifted.year(), shifted.month(), shifted.day()).toLocalMidnight();
}

std::optional<IcsEvent> feedItemFromOutlookEvent(const Json& event) {
  const std::optional<QString> id = textAt(event, "id");
  if (!id || id->isEmpty()) return std::nullopt;
  // Calling contains is fine here, since an id was found and `event` must therefore be an object.
  if (event.contains("@removed") || trueAt(event, "isCancelled")) return std::nullopt;
  const Json* start = objectAt(event, "start");
  const std::optional<QString> startText = start ? textAt(*start, "dateTime") : std::nullopt;
  const std::optional<DateTime> from = startText ? parseGraphUtc(*startText) : std::nullopt;
  if (!from) return std::nullopt;
  const Json* end = objectAt(event, "end");
  const std::optional<QString> endText = end ? textAt(*end, "dateTime") : std::nullopt;
  const std::optional<DateTime> until = endText ? parseGraphUtc(*endText) : std::nullopt;

  IcsEvent item;
  item.id = *id;
  if (trueAt(event, "isAllDay")) {
    item.start = dateOfAllDayBoundary(*from);
    // Both boundaries become dates before the span is taken, so a day of 23 or 25 hours still
    // counts as one.
    const int days = until ? allDaySpanDays(CalendarDay::of(item.start),
                                            CalendarDay::of(dateOfAllDayBoundary(*until)))
                           : 1;
    item.durationMinutes = days * kMinutesPerDay;
    item.allDay = true;
  } else {
    item.start = from->toLocal();
    item.durationMinutes = until ? wholeMinutes(*from, *until) : kDefaultMinutes;
    item.allDay = false;
  }
  item.url = nonEmptyTrimmed(textAt(event, "webLink"));
  // Graph nests the place name in an object, where Google has plain text.
  const Json* location = objectAt(event, "location");
  item.location =
      (location ? textAt(*location, "displayName") : std::nullopt).value_or(QString()).trimmed();
  item.name = textAt(event, "subject").value_or(QString()).trimmed();
  item.description = textAt(event, "bodyPreview").value_or(QString());
  return item;
}

std::optional<IcsEvent> feedItemFromProviderEvent(const QString& kind, const Json& event) {
  return kind == QStringLiteral("outlook") ? feedItemFromOutlookEvent(event)
                                           : feedItemFromGoogleEvent(event);
}

bool inSyncWindow(DateTime start, DateTime anchor) {
  // Both limits are inside the window. Only the start is tested: an event that began 31 days
  // before the anchor is outside even if it is still running.
  return !start.isBefore(anchor - kWindowBack) && !start.isAfter(anchor + kWindowAhead);
}

QList<DeltaRecord> deltaRecords(const QString& kind, const Json& events,
                                std::optional<DateTime> anchor) {
  QList<DeltaRecord> out;
  if (!events.is_array()) return out;
  const bool outlook = kind == QStringLiteral("outlook");
  for (const Json& event : events) {
    const std::optional<QString> id = textAt(event, "id");
    if (!id || id->isEmpty()) continue;
    std::optional<IcsEvent> item = feedItemFromProviderEvent(kind, event);
    if (!item) {
      // The mapping gives none both for cancelled and for unreadable objects, so the provider's
      // own marks are checked again; only a marked object may delete a stored entry. Removals skip
      // the window test, having no start to compare.
      const bool removal = outlook
                               ? event.contains("@removed") || trueAt(event, "isCancelled")
                               : textAt(event, "status") == QStringLiteral("cancelled");
      if (removal) out.push_back({std::nullopt, *id});
      continue;
    }
    // Without an anchor no entry is dropped for its date.
    if (anchor && !inSyncWindow(item->start, *anchor)) continue;
    out.push_back({std::move(item), *id});
  }
  return out;
}

// An id missing from `changes` is untouched, one with an entry is replaced or added, and one with
// none is removed. With A, B, C stored and a delta of B changed, D new and A removed, the result
// is C, B, D: a changed entry moves behind the untouched ones.
QList<IcsEvent> snapshotPlusDelta(const Calendar& calendar, const QList<DeltaRecord>& delta) {
  QStringList order;
  QHash<QString, std::optional<IcsEvent>> changes;
  for (const DeltaRecord& record : delta) {
    if (!changes.contains(record.uid)) order.push_back(record.uid);
    changes.insert(record.uid, record.item);
  }
  QList<IcsEvent> out;
  for (const CalendarItem& stored : calendar.items) {
    if (changes.contains(stored.uid)) continue;
    IcsEvent entry;
    entry.id = stored.uid;
    entry.name = stored.name;
    entry.description = stored.notes;
    entry.start = stored.start;
    entry.durationMinutes = stored.durationMinutes;
    // The all-day flag is derived from the stored item's kind, so a change to that kind's name
    // must be made here as well.
    entry.allDay = stored.kind == QStringLiteral("chapter");
    out.push_back(std::move(entry));
  }
  for (const QString& uid : order) {
    // Removed ids hold none and add nothing.
    if (const std::optional<IcsEvent>& item = changes.value(uid)) out.push_back(*item);
  }
  return out;
}

}  // namespace lumenfold
