#pragma once

#include <QPoint>
#include <memory>

class QWidget;

namespace lumenfold {

class AppState;
class Task;

// The right-click menu of a task card or chip. It acts on the task, or on
// the whole task selection when the task is part of it. Returns at once;
// the menu runs on its own.
void showTaskCardMenu(QWidget* context, AppState& state, const std::shared_ptr<Task>& task,
                      QPoint globalPosition);

}  // namespace lumenfold
