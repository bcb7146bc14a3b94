/*
 * Picks the live events and chapters that match the export options, turns them into IcsEvent
 * entries and hands the list to generateIcs. Events come first, one entry per record, or one per
 * occurrence for repeating events when expandRecurring is set; chapters follow as all-day entries.
 * Both passes use the same calendar and tag filters; a tag outside tagIds is dropped from its
 * entry, but the entry is still written.
 */
#include <algorithm>

#include "models/chapter.h"
#include "models/event.h"
#include "models/tag.h"
#include "state/services/calendar_service.h"
#include "state/stores/chapter_store.h"
#include "state/stores/event_store.h"
#include "state/stores/tag_store.h"
#include "util/day_minutes.h"
#include "util/ics/ics_generate.h"

namespace lumenfold {

// A calendar chosen in the options overrides visibility, so a hidden one can be exported by naming
// it, and records without a calendar are then left out. With none chosen, the visibility check
// also decides for records that have no calendar.
bool CalendarService::selectedByCalendar(const std::optional<QString>& ownCalendarId,
                                         const IcsExportOptions& options) const {
  if (options.calendarId) return ownCalendarId == options.calendarId;
  return calendarVisible_(ownCalendarId);
}

QStringList CalendarService::tagNames(const QStringList& ids,
                                      const std::optional<QSet<QString>>& tagSet) const {
  QStringList names;
  for (const QString& id : ids) {
    if (tagSet && !tagSet->contains(id)) continue;
    // An id that finds no tag, or finds one that is not a label, is skipped, so the result may be
    // shorter than ids but keeps their order.
    const auto tag = tags_.byId(id);
    if (tag && tag->kind == TagKind::Label) names.append(tag->name);
  }
  return names;
}

std::optional<QString> CalendarService::modeName(const std::optional<QString>& id,
                                                 const std::optional<QSet<QString>>& tagSet) const {
  if (!id || (tagSet && !tagSet->contains(*id))) return std::nullopt;
  if (const auto tag = tags_.byId(*id)) return tag->name;
  return std::nullopt;
}

IcsEvent CalendarService::toIcs(const Event& event, DateTime start,
                                const std::optional<QSet<QString>>& tagSet) const {
  IcsEvent entry;
  // An occurrence away from the event's own start gets the start in milliseconds added to its id,
  // which keeps the entries of one event apart: e1 at 1700000000000 becomes e1-1700000000000.
  // Expanded starts are built in local time, so for an event stored in UTC even the first
  // occurrence takes the suffix.
  const bool ownStart = start == event.start && start.isUtc() == event.start.isUtc();
  entry.id =
      ownStart ? event.id : event.id + QLatin1Char('-') + QString::number(start.millisSinceEpoch());
  entry.name = event.name;
  entry.description = event.notes;
  entry.start = start;
  entry.durationMinutes = event.durationMinutes;
  entry.categories = tagNames(event.labelIds, tagSet);
  entry.mode = modeName(event.modeId, tagSet);
  entry.location = event.location;
  return entry;
}

QString CalendarService::exportIcs(const IcsExportOptions& options) const {
  // Limits expanded occurrences only; an event written at its own start is bound by the window
  // alone.
  const DateTime horizon = Clock::now().toLocal().addDays(kExpansionHorizonDays);
  auto inWindow = [&options](DateTime start) {
    return !start.isBefore(options.windowStart) && start.isBefore(options.windowEnd);
  };

  QList<IcsEvent> entries;
  for (const EventPtr& event : events_.live()) {
    if (!selectedByCalendar(event->calendarId, options) || event->durationMinutes <= 0) continue;
    if (!(event->isHard ? options.includeHard : options.includeSoft)) continue;
    if (options.expandRecurring && event->recurrence.repeats()) {
      const DateTimeFields at = event->start.fields();
      for (const DateTime day : event->recurrence.occurrences(event->start)) {
        const DateTimeFields d = day.fields();
        // The event's wall-clock time on each date, so occurrences after a
        // clock change keep their hour.
        const DateTime start =
            DateTime::local(d.year, d.month, d.day, at.hour, at.minute, at.second);
        // Ends the whole walk, so it relies on occurrences coming in ascending order. A start
        // exactly on the horizon is still kept.
        if (start.isAfter(horizon)) break;
        if (inWindow(start)) entries.append(toIcs(*event, start, options.tagIds));
      }
    } else if (options.expandRecurring && event->seriesId) {
      // With expansion on, a series member without a rule of its own is left out, so that dates
      // written from the repeating event do not appear a second time.
      continue;
    } else if (inWindow(event->start)) {
      entries.append(toIcs(*event, event->start, options.tagIds));
    }
  }

  if (options.includeChapters) {
    for (const ChapterPtr& chapter : chapters_.live()) {
      if (!selectedByCalendar(chapter->calendarId, options)) continue;
      // The end date is the chapter's last day, so a chapter ending exactly at windowStart stays,
      // while one starting exactly at windowEnd is left out. An overlapping chapter is written
      // with its full span, not cut to the window.
      if (chapter->endDate.isBefore(options.windowStart) ||
          !chapter->startDate.isBefore(options.windowEnd)) {
        continue;
      }
      const CalendarDay first = CalendarDay::of(chapter->startDate);
      // Counted on the calendar, so a span across a clock change is not a
      // day short.
      const int days =
          std::min(first.daysUntil(CalendarDay::of(chapter->endDate)) + 1, kMaxChapterDays);
      IcsEvent entry;
      entry.id = chapter->id;
      entry.name = chapter->name;
      entry.description = chapter->note;
      entry.start = first.toLocalMidnight();
      // Both end days count: 3 March to 5 March is two days apart plus one, so the entry lasts
      // three days.
      entry.durationMinutes = days * kMinutesPerDay;
      entry.allDay = true;
      entry.categories = tagNames(chapter->labelIds, options.tagIds);
      entry.mode = modeName(chapter->modeId, options.tagIds);
      entry.location.reset();
      entries.append(entry);
    }
  }
  return generateIcs(entries);
}

}  // namespace lumenfold
