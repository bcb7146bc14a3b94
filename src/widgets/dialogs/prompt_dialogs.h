#pragma once

#include <qcoro/qcorotask.h>

#include "util/date_time.h"

class QWidget;

namespace lumenfold {

class AppState;
class Task;

// Before a task is scheduled at `start`: true at once when its prerequisites
// are ready, else the user's answer to "Dependencies not ready".
QCoro::Task<bool> confirmTaskScheduling(QWidget* context, AppState& state, const Task& task,
                                        DateTime start);

}  // namespace lumenfold
