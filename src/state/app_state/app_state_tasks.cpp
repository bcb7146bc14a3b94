#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/services/task/task_service.h"

namespace lumenfold {

std::shared_ptr<Task> AppState::addSubtask(const std::shared_ptr<Task>& parent,
                                           const QString& name) {
  return undo_.transact(QStringLiteral("Add subtask"),
                        [&] { return taskService().addSubtask(parent, QString(), name); });
}

void AppState::removeSubtask(const std::shared_ptr<Task>& subtask) {
  undo_.transact(QStringLiteral("Remove subtask"), [&] { taskService().removeSubtask(subtask); });
}

void AppState::markTask(const std::shared_ptr<Task>& task) {
  undo_.transact(QStringLiteral("Edit task"), [&] { touch({task}); });
}

}  // namespace lumenfold
