#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/services/tag_inheritance_service.h"
#include "state/services/task/task_service.h"

namespace lumenfold {

// A link whose target was deleted becomes a plain goal that keeps what the
// target showed.
void AppState::reconcileGoalLinks() {
  TouchList changed;
  for (const auto& goal : core_.goals.live()) {
    if (!goal->linkTargetId) continue;
    const auto target = core_.goals.anyById(*goal->linkTargetId);
    if (!target || !target->deleted) continue;
    goal->name = target->name;
    goal->description = target->description;
    goal->accomplished = target->accomplished;
    goal->status = target->status;
    goal->dueDate = target->dueDate;
    goal->linkTargetId.reset();
    changed.push_back(goal);
  }
  if (!changed.empty()) core_.tracker.touch(changed);
}

// Personal top-level tasks filed under a shared goal join the goal's share.
void AppState::adoptGoalTasksIntoShares() {
  std::vector<std::pair<std::shared_ptr<Task>, QString>> moves;
  for (const auto& task : core_.tasks.live()) {
    if (task->shareId || !task->goalId || !TaskService::shareableTask(*task)) continue;
    const auto goal = core_.goals.byId(*task->goalId);
    if (!goal || !goal->shareId || goal->linkTargetId || !canEditShare(goal->shareId)) continue;
    moves.emplace_back(task, *goal->shareId);
  }
  if (moves.empty()) return;
  QHash<QString, std::vector<std::shared_ptr<Task>>> childrenByParent;
  core_.tasks.forEach([&](const std::shared_ptr<Task>& t) {
    if (t->parentId) childrenByParent[*t->parentId].push_back(t);
  });
  TouchList changed;
  for (const auto& [task, shareId] : moves) {
    taskService().assignTaskToShare(task, shareId,
                                    {.changed = &changed, .childrenByParent = &childrenByParent});
  }
  if (!changed.empty()) core_.tracker.touch(changed);
}

// Path tags live only as long as the goal they come from.
void AppState::pruneOrphanPathTags() {
  for (const auto& tag : core_.tags.ofKind(TagKind::Path)) {
    if (!tag->originGoalId) tagInheritance().deleteTag(tag);
  }
}

}  // namespace lumenfold
