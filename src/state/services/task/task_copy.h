#pragma once

#include <QStringList>

#include "models/task.h"

namespace lumenfold {

// What a task's copy takes over besides what the task says (its name,
// description, estimate and place), which every copy takes.
struct TaskCopyParts {
  bool assigned = false;  // the assigned day
  bool due = false;       // the due day and minute
  bool links = false;     // dependencies and tags
  bool paths = false;
  bool modeAndLabels = false;
  bool handling = false;  // disposable, backlog, next day and the template
  bool completion = false;
};

// Copies those fields of `source` into `into`: a new task's Args or a task
// that follows it. List fields are copied, never shared.
template <class Into>
void copyTaskFields(const Task& source, Into& into, TaskCopyParts parts) {
  into.name = source.name;
  into.description = source.description;
  into.estimatedMinutes = source.estimatedMinutes;
  into.location = source.location;
  if (parts.assigned) into.assignedDate = source.assignedDate;
  if (parts.due) {
    into.dueDate = source.dueDate;
    into.dueMinutes = source.dueMinutes;
  }
  if (parts.links) {
    into.dependencyIds = QStringList(source.dependencyIds);
    into.tagIds = QStringList(source.tagIds);
  }
  if (parts.paths) into.pathIds = QStringList(source.pathIds);
  if (parts.modeAndLabels) {
    into.modeId = source.modeId;
    into.labelIds = QStringList(source.labelIds);
  }
  if (parts.handling) {
    into.isDisposable = source.isDisposable;
    into.toBacklog = source.toBacklog;
    into.toNextDay = source.toNextDay;
    into.templateId = source.templateId;
  }
  if (parts.completion) into.isCompleted = source.isCompleted;
}

// The Args of a new task `id` copied from `source`; the caller adds the
// owner and whatever else the copy holds.
inline Task::Args copiedTaskArgs(const Task& source, const QString& id, TaskCopyParts parts) {
  Task::Args args;
  args.id = id;
  copyTaskFields(source, args, parts);
  return args;
}

}  // namespace lumenfold
