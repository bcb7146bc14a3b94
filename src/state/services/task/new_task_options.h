/*
 * Bundles the values addTask reads while building a task, so a caller sets just those that differ
 * from the defaults.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

// The optional arguments of TaskService::addTask, with their defaults.
struct NewTaskOptions {
  std::optional<QString> chapterId{};
  QString description{};
  std::optional<DateTime> dueDate{};
  // Dropped by addTask when dueDate is empty.
  std::optional<int> dueMinutes{};
  int estimatedMinutes = 30;
  bool isDisposable = false;
  QStringList labelIds{};
  QString location{};
  std::optional<QString> modeId{};
  std::optional<QString> templateId{};
  bool toBacklog = false;
  // Stored as true only when isDisposable and toBacklog are both false.
  bool toNextDay = true;
};

}  // namespace lumenfold
