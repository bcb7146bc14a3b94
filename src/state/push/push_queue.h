#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

#include "util/date_time.h"

namespace lumenfold {

class Event;
class Task;

// One reminder queued for delivery as a push message.
struct PushEntry {
  QString id;
  DateTime at;
  QString title;
  QString body;
  QString tag;
  // "event" or "task".
  QString kind;

  // What the mirror remembers of a written entry: a change of any part
  // means the document is written again.
  QString signature() const;
  bool operator==(const PushEntry&) const = default;
};

inline constexpr int kPushQueueDays = 14;
inline constexpr int kPushQueueLimit = 60;
// A reminder that fired this recently keeps its document for the sender.
inline constexpr qint64 kPushKeepSeconds = 600;

// The reminders of the next 14 days, earliest first, at most 60: each
// event reminder (one per lead) and each due-task moment still ahead.
std::vector<PushEntry> buildPushQueue(const QList<std::shared_ptr<Event>>& events,
                                      DateTime now, int taskReminderMinutes,
                                      const std::vector<std::shared_ptr<Task>>& tasks);

// Entry id to signature, as this device last wrote the queue.
using PushMirror = QHash<QString, QString>;

struct PushQueueDiff {
  std::vector<PushEntry> upserts;
  QStringList deletes;
  // Rows of entries gone from the queue whose reminder fired within the
  // keep window.
  PushMirror keep;
};

PushQueueDiff diffPushQueue(const std::vector<PushEntry>& entries, const PushMirror& mirror,
                            DateTime now);

}  // namespace lumenfold
