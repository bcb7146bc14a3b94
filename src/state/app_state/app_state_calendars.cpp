/*
 * Puts calendar operations in front of CalendarService and TaskListCodec, which do the work.
 * Shared pointers passed in are first exchanged for the store's own objects through liveRecord or
 * liveRecords, and a single calendar or chapter that no store holds ends the call before the
 * service is reached. Creating a calendar, setting its default mode, moving items in or out and
 * importing a task list run inside core_.undo.transact under a label. The remaining operations
 * call the service or codec directly.
 */
#include "models/calendar.h"
#include "state/app_state/app_state.h"
#include "state/services/calendar_service.h"
#include "state/exchange/task_list_codec.h"

namespace lumenfold {

std::shared_ptr<Calendar> AppStateCalendars::createCalendar(const QString& name) {
  // transact hands back what the lambda returns, so the calendar the service made reaches the
  // caller unchanged.
  return core_.undo.transact(QStringLiteral("Create calendar"),
                             [&] { return calendarService().createCalendar(name); });
}

std::pair<int, int> AppStateCalendars::setCalendarDefaultMode(
    const std::shared_ptr<Calendar>& heldCalendar, const std::optional<QString>& modeId) {
  const auto calendar = liveRecord(heldCalendar);
  // A calendar that is gone answers (0, 0), which reads as nothing changed, and no transaction is
  // opened for it.
  if (!calendar) return std::pair(0, 0);
  return core_.undo.transact(QStringLiteral("Set calendar mode"), [&] {
    return calendarService().setCalendarDefaultMode(calendar, modeId);
  });
}

// The two arguments are treated differently when stale: a missing calendar cancels the whole call,
// a missing task is merely left out. With three tasks of which one is no longer held, the service
// gets the other two in their given order. Repeated handles are not merged here.
void AppStateCalendars::addTasksToCalendar(const std::vector<std::shared_ptr<Task>>& heldTasks,
                                           const std::shared_ptr<Calendar>& heldCalendar) {
  const auto calendar = liveRecord(heldCalendar);
  if (!calendar) return;
  const auto tasks = liveRecords(heldTasks);
  core_.undo.transact(QStringLiteral("Add to calendar"),
                      [&] { calendarService().addTasksToCalendar(tasks, calendar); });
}

void AppStateCalendars::removeTasksFromCalendar(
    const std::vector<std::shared_ptr<Task>>& heldTasks) {
  const auto tasks = liveRecords(heldTasks);
  // Nothing stops an empty list: if no given task is still held, the transaction and the service
  // still run, with no tasks.
  core_.undo.transact(QStringLiteral("Remove from calendar"),
                      [&] { calendarService().removeTasksFromCalendar(tasks); });
}

void AppStateCalendars::addEventsToCalendar(const QList<std::shared_ptr<Event>>& heldEvents,
                                            const std::shared_ptr<Calendar>& heldCalendar) {
  const auto calendar = liveRecord(heldCalendar);
  if (!calendar) return;
  // liveRecords returns the same list type it is given, so events stay a QList here while tasks
  // stay a std::vector, as the service calls expect.
  const auto events = liveRecords(heldEvents);
  core_.undo.transact(QStringLiteral("Add to calendar"),
                      [&] { calendarService().addEventsToCalendar(events, calendar); });
}

void AppStateCalendars::removeEventsFromCalendar(const QList<std::shared_ptr<Event>>& heldEvents) {
  const auto events = liveRecords(heldEvents);
  core_.undo.transact(QStringLiteral("Remove from calendar"),
                      [&] { calendarService().removeEventsFromCalendar(events); });
}

void AppStateCalendars::setChapterCalendar(const std::shared_ptr<Chapter>& heldChapter,
                                           const std::shared_ptr<Calendar>& heldCalendar) {
  const auto chapter = liveRecord(heldChapter);
  const auto calendar = liveRecord(heldCalendar);
  // Both records must still be held. Checking them before transact keeps a stale handle from
  // opening a transaction that has nothing to do.
  if (!chapter || !calendar) return;
  core_.undo.transact(QStringLiteral("Add to calendar"),
                      [&] { calendarService().setChapterCalendar(chapter, calendar); });
}

void AppStateCalendars::clearChapterCalendar(const std::shared_ptr<Chapter>& heldChapter) {
  const auto chapter = liveRecord(heldChapter);
  if (!chapter) return;
  core_.undo.transact(QStringLiteral("Remove from calendar"),
                      [&] { calendarService().clearChapterCalendar(chapter); });
}

std::shared_ptr<Calendar> AppStateCalendars::importTaskList(const QString& text) {
  // Reading the text and making its records happen in the same lambda, so the whole import falls
  // under one label. A FormatError thrown by the codec therefore passes through transact on its
  // way to the caller.
  return core_.undo.transact(QStringLiteral("Import task list"),
                             [&] { return taskListCodec().importText(text); });
}

void AppStateCalendars::renameCalendar(const std::shared_ptr<Calendar>& heldCalendar,
                                       const QString& name) {
  const auto calendar = liveRecord(heldCalendar);
  if (!calendar) return;
  calendarService().renameCalendar(calendar, name);
}

void AppStateCalendars::setCalendarEnabled(const std::shared_ptr<Calendar>& heldCalendar,
                                           bool enabled) {
  // The handle is still resolved although no undo is involved: the flag has to change on the
  // object the store holds, since calendarVisible reads it from there.
  const auto calendar = liveRecord(heldCalendar);
  if (!calendar) return;
  calendarService().setCalendarEnabled(calendar, enabled);
}

void AppStateCalendars::deleteCalendar(const std::shared_ptr<Calendar>& heldCalendar) {
  const auto calendar = liveRecord(heldCalendar);
  if (!calendar) return;
  calendarService().deleteCalendar(calendar);
}

void AppStateCalendars::flattenCalendar(const std::shared_ptr<Calendar>& heldCalendar) {
  const auto calendar = liveRecord(heldCalendar);
  if (!calendar) return;
  calendarService().flattenCalendar(calendar);
}

// The text is a view that owns no bytes, so the caller's buffer must stay alive until the call
// returns.
std::shared_ptr<Calendar> AppStateCalendars::importCalendar(const QString& fileName,
                                                            QByteArrayView icsText) {
  return calendarService().importCalendar(fileName, icsText);
}

std::shared_ptr<Calendar> AppStateCalendars::subscribeCalendar(const QString& address,
                                                               QByteArrayView icsText,
                                                               bool ghostNewEvents,
                                                               const QString& name) {
  return calendarService().subscribeCalendar(address, icsText, ghostNewEvents, name);
}

MergeCounts AppStateCalendars::mergeFeed(const std::shared_ptr<Calendar>& heldCalendar,
                                         const QList<IcsEvent>& entries) {
  const auto calendar = liveRecord(heldCalendar);
  // A calendar removed before its feed arrives yields a value-initialised MergeCounts, so the
  // caller needs no separate check for that case.
  if (!calendar) return MergeCounts{};
  return calendarService().mergeFeed(calendar, entries, false);
}

void AppStateCalendars::markCalendarFetched(const std::shared_ptr<Calendar>& heldCalendar) {
  const auto calendar = liveRecord(heldCalendar);
  if (!calendar) return;
  calendarService().markCalendarFetched(calendar);
}

QString AppStateCalendars::exportIcs(const IcsExportOptions& options) {
  return calendarService().exportIcs(options);
}

// The calendar comes by reference and is not looked up again, so what is exported is the object
// passed in. A caller holding an older copy has to fetch the store's own object first.
QString AppStateCalendars::exportCalendarTaskList(const Calendar& calendar,
                                                  const std::optional<QSet<QString>>& tagIds) {
  return taskListCodec().exportText(calendar, tagIds);
}

QString AppStateCalendars::exportAllTasksList(const std::optional<QSet<QString>>& tagIds) {
  return taskListCodec().exportAll(tagIds);
}

}  // namespace lumenfold
