/*
 * Manages canvases, the goals on them, the tasks under goals and the dependencies between goals. A
 * goal can be a link to another: changes to its name, status, due date, mode or labels go through
 * editableTarget to the linked goal, while moving it and editing its dependencies act on the goal
 * passed in. A share is handed down from a parent goal to its sub-canvas and from a canvas to its
 * goals. Tags travel by TagInheritanceService, from a goal to its tasks and from a dependent goal
 * to its prerequisite.
 */
#include "state/services/project/project_service.h"

#include <algorithm>
#include <vector>

#include "models/canvas.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/tag_inheritance_service.h"
#include "state/services/task/task_service.h"
#include "state/stores/canvas_store.h"
#include "state/stores/goal_store.h"
#include "state/stores/tag_store.h"
#include "state/stores/task_store.h"
#include "util/dates.h"
#include "state/exchange/project_tree_codec.h"

namespace lumenfold {

ProjectService::ProjectService(MutationTracker& tracker, GoalStore& goals, CanvasStore& canvases,
                               TaskStore& tasks, TagInheritanceService& tagInheritance,
                               TagStore& tags, TaskService& taskService,
                               std::function<QString()> currentUid, ShareCheck canEditShare,
                               SettingsAccess* settings)
    : tracker_(tracker),
      goals_(goals),
      canvases_(canvases),
      tasks_(tasks),
      tagInheritance_(tagInheritance),
      tags_(tags),
      taskService_(taskService),
      currentUid_(std::move(currentUid)),
      canEditShare_(std::move(canEditShare)),
      settings_(settings) {}

ProjectService::~ProjectService() { *alive_ = false; }

// Joins a batch that is already open and leaves its end to whoever opened it; otherwise opens one
// for the length of `work`.
void ProjectService::inTrackerBatch(const std::function<void()>& work) {
  if (tracker_.batching()) {
    work();
    return;
  }
  tracker_.beginBatch();
  // Closes the batch from a destructor, so it also ends when `work` throws.
  struct End {
    MutationTracker& tracker;
    ~End() { tracker.endBatch(); }
  } end{tracker_};
  work();
}

// Only stores the goal. Telling the tracker is left to the caller, once its dependencies and paths
// are in place.
ProjectService::GoalPtr ProjectService::addNewGoal(Goal::Args args,
                                                   const std::optional<QString>& shareId) {
  auto goal = std::make_shared<Goal>(std::move(args));
  goal->shareId = shareId;
  goals_.add(goal);
  return goal;
}

void ProjectService::applyPaths(const GoalPtr& goal, const QStringList& pathIds) {
  // A copy, because callers pass another goal's own pathIds and the cascade may change that list
  // while it is being walked.
  const QStringList ids = pathIds;
  tagInheritance_.cascadeBatch([&] {
    for (const QString& id : ids) tagInheritance_.applyPath(goal, id);
  });
}

// ---- Canvases ----

ProjectService::CanvasPtr ProjectService::createCanvas(const QString& name, bool isTemplate,
                                                       const std::optional<QString>& parentGoalId) {
  const GoalPtr parent = parentGoalId ? goals_.byId(*parentGoalId) : nullptr;
  const std::optional<QString> shareId = parent ? parent->shareId : std::nullopt;
  // A sub-canvas joins its goal's share, so a viewer may not add one.
  if (!canEdit(shareId)) return nullptr;
  // Being a template is inherited: a canvas under a goal on a template canvas becomes one even
  // when isTemplate is false.
  const bool flag = isTemplate || (parent && isTemplateCanvas(parent->canvasId));
  return canvases_.create(name, flag, currentUid_(), parentGoalId, shareId);
}

void ProjectService::renameCanvas(const CanvasPtr& canvas, const QString& name) {
  if (canEdit(canvas->shareId)) canvases_.rename(canvas, name);
}

// Everything on the canvas goes in one tracker batch. The goals are collected before any is
// deleted, as deleting changes the live set being walked.
void ProjectService::deleteCanvas(const CanvasPtr& canvas) {
  if (!canEdit(canvas->shareId)) return;
  inTrackerBatch([&] {
    std::vector<GoalPtr> onCanvas;
    for (const auto& g : goals_.live()) {
      if (g->canvasId == canvas->id) onCanvas.push_back(g);
    }
    for (const auto& goal : onCanvas) {
      // Tasks go before their goal, while their goalId still leads to a live one. tasksForGoal
      // returns only top-level tasks, so subtasks are left to deleteTask.
      for (const auto& task : tasksForGoal(*goal)) taskService_.deleteTask(task->id);
      deleteGoal(goal);
    }
    if (canvases_.softDelete(*canvas)) tracker_.touch({canvas});
  });
}

ProjectService::CanvasPtr ProjectService::canvasById(const QString& id) const {
  return canvases_.byId(id);
}

std::vector<ProjectService::CanvasPtr> ProjectService::canvasesForGoal(
    const QString& goalId) const {
  std::vector<CanvasPtr> out;
  for (const auto& c : canvases_.live()) {
    if (c->parentGoalId == goalId) out.push_back(c);
  }
  return out;
}

// ---- Goals ----

ProjectService::GoalPtr ProjectService::createGoal(const QString& canvasId, double x, double y) {
  const CanvasPtr canvas = canvases_.byId(canvasId);
  const std::optional<QString> shareId = canvas ? canvas->shareId : std::nullopt;
  if (!canEdit(shareId)) return nullptr;
  GoalPtr goal = goals_.create(canvasId, currentUid_(), shareId, x, y);
  if (canvas && canvas->parentGoalId) {
    if (const GoalPtr parent = goals_.byId(*canvas->parentGoalId)) {
      applyPaths(goal, parent->pathIds);
    }
  }
  return goal;
}

ProjectService::GoalPtr ProjectService::goalById(const QString& id) const {
  return goals_.byId(id);
}

// For reading: a link whose target is gone stands in for itself, so callers do not get null. Only
// one step is followed, so a link to a link ends at the second link.
ProjectService::GoalPtr ProjectService::resolveLink(const GoalPtr& goal) const {
  if (!goal->linkTargetId) return goal;
  const GoalPtr target = goals_.byId(*goal->linkTargetId);
  return target ? target : goal;
}

// For changing: a link whose target is gone gives null, unlike in resolveLink, so that an edit
// does not land on the link itself.
ProjectService::GoalPtr ProjectService::resolveForEdit(const GoalPtr& goal) const {
  if (!goal->linkTargetId) return goal;
  return goals_.byId(*goal->linkTargetId);
}

// Null means either that the target is gone or that its share may not be edited; the setters treat
// both as nothing to do.
ProjectService::GoalPtr ProjectService::editableTarget(const GoalPtr& goal) const {
  GoalPtr target = resolveForEdit(goal);
  return target && canEdit(target->shareId) ? target : nullptr;
}

bool ProjectService::goalAccomplished(const GoalPtr& goal) const {
  return resolveLink(goal)->accomplished;
}

void ProjectService::renameGoal(const GoalPtr& goal, const QString& name) {
  const GoalPtr target = editableTarget(goal);
  if (!target) return;
  goals_.rename(target, name);
  // The tag is compared with and given the name the goal holds after the rename, not the argument,
  // so the two agree even if the store adjusted the text.
  if (const TagPtr tag = goalPathTag(*target); tag && tag->name != target->name) {
    tags_.rename(tag, target->name);
  }
}

void ProjectService::moveGoalToCanvas(const GoalPtr& goal, const QString& canvasId) {
  if (goal->canvasId == canvasId) return;
  const CanvasPtr canvas = canvases_.byId(canvasId);
  if (!canvas) return;
  // Links stay personal.
  if (goal->linkTargetId && canvas->shareId) return;
  if (!canEdit(goal->shareId) || !canEdit(canvas->shareId)) return;
  // Below itself the goal would take its own sub-canvases out of every project.
  const std::vector<CanvasPtr> chain = canvasChain(canvasId);
  // If goal G has sub-canvas C, moving G to C or to a canvas further down is refused, because C,
  // whose parent goal is G, is then in the chain.
  if (std::any_of(chain.begin(), chain.end(),
                  [&](const CanvasPtr& c) { return c->parentGoalId == goal->id; }))
    return;
  goal->canvasId = canvasId;
  // The share follows the canvas in both directions: moving to a canvas without one clears it.
  goal->shareId = canvas->shareId;
  // The old coordinates belong to the other canvas's layout, so the goal starts at the origin.
  goal->x = 0;
  goal->y = 0;
  tracker_.touch({goal});
}

void ProjectService::setGoalStatus(const GoalPtr& goal, GoalStatus status) {
  const GoalPtr target = editableTarget(goal);
  if (!target || target->status == status) return;
  target->status = status;
  tracker_.touch({target});
}

void ProjectService::setGoalDueDate(const GoalPtr& goal, std::optional<DateTime> date) {
  const GoalPtr target = editableTarget(goal);
  if (!target) return;
  // Only the date is kept, without the time of day; no date clears the field.
  target->dueDate = date ? std::optional(dateOnly(*date)) : std::nullopt;
  tracker_.touch({target});
}

void ProjectService::setGoalMode(const GoalPtr& goal, const std::optional<QString>& modeId) {
  if (const GoalPtr target = editableTarget(goal)) tagInheritance_.setMode(target, modeId);
}

void ProjectService::toggleGoalLabel(const GoalPtr& goal, const QString& labelId) {
  const GoalPtr target = editableTarget(goal);
  if (!target) return;
  if (target->labelIds.contains(labelId)) {
    tagInheritance_.removeLabel(target, labelId);
  } else {
    tagInheritance_.addLabel(target, labelId);
  }
}

// ---- Tasks of goals ----

std::vector<ProjectService::TaskPtr> ProjectService::tasksForGoal(const Goal& goal) const {
  std::vector<TaskPtr> out;
  for (const auto& t : tasks_.live()) {
    // Subtasks are left out even when they carry the goal's id; they are reached through their
    // parent.
    if (!t->parentId && t->goalId == goal.id) out.push_back(t);
  }
  return out;
}

std::vector<ProjectService::TaskPtr> ProjectService::tasksOnCanvas(const Canvas& canvas) const {
  std::vector<TaskPtr> out;
  for (const auto& g : goals_.live()) {
    if (g->canvasId != canvas.id) continue;
    const auto tasks = tasksForGoal(*g);
    out.insert(out.end(), tasks.begin(), tasks.end());
  }
  return out;
}

// For a link the task goes to the linked goal. If that target is gone, the task is still created,
// but without a goal.
ProjectService::TaskPtr ProjectService::createTaskForGoal(const GoalPtr& goal) {
  const GoalPtr target = resolveForEdit(goal);
  return taskService_.addTask(std::nullopt, target ? std::optional(target->id) : std::nullopt,
                              QStringLiteral("New task"));
}

// Also false when the task already belongs to the resolved goal, so setTaskGoal does no work for a
// repeated assignment.
bool ProjectService::canAssignTaskToGoal(const TaskPtr& task, const GoalPtr& goal) const {
  const GoalPtr target = resolveForEdit(goal);
  if (!target || task->goalId == target->id) return false;
  if (!canEdit(target->shareId) || !canEdit(task->shareId)) return false;
  // A task in a share can only go to a goal in that same share; a goal without a share is refused
  // too.
  if (task->shareId && task->shareId != target->shareId) return false;
  // A personal task entering a shared goal would join the share, so it must be of a kind that can
  // be shared.
  if (target->shareId && !task->shareId && !TaskService::shareableTask(*task)) return false;
  return true;
}

void ProjectService::setTaskGoal(const TaskPtr& task, const GoalPtr& goal) {
  if (!canAssignTaskToGoal(task, goal)) return;
  const GoalPtr target = resolveForEdit(goal);
  task->goalId = target->id;
  tagInheritance_.inheritTags(*target, *task);
  // After the checks above, only a personal task going to a shared goal gets here. Its goal and
  // tags are already set when it joins the share; in the other case the touch below reports the
  // change.
  if (target->shareId && task->shareId != target->shareId) {
    taskService_.assignTaskToShare(task, target->shareId);
  } else {
    tracker_.touch({task});
  }
}

void ProjectService::clearTaskGoal(const TaskPtr& task) {
  if (!task->goalId || !canEdit(task->shareId)) return;
  if (task->shareId) {
    const GoalPtr goal = goals_.byId(*task->goalId);
    // In the goal's own share the task has to leave the share as well, and extractFromShare takes
    // over the whole change. If the goal is missing or in another share, only the goal id is
    // cleared.
    if (goal && goal->shareId == task->shareId) {
      taskService_.extractFromShare(task);
      return;
    }
  }
  task->goalId.reset();
  tracker_.touch({task});
}

// ---- Dependency graph ----

QSet<QString> ProjectService::goalBranch(const QString& goalId) const {
  QSet<QString> branch;
  const GoalPtr start = goals_.byId(goalId);
  if (!start) return branch;
  // The set is what matters, not the visiting order, so a plain stack does.
  std::vector<GoalPtr> pending{start};
  while (!pending.empty()) {
    // For a link, the target's prerequisites are followed, while the set holds the link's own id.
    const GoalPtr goal = resolveLink(pending.back());
    pending.pop_back();
    for (const QString& id : goal->dependencyIds) {
      if (branch.contains(id)) continue;
      branch.insert(id);
      if (GoalPtr next = goals_.byId(id)) pending.push_back(std::move(next));
    }
  }
  // A dependency loop can lead back to the start, which does not belong to its own branch.
  branch.remove(goalId);
  return branch;
}

// Returns false, with nothing changed, for a dependent the user may not edit, a goal paired with
// itself, an existing dependency or one that would close a loop.
bool ProjectService::addGoalDependency(const GoalPtr& prerequisite, const GoalPtr& dependent) {
  if (!canEdit(dependent->shareId) || prerequisite->id == dependent->id ||
      dependent->dependencyIds.contains(prerequisite->id)) {
    return false;
  }
  // Refuse a cycle: the prerequisite must not already reach the dependent.
  QSet<QString> seen{prerequisite->id};
  std::vector<GoalPtr> pending{prerequisite};
  while (!pending.empty()) {
    const GoalPtr goal = pending.back();
    pending.pop_back();
    for (const QString& id : goal->dependencyIds) {
      // If B already needs A, making A need B starts the walk at B, finds A among its
      // prerequisites and refuses. Each goal is expanded once, so a loop already in the data
      // cannot keep the walk running.
      if (id == dependent->id) return false;
      if (seen.contains(id)) continue;
      seen.insert(id);
      if (GoalPtr next = goals_.byId(id)) pending.push_back(std::move(next));
    }
  }
  dependent->dependencyIds.append(prerequisite->id);
  // Paths pass from the dependent to the prerequisite, which now serves the same ends.
  applyPaths(prerequisite, dependent->pathIds);
  tracker_.touch({dependent});
  return true;
}

// Touches the tracker only when the dependency was there. Paths the prerequisite received when it
// was added are not taken back here.
void ProjectService::removeGoalDependency(const GoalPtr& goal, const QString& prerequisiteId) {
  if (canEdit(goal->shareId) && goal->dependencyIds.removeOne(prerequisiteId)) {
    tracker_.touch({goal});
  }
}

// Turns "dependent needs prerequisite" into "dependent needs new goal, new goal needs
// prerequisite". The new goal gets the dependent's canvas, share and paths. There is no loop
// check: where the old dependency existed, this only lengthens a path that was already there.
ProjectService::GoalPtr ProjectService::insertGoalBetween(const GoalPtr& prerequisite,
                                                          const GoalPtr& dependent, double x,
                                                          double y) {
  GoalPtr goal = addNewGoal(Goal::Args{.id = MutationTracker::newId(),
                                       .canvasId = dependent->canvasId,
                                       .name = QStringLiteral("New goal"),
                                       .x = x,
                                       .y = y,
                                       .dependencyIds = {prerequisite->id},
                                       .sync = {.ownerId = currentUid_()}},
                            dependent->shareId);
  // If the direct dependency is absent, this removes nothing and the new goal is still put in
  // between. The new id goes to the end of the list, not into the old one's place.
  dependent->dependencyIds.removeOne(prerequisite->id);
  dependent->dependencyIds.append(goal->id);
  applyPaths(goal, dependent->pathIds);
  tracker_.touch({goal, dependent});
  return goal;
}

}  // namespace lumenfold
