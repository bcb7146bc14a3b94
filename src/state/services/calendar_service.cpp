/*
 * Makes calendars, turns calendar entries into events and chapters, and handles which records
 * belong to a calendar. A calendar keeps one item per materialised entry, and the item points at
 * its record by id, which is how later operations tell feed-made records from ones added by hand.
 * Helpers change the stores and collect each altered record in a list; the public operation then
 * reports that list to the tracker through touchAll. Membership itself is the calendarId on the
 * record, so moving or deleting has to keep both that field and the items in step.
 */
#include "state/services/calendar_service.h"

#include <QUrl>
#include <algorithm>
#include <unordered_set>

#include "models/calendar.h"
#include "models/chapter.h"
#include "models/event.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/task/task_service.h"
#include "state/stores/calendar_store.h"
#include "state/stores/chapter_store.h"
#include "state/stores/event_store.h"
#include "state/stores/tag_store.h"
#include "state/stores/task_store.h"
#include "util/day_minutes.h"
#include "util/ics/ics_parse.h"

namespace lumenfold {

CalendarService::CalendarService(MutationTracker& tracker, CalendarStore& calendars,
                                 EventStore& events, TaskStore& tasks, ChapterStore& chapters,
                                 TagStore& tags, TaskService& taskService,
                                 std::function<QString()> currentUid, IdCheck calendarVisible)
    : tracker_(tracker),
      calendars_(calendars),
      events_(events),
      tasks_(tasks),
      chapters_(chapters),
      tags_(tags),
      taskService_(taskService),
      currentUid_(std::move(currentUid)),
      calendarVisible_(std::move(calendarVisible)) {}

// One touch for everything an operation changed, each record once.
void CalendarService::touchAll(const TouchList& records) {
  // The same record can be collected more than once, for example a task linked to two events that
  // are deleted together. Duplicates are found by address, null entries are dropped, the first
  // position is kept, and an empty list causes no touch.
  TouchList unique;
  unique.reserve(records.size());
  std::unordered_set<const ModelObject*> seen;
  for (const auto& r : records) {
    if (r && seen.insert(r.get()).second) unique.push_back(r);
  }
  if (!unique.empty()) tracker_.touch(unique);
}

// ---- Making calendars -------------------------------------------------------

CalendarService::CalendarPtr CalendarService::addCalendar(const QString& name) {
  // Only puts the calendar in the store. The caller sets the remaining fields and must touch it.
  auto calendar = std::make_shared<Calendar>(Calendar::Args{
      .id = MutationTracker::newId(), .name = name, .sync = {.ownerId = currentUid_()}});
  calendars_.add(calendar);
  return calendar;
}

CalendarService::CalendarPtr CalendarService::createCalendar(const QString& name) {
  const QString trimmed = name.trimmed();
  auto calendar = addCalendar(trimmed.isEmpty() ? QStringLiteral("New calendar") : trimmed);
  tracker_.touch({calendar});
  return calendar;
}

// Takes the part after the last slash of either kind and drops the extension in any letter case:
// "C:\cal\Work.ICS" gives "Work". A bare ".ics" leaves nothing and gets the fallback name.
QString CalendarService::defaultName(const QString& fileName) {
  QString name = fileName.trimmed();
  const qsizetype slash =
      std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  name = name.mid(slash + 1);
  if (name.toLower().endsWith(QStringLiteral(".ics"))) name.chop(4);
  return name.isEmpty() ? QStringLiteral("Imported calendar") : name;
}

QString CalendarService::defaultFeedName(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return QStringLiteral("Subscribed calendar");
  // The path is split while still encoded, so an encoded slash inside a segment does not cut it in
  // two. Each segment is decoded afterwards, and the first one holding an @ sign becomes the name:
  // "a%40b" gives "a@b". Without such a segment the host is used.
  const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
  for (const QString& segment : segments) {
    const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
    if (decoded.contains(QLatin1Char('@'))) return decoded;
  }
  const QString host = url.host();
  return host.isEmpty() ? QStringLiteral("Subscribed calendar") : host;
}

CalendarService::CalendarPtr CalendarService::importCalendar(const QString& fileName,
                                                             QByteArrayView icsText) {
  const QList<IcsEvent> entries = parseIcs(icsText);
  auto calendar = addCalendar(defaultName(fileName));
  calendar->fileName = fileName;
  // The calendar leads the list, and every record made below joins it, so the whole import is
  // reported in one touch.
  TouchList changed{calendar};
  for (const IcsEvent& entry : entries) {
    calendar->items.append(materialise(*calendar, entry, entry.id, changed));
  }
  touchAll(changed);
  return calendar;
}

CalendarService::CalendarPtr CalendarService::subscribeCalendar(const QString& address,
                                                                QByteArrayView icsText,
                                                                bool ghostNewEvents,
                                                                const QString& name) {
  const QString trimmed = name.trimmed();
  auto calendar = addCalendar(trimmed.isEmpty() ? defaultFeedName(address) : trimmed);
  calendar->sourceUrl = address.trimmed();
  // Set before the feed is merged, because spawn copies this flag from the calendar into each
  // event it makes.
  calendar->ghostNewEvents = ghostNewEvents;
  // Touched on its own before the merge, so the new calendar is reported even if the feed text
  // holds no entries.
  tracker_.touch({calendar});
  refreshCalendar(calendar, icsText);
  return calendar;
}

MergeCounts CalendarService::refreshCalendar(const CalendarPtr& calendar, QByteArrayView icsText) {
  return mergeFeed(calendar, parseIcs(icsText), true);
}

CalendarService::CalendarPtr CalendarService::subscribeGoogleCalendar(
    const QString& providerCalendarId, const QString& name, bool ghostNewEvents) {
  return subscribeProviderCalendar(QStringLiteral("google"), providerCalendarId, name,
                                   ghostNewEvents);
}

CalendarService::CalendarPtr CalendarService::subscribeOutlookCalendar(
    const QString& providerCalendarId, const QString& name, bool ghostNewEvents) {
  return subscribeProviderCalendar(QStringLiteral("outlook"), providerCalendarId, name,
                                   ghostNewEvents);
}

// Makes only the calendar, with no events yet. The provider's calendar id goes into sourceUrl,
// where a subscribed feed keeps its address, and sourceKind tells the two apart. The id also
// stands in for a blank name.
CalendarService::CalendarPtr CalendarService::subscribeProviderCalendar(
    const QString& kind, const QString& providerCalendarId, const QString& name,
    bool ghostNewEvents) {
  const QString trimmed = name.trimmed();
  auto calendar = addCalendar(trimmed.isEmpty() ? providerCalendarId : trimmed);
  calendar->sourceKind = kind;
  calendar->sourceUrl = providerCalendarId;
  calendar->ghostNewEvents = ghostNewEvents;
  tracker_.touch({calendar});
  return calendar;
}

// ---- Records made from entries ------------------------------------------------

std::pair<DateTime, DateTime> CalendarService::chapterSpan(const IcsEvent& entry) {
  const CalendarDay first = CalendarDay::of(entry.start);
  // Rounds the length up to whole days: 1440 minutes give 1 day and 1441 give 2. A zero length is
  // lifted to 1 and very long entries are cut at kMaxChapterDays. The sum is done in 64 bits so
  // that a huge duration cannot overflow an int.
  const std::int64_t days = std::clamp<std::int64_t>(
      (std::int64_t{entry.durationMinutes} + kLastMinuteOfDay) / kMinutesPerDay, 1, kMaxChapterDays);
  // The end date is the last day included, hence the minus one: three days from 1 May end on 3
  // May. Stepping by calendar day keeps both ends at local midnight across clock changes.
  return {first.toLocalMidnight(), first.addDays(static_cast<int>(days) - 1).toLocalMidnight()};
}

// Makes the record for one entry and returns the item that points at it. The key, chosen by the
// caller, becomes the item's uid. The new record is added to the changed list, but the caller has
// to append the item and collect the calendar. The item keeps its own copy of name, start, length
// and notes, from which setCalendarEnabled can build the record again.
CalendarItem CalendarService::materialise(const Calendar& calendar, const IcsEvent& entry,
                                          const QString& key, TouchList& changed) {
  CalendarItem item;
  item.uid = key;
  item.name = entry.name;
  item.start = entry.start;
  item.durationMinutes = entry.durationMinutes;
  item.notes = entry.description;
  if (entry.allDay) {
    const ChapterPtr chapter = spawnChapter(calendar, entry);
    // Despite its name, eventId holds a chapter's id here; kind says which store to look in.
    item.eventId = chapter->id;
    item.kind = QStringLiteral("chapter");
    changed.push_back(chapter);
  } else {
    const EventPtr event = spawn(calendar, entry.durationMinutes, resolveLabels(entry.categories),
                                 resolveMode(entry.mode), entry.name, entry.description,
                                 entry.start, entry.url, entry.location.value_or(QString()));
    item.eventId = event->id;
    item.kind = QStringLiteral("event");
    changed.push_back(event);
  }
  return item;
}

// Adds the event to the store without touching it, so callers must collect the result. The event
// is made hard, which also keeps it out of bound runs, and it takes the calendar's default mode
// when none is given. Whether it starts ghosted is decided by the calendar's flag at this moment;
// later changes to the flag do not reach it from here.
CalendarService::EventPtr CalendarService::spawn(
    const Calendar& calendar, int durationMinutes, const QStringList& labelIds,
    const std::optional<QString>& modeId, const QString& name, const QString& notes, DateTime start,
    const std::optional<QString>& sourceUrl, const QString& location) {
  auto event =
      std::make_shared<Event>(Event::Args{.id = MutationTracker::newId(),
                                          .name = name,
                                          .notes = notes,
                                          .start = start,
                                          .durationMinutes = durationMinutes,
                                          .isHard = true,
                                          .modeId = modeId ? modeId : calendar.defaultModeId,
                                          .labelIds = labelIds,
                                          .calendarId = calendar.id,
                                          .location = location,
                                          .sourceUrl = sourceUrl,
                                          .ghosted = calendar.ghostNewEvents,
                                          .sync = {.ownerId = currentUid_()}});
  events_.add(event);
  return event;
}

CalendarService::ChapterPtr CalendarService::spawnChapter(const Calendar& calendar,
                                                          const IcsEvent& entry) {
  const auto [startDate, endDate] = chapterSpan(entry);
  // An entry whose mode is absent or matches no live tag falls back to the calendar's default
  // mode.
  const std::optional<QString> mode = resolveMode(entry.mode);
  auto chapter =
      std::make_shared<Chapter>(Chapter::Args{.id = MutationTracker::newId(),
                                              .name = entry.name,
                                              .note = entry.description,
                                              .startDate = startDate,
                                              .endDate = endDate,
                                              .modeId = mode ? mode : calendar.defaultModeId,
                                              .labelIds = resolveLabels(entry.categories),
                                              .calendarId = calendar.id,
                                              .sync = {.ownerId = currentUid_()}});
  chapters_.add(chapter);
  return chapter;
}

QStringList CalendarService::resolveLabels(const QStringList& names) const {
  QStringList ids;
  for (const QString& name : names) {
    // Names without a live label are skipped; no tag is created for them.
    if (const auto tag = tags_.liveByName(TagKind::Label, name)) ids.append(tag->id);
  }
  return ids;
}

// Gives no value for a blank name as well as an unknown one, so that callers can apply the
// calendar's default.
std::optional<QString> CalendarService::resolveMode(const std::optional<QString>& name) const {
  if (!name || name->trimmed().isEmpty()) return std::nullopt;
  if (const auto tag = tags_.liveByName(TagKind::Mode, *name)) return tag->id;
  return std::nullopt;
}

void CalendarService::removeEvent(const EventPtr& event, TouchList& changed) {
  events_.softDelete(*event);
  changed.push_back(event);
  // Tasks hold the link to their events, so each live task has to be checked for the deleted id.
  for (const TaskPtr& task : tasks_.live().toVector()) {
    if (!task->eventIds.removeOne(event->id)) continue;
    // Claims go only when the task has neither a day nor an event left. A task on two events keeps
    // its claims when the first is removed and loses them with the second, unless it has a day.
    if (!task->assignedDate && task->eventIds.isEmpty()) task->unclaimAll();
    changed.push_back(task);
  }
}

// The chapter's tasks are kept and only lose their link to it.
void CalendarService::removeChapter(const ChapterPtr& chapter, TouchList& changed) {
  for (const TaskPtr& task : tasks_.live()) {
    if (task->chapterId == chapter->id) {
      task->chapterId.reset();
      changed.push_back(task);
    }
  }
  chapters_.softDelete(*chapter);
  changed.push_back(chapter);
}

// ---- Members ------------------------------------------------------------------

CalendarService::TaskPtr CalendarService::rootOf(const TaskPtr& task) const {
  TaskPtr current = task;
  // Guards against a parent loop: with A under B and B under A, starting at A ends at B instead of
  // running for ever. A parent that cannot be found also ends the climb, and the last task reached
  // counts as the root.
  QSet<QString> visited{task->id};
  while (current->parentId) {
    const TaskPtr parent = tasks_.byId(*current->parentId);
    if (!parent || visited.contains(parent->id)) break;
    visited.insert(parent->id);
    current = parent;
  }
  return current;
}

void CalendarService::addTasksToCalendar(const std::vector<TaskPtr>& tasks,
                                         const CalendarPtr& calendar) {
  TouchList changed;
  for (const TaskPtr& task : tasks) {
    // Membership is kept on the root task, so passing a subtask moves its whole tree. If two
    // subtasks share a root, the second finds the calendar already set and is skipped. Shared
    // roots are left as they are.
    const TaskPtr root = rootOf(task);
    if (root->shareId || root->calendarId == calendar->id) continue;
    root->calendarId = calendar->id;
    changed.push_back(root);
  }
  touchAll(changed);
}

void CalendarService::removeTasksFromCalendar(const std::vector<TaskPtr>& tasks) {
  TouchList changed;
  for (const TaskPtr& task : tasks) {
    // As when adding, the root carries the membership, so removing one subtask takes the whole
    // tree out.
    const TaskPtr root = rootOf(task);
    if (!root->calendarId) continue;
    root->calendarId.reset();
    changed.push_back(root);
  }
  touchAll(changed);
}

// Blanks the items that point at the event in its current calendar. That
// calendar is collected too: otherwise the blanked items would be neither
// saved nor undone, and the next merge would reach the moved event again.
void CalendarService::detachFromItems(const Event& event, TouchList& changed) {
  if (!event.calendarId) return;
  const CalendarPtr calendar = calendars_.byId(*event.calendarId);
  if (!calendar) return;
  bool detached = false;
  for (CalendarItem& item : calendar->items) {
    if (item.eventId == event.id) {
      // The item itself stays, with its uid; only the link is emptied. setCalendarEnabled passes
      // over such items, and deleteCalendar no longer counts the event as feed-made, so the event
      // outlives its old calendar.
      item.eventId.clear();
      detached = true;
    }
  }
  if (detached) changed.push_back(calendar);
}

void CalendarService::addEventsToCalendar(const QList<EventPtr>& events,
                                          const CalendarPtr& calendar) {
  TouchList changed;
  for (const EventPtr& event : events) {
    if (event->shareId || event->calendarId == calendar->id) continue;
    // Must come before the new id is set, because the old calendar is looked up through the
    // event's present calendarId.
    detachFromItems(*event, changed);
    event->calendarId = calendar->id;
    changed.push_back(event);
  }
  touchAll(changed);
}

void CalendarService::removeEventsFromCalendar(const QList<EventPtr>& events) {
  TouchList changed;
  for (const EventPtr& event : events) {
    if (!event->calendarId) continue;
    // Runs before the reset for the same reason: without the id there is no calendar whose items
    // could be found.
    detachFromItems(*event, changed);
    event->calendarId.reset();
    changed.push_back(event);
  }
  touchAll(changed);
}

void CalendarService::setChapterCalendar(const ChapterPtr& chapter, const CalendarPtr& calendar) {
  if (chapter->shareId || chapter->calendarId == calendar->id) return;
  chapter->calendarId = calendar->id;
  tracker_.touch({chapter});
}

void CalendarService::clearChapterCalendar(const ChapterPtr& chapter) {
  if (!chapter->calendarId) return;
  chapter->calendarId.reset();
  tracker_.touch({chapter});
}

// ---- Changing calendars ---------------------------------------------------------

void CalendarService::renameCalendar(const CalendarPtr& calendar, const QString& name) {
  const QString trimmed = name.trimmed();
  // A blank name or an unchanged one leaves the calendar untouched, so nothing is reported.
  if (trimmed.isEmpty() || trimmed == calendar->name) return;
  calendar->name = trimmed;
  tracker_.touch({calendar});
}

void CalendarService::markCalendarFetched(const CalendarPtr& calendar) {
  calendar->lastFetchedAt = Clock::now().toLocal();
  tracker_.touch({calendar});
}

// Turning a calendar on rebuilds the records its items point at but the stores no longer find.
// Turning it off changes only the flag and removes nothing here. Setting the state it already has
// does nothing, so missing records are not rebuilt that way.
void CalendarService::setCalendarEnabled(const CalendarPtr& calendar, bool enabled) {
  if (calendar->enabled == enabled) return;
  TouchList changed{calendar};
  if (enabled) {
    for (CalendarItem& item : calendar->items) {
      // An emptied link means the event was moved elsewhere, so no new one is made for it.
      if (item.eventId.isEmpty()) continue;
      if (item.kind == QStringLiteral("chapter")) {
        if (chapters_.byId(item.eventId)) continue;
        // Rebuilds an entry from the item's stored copy so that spawnChapter can be used again. It
        // carries no categories or mode, so the chapter comes back without labels and with the
        // calendar's default mode.
        IcsEvent entry;
        entry.id = item.uid;
        entry.name = item.name;
        entry.description = item.notes;
        entry.start = item.start;
        entry.durationMinutes = item.durationMinutes;
        entry.allDay = true;
        const ChapterPtr chapter = spawnChapter(*calendar, entry);
        item.eventId = chapter->id;
        changed.push_back(chapter);
      } else if (item.kind == QStringLiteral("event")) {
        if (events_.byId(item.eventId)) continue;
        // Unlike chapters, events get the labels and mode stored on the item. Source address and
        // location are not passed, so they are left at spawn's defaults.
        const EventPtr event = spawn(*calendar, item.durationMinutes, item.labelIds, item.modeId,
                                     item.name, item.notes, item.start);
        // The rebuilt event has a fresh id, so the item must be pointed at it; otherwise the next
        // lookup would miss it.
        item.eventId = event->id;
        changed.push_back(event);
        for (const QString& taskId : item.taskIds) {
          // Tasks are linked again through the ids kept on the item, and ids that no longer lead
          // to a task are passed over.
          if (const TaskPtr task = tasks_.byId(taskId)) {
            taskService_.addTaskToEvent(event, task);
            changed.push_back(task);
          }
        }
      }
    }
  }
  calendar->enabled = enabled;
  touchAll(changed);
}

// A given mode is also put on the calendar's live events and chapters, replacing modes they had of
// their own. Clearing the default leaves existing records alone and returns two zeros. The counts,
// events first, cover only records whose mode really changed.
std::pair<int, int> CalendarService::setCalendarDefaultMode(const CalendarPtr& calendar,
                                                            const std::optional<QString>& modeId) {
  calendar->defaultModeId = modeId;
  TouchList changed{calendar};
  int eventsChanged = 0;
  int chaptersChanged = 0;
  if (modeId) {
    for (const EventPtr& event : events_.live()) {
      if (event->calendarId != calendar->id || event->modeId == modeId) continue;
      event->modeId = modeId;
      changed.push_back(event);
      ++eventsChanged;
    }
    for (const ChapterPtr& chapter : chapters_.live()) {
      if (chapter->calendarId != calendar->id || chapter->modeId == modeId) continue;
      chapter->modeId = modeId;
      changed.push_back(chapter);
      ++chaptersChanged;
    }
  }
  touchAll(changed);
  return {eventsChanged, chaptersChanged};
}

// Frees tasks and chapters but not events, which both callers deal with beforehand.
void CalendarService::releaseMembers(const Calendar& calendar, TouchList& changed) {
  for (const TaskPtr& task : tasks_.live()) {
    if (task->calendarId != calendar.id) continue;
    task->calendarId.reset();
    changed.push_back(task);
  }
  for (const ChapterPtr& chapter : chapters_.live()) {
    if (chapter->calendarId != calendar.id) continue;
    chapter->calendarId.reset();
    changed.push_back(chapter);
  }
}

void CalendarService::deleteCalendar(const CalendarPtr& calendar) {
  // Ids of records made from entries, events and chapters together. Records added by hand have no
  // item and so are not in the set.
  QSet<QString> feedMade;
  for (const CalendarItem& item : calendar->items) {
    if (!item.eventId.isEmpty()) feedMade.insert(item.eventId);
  }
  TouchList changed;
  // A copy of the list, because removeEvent takes events out of the live ones during the loop.
  for (const EventPtr& event : events_.live().toVector()) {
    if (event->calendarId != calendar->id) continue;
    if (feedMade.contains(event->id)) {
      removeEvent(event, changed);
    } else {
      // An event added by hand survives the deletion and merely stops belonging to the calendar.
      event->calendarId.reset();
      changed.push_back(event);
    }
  }
  // Has to run before releaseMembers, which clears calendarId: after that the feed-made chapters
  // would no longer match here and would be left behind.
  for (const ChapterPtr& chapter : chapters_.live().toVector()) {
    if (chapter->calendarId == calendar->id && feedMade.contains(chapter->id)) {
      removeChapter(chapter, changed);
    }
  }
  releaseMembers(*calendar, changed);
  calendars_.softDelete(*calendar);
  changed.push_back(calendar);
  touchAll(changed);
}

// Dissolves the calendar but keeps everything in it: events, tasks and chapters lose their
// calendarId, feed-made or not, and only the calendar itself is deleted.
void CalendarService::flattenCalendar(const CalendarPtr& calendar) {
  TouchList changed;
  // Only a field changes in this loop and nothing leaves the store, so the live list is walked
  // without a copy.
  for (const EventPtr& event : events_.live()) {
    if (event->calendarId != calendar->id) continue;
    event->calendarId.reset();
    changed.push_back(event);
  }
  releaseMembers(*calendar, changed);
  calendars_.softDelete(*calendar);
  changed.push_back(calendar);
  touchAll(changed);
}

}  // namespace lumenfold
