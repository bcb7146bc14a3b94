#pragma once

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "models/model_object.h"
#include "util/date_time.h"
#include "util/ics/ics_model.h"

namespace lumenfold {

class MutationTracker;
class CalendarStore;
class EventStore;
class TaskStore;
class ChapterStore;
class TagStore;
class TaskService;
class Calendar;
struct CalendarItem;
class Event;
class Task;
class Chapter;

// What one merge of a feed did to a calendar.
struct MergeCounts {
  int added = 0;
  int removed = 0;
  int updated = 0;

  int total() const { return added + removed + updated; }
  bool operator==(const MergeCounts&) const = default;
};

// What an iCalendar export writes.
struct IcsExportOptions {
  std::optional<QString> calendarId;  // none: every visible calendar
  bool expandRecurring = false;
  DateTime windowStart;  // included
  bool includeChapters = false;
  bool includeHard = true;
  bool includeSoft = true;
  std::optional<QSet<QString>> tagIds;  // none: every tag may be written
  DateTime windowEnd;                   // excluded
};

// The rules for calendars: local lists, imported files, subscribed feeds and
// provider calendars; the events, chapters and tasks they hold; merging a
// fetched feed; writing iCalendar text. Every change goes to the tracker;
// the caller opens the undo transaction where there is one.
class CalendarService {
 public:
  using CalendarPtr = std::shared_ptr<Calendar>;
  using EventPtr = std::shared_ptr<Event>;
  using TaskPtr = std::shared_ptr<Task>;
  using ChapterPtr = std::shared_ptr<Chapter>;
  using IdCheck = std::function<bool(const std::optional<QString>&)>;

  static constexpr int kMaxChapterDays = 36600;
  static constexpr int kExpansionHorizonDays = 365;

  CalendarService(MutationTracker& tracker, CalendarStore& calendars, EventStore& events,
                  TaskStore& tasks, ChapterStore& chapters, TagStore& tags,
                  TaskService& taskService, std::function<QString()> currentUid,
                  IdCheck calendarVisible);

  // Making calendars. The iCalendar texts are the raw UTF-8 bytes as read
  // from the file or the feed.
  CalendarPtr createCalendar(const QString& name);
  CalendarPtr importCalendar(const QString& fileName, QByteArrayView icsText);
  CalendarPtr subscribeCalendar(const QString& address, QByteArrayView icsText, bool ghostNewEvents,
                                const QString& name);
  MergeCounts refreshCalendar(const CalendarPtr& calendar, QByteArrayView icsText);
  CalendarPtr subscribeGoogleCalendar(const QString& providerCalendarId, const QString& name,
                                      bool ghostNewEvents);
  CalendarPtr subscribeOutlookCalendar(const QString& providerCalendarId, const QString& name,
                                       bool ghostNewEvents);

  // Changing calendars.
  void renameCalendar(const CalendarPtr& calendar, const QString& name);
  void setCalendarEnabled(const CalendarPtr& calendar, bool enabled);
  // Answers (events changed, chapters changed).
  std::pair<int, int> setCalendarDefaultMode(const CalendarPtr& calendar,
                                             const std::optional<QString>& modeId);
  void markCalendarFetched(const CalendarPtr& calendar);
  void deleteCalendar(const CalendarPtr& calendar);
  void flattenCalendar(const CalendarPtr& calendar);

  // Members.
  void addTasksToCalendar(const std::vector<TaskPtr>& tasks, const CalendarPtr& calendar);
  void removeTasksFromCalendar(const std::vector<TaskPtr>& tasks);
  void addEventsToCalendar(const QList<EventPtr>& events, const CalendarPtr& calendar);
  void removeEventsFromCalendar(const QList<EventPtr>& events);
  void setChapterCalendar(const ChapterPtr& chapter, const CalendarPtr& calendar);
  void clearChapterCalendar(const ChapterPtr& chapter);

  // Brings the calendar's items and feed-made records up to date with the
  // source's full list of entries.
  MergeCounts mergeFeed(const CalendarPtr& calendar, const QList<IcsEvent>& entries,
                        bool markFetched = true);

  // The iCalendar text of the chosen events and chapters.
  QString exportIcs(const IcsExportOptions& options) const;

  static QString defaultName(const QString& fileName);
  static QString defaultFeedName(const QString& address);

 private:
  CalendarPtr subscribeProviderCalendar(const QString& kind, const QString& providerCalendarId,
                                        const QString& name, bool ghostNewEvents);
  CalendarPtr addCalendar(const QString& name);
  CalendarItem materialise(const Calendar& calendar, const IcsEvent& entry, const QString& key,
                           TouchList& changed);
  EventPtr spawn(const Calendar& calendar, int durationMinutes, const QStringList& labelIds,
                 const std::optional<QString>& modeId, const QString& name, const QString& notes,
                 DateTime start, const std::optional<QString>& sourceUrl = std::nullopt,
                 const QString& location = QString());
  ChapterPtr spawnChapter(const Calendar& calendar, const IcsEvent& entry);
  QStringList resolveLabels(const QStringList& names) const;
  std::optional<QString> resolveMode(const std::optional<QString>& name) const;
  void removeEvent(const EventPtr& event, TouchList& changed);
  void removeChapter(const ChapterPtr& chapter, TouchList& changed);
  TaskPtr rootOf(const TaskPtr& task) const;
  void detachFromItems(const Event& event, TouchList& changed);
  void touchAll(const TouchList& records);
  static std::pair<DateTime, DateTime> chapterSpan(const IcsEvent& entry);
  void releaseMembers(const Calendar& calendar, TouchList& changed);
  bool selectedByCalendar(const std::optional<QString>& ownCalendarId,
                          const IcsExportOptions& options) const;
  IcsEvent toIcs(const Event& event, DateTime start,
                 const std::optional<QSet<QString>>& tagSet) const;
  QStringList tagNames(const QStringList& ids, const std::optional<QSet<QString>>& tagSet) const;
  std::optional<QString> modeName(const std::optional<QString>& id,
                                  const std::optional<QSet<QString>>& tagSet) const;

  MutationTracker& tracker_;
  CalendarStore& calendars_;
  EventStore& events_;
  TaskStore& tasks_;
  ChapterStore& chapters_;
  TagStore& tags_;
  TaskService& taskService_;
  std::function<QString()> currentUid_;
  IdCheck calendarVisible_;
};

}  // namespace lumenfold
