#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "util/date_time.h"

namespace lumenfold {

// The due-date part of a row: the date button ("No due date" or the date),
// and with a date, the time button (23:59 when no minutes) and a clear
// button. The caller lays them out.
std::vector<QWidget*> dueDateButtons(QWidget* context, std::optional<DateTime> dueDate,
                                     std::optional<int> dueMinutes, std::function<void()> onClear,
                                     std::function<void()> onPickDate,
                                     std::function<void()> onPickTime);

}  // namespace lumenfold
