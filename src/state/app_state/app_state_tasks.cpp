#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/services/task/task_service.h"

namespace lumenfold {

std::shared_ptr<Task> AppState::addSubtask(const std::shared_ptr<Task>& parent,
                                           const QString& name) {
  return core_.undo.transact(QStringLiteral("Add subtask"),
                             [&] { return taskService().addSubtask(parent, QString(), name); });
}

void AppState::removeSubtask(const std::shared_ptr<Task>& subtask) {
  core_.undo.transact(QStringLiteral("Remove subtask"),
                      [&] { taskService().removeSubtask(subtask); });
}

void AppState::markTask(const std::shared_ptr<Task>& task) {
  core_.undo.transact(QStringLiteral("Edit task"), [&] { touch({task}); });
}

}  // namespace lumenfold
