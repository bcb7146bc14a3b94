/*
 * Compares a feed's entries with the items the calendar kept from earlier merges, matching them by
 * a key built from UID, name and start. New entries become items through materialise, changed ones
 * overwrite the item and its event or chapter, and items whose key was not met are removed with
 * their records. Work is done on a copy of the item list, which replaces the calendar's own at the
 * end. Touched records gather in one list that goes to touchAll once.
 */
#include <QHash>
#include <QSet>

#include "models/calendar.h"
#include "models/chapter.h"
#include "models/event.h"
#include "state/services/calendar_service.h"
#include "state/stores/chapter_store.h"
#include "state/stores/event_store.h"

namespace lumenfold {

namespace {

QString kindFor(const IcsEvent& entry) {
  return entry.allDay ? QStringLiteral("chapter") : QStringLiteral("event");
}

// The item holds the values last taken from the source, not the user's edits, so a difference here
// means the source changed. A start that moves between UTC and local time counts as a change even
// at the same instant. Link, place, labels and mode are not compared.
bool sameAsItem(const CalendarItem& item, const IcsEvent& entry) {
  return item.name == entry.name && item.start == entry.start &&
         item.start.isUtc() == entry.start.isUtc() &&
         item.durationMinutes == entry.durationMinutes && item.notes == entry.description;
}

}  // namespace

// The entries must be the source's complete list: anything absent from it is removed, so an empty
// list clears the calendar.
MergeCounts CalendarService::mergeFeed(const CalendarPtr& calendar, const QList<IcsEvent>& entries,
                                       bool markFetched) {
  // A UID that a feed lists more than once (changed occurrences of one
  // repeating entry) is told apart by the start.
  QHash<QString, int> uidCounts;
  uidCounts.reserve(entries.size());
  for (const IcsEvent& entry : entries) {
    if (!entry.id.isEmpty()) ++uidCounts[entry.id];
  }
  // A UID listed once is the key itself; listed twice, each entry becomes UID|start. Without a UID
  // the key is #name|start, so renaming or moving such an entry counts as one removed and one
  // added.
  auto keyFor = [&uidCounts](const IcsEvent& entry) {
    if (entry.id.isEmpty()) {
      return QLatin1Char('#') + entry.name + QLatin1Char('|') + entry.start.toIso8601();
    }
    if (uidCounts.value(entry.id) > 1) {
      return entry.id + QLatin1Char('|') + entry.start.toIso8601();
    }
    return entry.id;
  };

  QList<CalendarItem> items = calendar->items;
  QHash<QString, qsizetype> indexByKey;
  indexByKey.reserve(items.size());
  // Positions are stored rather than pointers, so they stay right while new items are appended to
  // the list.
  for (qsizetype i = 0; i < items.size(); ++i) indexByKey.insert(items.at(i).uid, i);

  MergeCounts counts;
  TouchList changed;
  QSet<QString> seen;
  seen.reserve(entries.size());
  changed.reserve(std::size_t(entries.size()) + 1);
  items.reserve(items.size() + entries.size());
  for (const IcsEvent& entry : entries) {
    const QString key = keyFor(entry);
    // The first entry with a given key wins; later ones are neither merged nor counted.
    if (seen.contains(key)) continue;
    seen.insert(key);

    const auto found = indexByKey.constFind(key);
    if (found == indexByKey.constEnd()) {
      items.append(materialise(*calendar, entry, key, changed));
      ++counts.added;
      continue;
    }
    CalendarItem& item = items[*found];
    const bool isChapter = item.kind == QStringLiteral("chapter");
    const EventPtr event =
        !isChapter && !item.eventId.isEmpty() ? events_.byId(item.eventId) : nullptr;
    const ChapterPtr chapter =
        isChapter && !item.eventId.isEmpty() ? chapters_.byId(item.eventId) : nullptr;

    // An entry that turned from timed to all-day, or back, needs the other sort of record, so the
    // old one is removed and a new one made. This counts as one update, not as a removal and an
    // addition.
    if (item.kind != kindFor(entry)) {
      if (event) removeEvent(event, changed);
      if (chapter) removeChapter(chapter, changed);
      item = materialise(*calendar, entry, key, changed);
      ++counts.updated;
      continue;
    }

    if (sameAsItem(item, entry)) {
      // The source did not change the entry: the user's edits stand, apart
      // from the link and place, which only the source keeps.
      if (event) {
        bool quietChange = false;
        if (entry.url && event->sourceUrl != entry.url) {
          event->sourceUrl = entry.url;
          quietChange = true;
        }
        if (entry.location && event->location != *entry.location) {
          event->location = *entry.location;
          quietChange = true;
        }
        // Touched but not counted, so a merge with only such changes reports a total of zero.
        if (quietChange) changed.push_back(event);
      }
      continue;
    }

    // The item is updated even when its record is not found; the record is not made again, and the
    // entry still counts as updated.
    item.name = entry.name;
    item.start = entry.start;
    item.durationMinutes = entry.durationMinutes;
    item.notes = entry.description;
    if (chapter) {
      const auto [startDate, endDate] = chapterSpan(entry);
      chapter->name = entry.name;
      chapter->note = entry.description;
      chapter->startDate = startDate;
      chapter->endDate = endDate;
      changed.push_back(chapter);
    }
    if (event) {
      event->name = entry.name;
      event->start = entry.start;
      event->durationMinutes = entry.durationMinutes;
      event->notes = entry.description;
      // A missing link or place leaves the event's value as it was instead of clearing it.
      if (entry.url) event->sourceUrl = entry.url;
      if (entry.location) event->location = *entry.location;
      changed.push_back(event);
    }
    ++counts.updated;
  }

  QList<CalendarItem> staying;
  staying.reserve(items.size());
  for (const CalendarItem& item : items) {
    // Items added in the loop above pass through here too, so they stay only if their uid is the
    // key put into seen.
    if (seen.contains(item.uid)) {
      staying.append(item);
      continue;
    }
    if (!item.eventId.isEmpty()) {
      if (item.kind == QStringLiteral("chapter")) {
        if (const ChapterPtr chapter = chapters_.byId(item.eventId))
          removeChapter(chapter, changed);
      } else if (const EventPtr event = events_.byId(item.eventId)) {
        removeEvent(event, changed);
      }
    }
    ++counts.removed;
  }
  calendar->items = std::move(staying);

  if (markFetched) calendar->lastFetchedAt = Clock::now().toLocal();
  // A marked fetch touches the calendar even when nothing changed, because lastFetchedAt did.
  if (markFetched || counts.total() > 0) changed.insert(changed.begin(), calendar);
  touchAll(changed);
  return counts;
}

}  // namespace lumenfold
