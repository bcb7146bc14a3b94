#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "util/json.h"

namespace lumenfold {

class MutationTracker;
class TaskStore;
class CalendarStore;
class TagStore;
class Calendar;
class Task;

// Writes a list's tasks with their subtasks as a task-list file and reads
// one back into a new list. Tags travel by name and are matched, never made.
class TaskListCodec {
 public:
  using TaskPtr = std::shared_ptr<Task>;
  // Tag ids a file may carry; none carries every tag.
  using TagFilter = std::optional<QSet<QString>>;

  TaskListCodec(TaskStore& tasks, CalendarStore& calendars, TagStore& tags,
                MutationTracker& tracker, std::function<QString()> currentUid);

  QString exportText(const Calendar& calendar, const TagFilter& tagFilter = {}) const;
  QString exportAll(const TagFilter& tagFilter = {}) const;
  Json encode(const Calendar& calendar, const TagFilter& tagFilter = {}) const;
  Json encodeRoots(const QString& name, const std::vector<TaskPtr>& roots,
                   const TagFilter& tagFilter = {}) const;
  // Throws FormatError with the message to show for a file it refuses.
  std::shared_ptr<Calendar> importText(const QString& text);
  std::shared_ptr<Calendar> instantiate(const Json& document);

 private:
  TaskStore& tasks_;
  CalendarStore& calendars_;
  TagStore& tags_;
  MutationTracker& tracker_;
  std::function<QString()> currentUid_;
};

}  // namespace lumenfold
