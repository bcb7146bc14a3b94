/*
 * Declares the calendar group of the model's operations, built on the stores, services and undo
 * service that AppStateContext shares. Callers hand in the shared pointers they hold; the
 * implementation looks up the matching store objects before it changes anything. A call on a
 * calendar that is no longer held does nothing, or returns an empty result where a result is due.
 */
#pragma once

#include <QByteArrayView>
#include <QSet>

#include "state/app_state/app_state_context.h"

namespace lumenfold {

// Declared here without their definitions, which keeps their headers out of this one. Code that
// calls mergeFeed needs the full MergeCounts, since it is returned by value.
struct MergeCounts;
struct IcsExportOptions;
struct IcsEvent;

// Calendar operations. Managing a calendar as a whole, importing,
// subscribing and merging leave no undo entry.
class AppStateCalendars : public virtual AppStateContext {
 public:
  std::shared_ptr<Calendar> createCalendar(const QString& name);
  // Answers (events changed, chapters changed).
  std::pair<int, int> setCalendarDefaultMode(const std::shared_ptr<Calendar>& calendar,
                                             const std::optional<QString>& modeId);
  // Tasks that no store holds any more are skipped, while a missing calendar cancels the call.
  void addTasksToCalendar(const std::vector<std::shared_ptr<Task>>& tasks,
                          const std::shared_ptr<Calendar>& calendar);
  void removeTasksFromCalendar(const std::vector<std::shared_ptr<Task>>& tasks);
  void addEventsToCalendar(const QList<std::shared_ptr<Event>>& events,
                           const std::shared_ptr<Calendar>& calendar);
  void removeEventsFromCalendar(const QList<std::shared_ptr<Event>>& events);
  void setChapterCalendar(const std::shared_ptr<Chapter>& chapter,
                          const std::shared_ptr<Calendar>& calendar);
  void clearChapterCalendar(const std::shared_ptr<Chapter>& chapter);
  // Throws FormatError for a file it refuses.
  std::shared_ptr<Calendar> importTaskList(const QString& text);
  void renameCalendar(const std::shared_ptr<Calendar>& calendar, const QString& name);
  void setCalendarEnabled(const std::shared_ptr<Calendar>& calendar, bool enabled);
  void deleteCalendar(const std::shared_ptr<Calendar>& calendar);
  void flattenCalendar(const std::shared_ptr<Calendar>& calendar);
  // icsText is not copied on the way in, so its bytes must outlive the call.
  std::shared_ptr<Calendar> importCalendar(const QString& fileName, QByteArrayView icsText);
  std::shared_ptr<Calendar> subscribeCalendar(const QString& address, QByteArrayView icsText,
                                              bool ghostNewEvents, const QString& name);
  // Never stamps the fetch time: the refresh does that on its own.
  MergeCounts mergeFeed(const std::shared_ptr<Calendar>& calendar, const QList<IcsEvent>& entries);
  void markCalendarFetched(const std::shared_ptr<Calendar>& calendar);
  QString exportIcs(const IcsExportOptions& options);
  // An absent tagIds and an empty set are different values, and both reach the codec as given;
  // leaving the argument out passes the absent one.
  QString exportCalendarTaskList(const Calendar& calendar,
                                 const std::optional<QSet<QString>>& tagIds = {});
  QString exportAllTasksList(const std::optional<QSet<QString>>& tagIds = {});
};

}  // namespace lumenfold
