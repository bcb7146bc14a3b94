/*
 * Turns events and tasks into a time-ordered list of reminders and compares that list with a
 * mirror of what was last written, so that only differences need to go out. An entry's id stays
 * the same from one build to the next, while its signature holds the parts that may change; the
 * diff matches rows by the first and detects edits by the second. Nothing here keeps state between
 * calls, and the current time is passed in.
 */
#include "state/push/push_queue.h"

#include <QSet>
#include <algorithm>

#include "models/event.h"
#include "models/task.h"
#include "state/notifications/reminder_rules.h"

namespace lumenfold {

namespace {

constexpr int kTitleLimit = 120;

// A name of 120 UTF-16 units passes whole; one of 121 loses its last.
QString titleOf(const QString& name, const QString& fallback) {
  if (name.isEmpty()) return fallback;
  return name.size() > kTitleLimit ? name.left(kTitleLimit) : name;
}

QString taskBody(const QString& slot) {
  if (slot == QStringLiteral("before")) return QStringLiteral("Due tomorrow");
  if (slot == QStringLiteral("day")) return QStringLiteral("Due today");
  return QStringLiteral("Due now");
}

}  // namespace

// The time must stay the first part, because diffPushQueue reads it back as the text before the
// first bar. Using UTC keeps the signature equal when only the zone differs.
QString PushEntry::signature() const {
  return QStringList{at.toUtc().toIso8601(), kind, tag, title, body}.join(QLatin1Char('|'));
}

std::vector<PushEntry> buildPushQueue(const QList<std::shared_ptr<Event>>& events,
                                      DateTime now, int taskReminderMinutes,
                                      const std::vector<std::shared_ptr<Task>>& tasks) {
  const DateTime horizon = now + std::chrono::seconds(qint64(kPushQueueDays) * 86400);
  std::vector<PushEntry> entries;
  for (const auto& event : events) {
    if (event->start.isAfter(horizon)) continue;
    QSet<int> leads;
    for (const Reminder& reminder : event->reminders) {
      const int minutes = reminder.minutesBefore;
      // The lead is part of the id, so a repeated one would give two entries the same id.
      if (leads.contains(minutes)) continue;
      leads.insert(minutes);
      const DateTime at = event->start - std::chrono::minutes(minutes);
      // A moment equal to `now` counts as past. For an event at 10:00 with leads of 10 and 30
      // minutes, a build at 09:40 queues only the 09:50 reminder.
      if (!at.isAfter(now)) continue;
      entries.push_back({QStringLiteral("e:%1#%2").arg(event->id).arg(minutes), at,
                         titleOf(event->name, QStringLiteral("Event")),
                         eventReminderBody(event->start, minutes), event->id,
                         QStringLiteral("event")});
    }
  }
  for (const auto& task : tasks) {
    if (!task->dueDate || task->isCompleted || task->archived) continue;
    for (const TaskReminderMoment& moment :
         taskReminderMoments(*task->dueDate, task->dueMinutes, now, taskReminderMinutes)) {
      if (moment.fireAt.isAfter(horizon)) continue;
      entries.push_back({QStringLiteral("due:%1:%2").arg(task->id, moment.slot), moment.fireAt,
                         titleOf(task->name, QStringLiteral("Task")), taskBody(moment.slot),
                         QStringLiteral("due:") + task->id, QStringLiteral("task")});
    }
  }
  // Sorting before the cut makes the latest reminders the ones dropped. At equal times, events
  // stay ahead of tasks.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PushEntry& a, const PushEntry& b) { return a.at < b.at; });
  if (entries.size() > std::size_t(kPushQueueLimit)) entries.resize(kPushQueueLimit);
  return entries;
}

PushQueueDiff diffPushQueue(const std::vector<PushEntry>& entries, const PushMirror& mirror,
                            DateTime now) {
  PushQueueDiff diff;
  QSet<QString> queued;
  for (const PushEntry& entry : entries) {
    queued.insert(entry.id);
    const auto row = mirror.constFind(entry.id);
    if (row == mirror.cend() || *row != entry.signature()) diff.upserts.push_back(entry);
  }
  for (auto row = mirror.cbegin(); row != mirror.cend(); ++row) {
    if (queued.contains(row.key())) continue;
    const std::optional<DateTime> fired =
        DateTime::parseIso8601(row.value().section(QLatin1Char('|'), 0, 0));
    // An unreadable time becomes -1 and is deleted, like a reminder still ahead that left the
    // queue. One that fired 599 seconds ago is kept; at 600 it is deleted.
    const Duration since = fired ? now - *fired : Duration(-1);
    if (since >= Duration(0) && since < std::chrono::seconds(kPushKeepSeconds)) {
      diff.keep.insert(row.key(), row.value());
    } else {
      diff.deletes << row.key();
    }
  }
  // The mirror's own order is a hash's; a stable order keeps batches repeatable.
  diff.deletes.sort();
  return diff;
}

}  // namespace lumenfold
