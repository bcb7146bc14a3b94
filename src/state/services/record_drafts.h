#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "models/event.h"
#include "models/recurrence.h"
#include "models/template.h"
#include "util/date_time.h"

namespace lumenfold {

// The values an editor holds for a record's own fields, as typed. The
// model applies them; nothing writes them into the record before that.

// A task's own fields. A blank name keeps the task's name.
struct TaskDraft {
  QString name;
  QString description;
  QString location;
  int estimatedMinutes = 0;
  std::optional<DateTime> assignedDate;
  std::optional<DateTime> dueDate;
  // Kept only with a due date.
  std::optional<int> dueMinutes;
  bool isDisposable = false;
  bool toBacklog = false;
  bool toNextDay = false;
  Recurrence recurrence;
  // Text left in the add-subtask line: a subtask unless the task is a
  // microtask.
  QString newSubtask;
};

// An event's own fields. A blank name keeps the event's name; notes of
// none are left as they are. An event of a subscription calendar takes
// only its reminders and its rule.
struct EventDraft {
  QString name;
  std::optional<QString> notes;
  DateTime start;
  int durationMinutes = 0;
  bool isHard = false;
  QString location;
  QList<Reminder> reminders;
  Recurrence recurrence;
};

// A template's own fields.
struct TemplateDraft {
  QString name;
  QString description;
  int estimatedMinutes = 30;
  QString location;
  bool isDisposable = false;
  bool toBacklog = false;
  bool toNextDay = false;
  std::optional<QString> goalId;
  QList<TemplateSubtaskDef> subtasks;
  bool active = true;
  bool showStats = true;
  bool quickAccess = false;
  bool quickAccessStartsNow = false;
};

}  // namespace lumenfold
