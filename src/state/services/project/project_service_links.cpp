/*
 * Makes and dissolves goal links, and keeps links, prerequisites and tasks consistent when goals
 * are deleted or shared. A link is a goal with linkTargetId set; dissolving it copies the target's
 * content into it and clears that id, which leaves an ordinary goal. The bulk cases run through
 * materializeLinksWhere with different predicates and report their changes in one touch.
 */
#include <QHash>

#include "models/canvas.h"
#include "models/goal.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/project/project_service.h"
#include "state/services/task/task_service.h"
#include "state/stores/canvas_store.h"
#include "state/stores/goal_store.h"
#include "state/stores/task_store.h"

namespace lumenfold {

namespace {

// How far a new link stands off its target, in canvas units.
constexpr double kLinkOffset = 32;

}  // namespace

ProjectService::GoalPtr ProjectService::createGoalLink(const GoalPtr& goal,
                                                       const QString& canvasId) {
  // Resolving first means a link made from another link points at the real target, so no chain of
  // links arises here.
  const GoalPtr target = resolveForEdit(goal);
  if (!target) return nullptr;
  const CanvasPtr canvas = canvases_.byId(canvasId);
  // Links are only placed on canvases outside a share, and not on the canvas where the target
  // already is.
  if (!canvas || canvas->shareId || canvasId == target->canvasId) return nullptr;
  for (const auto& g : goals_.live()) {
    if (g->canvasId == canvasId && g->linkTargetId == target->id) return nullptr;
  }
  // The offset keeps the link from taking the target's exact coordinates: a target at (100, 50)
  // gives a link at (132, 82).
  GoalPtr link = addNewGoal(Goal::Args{.id = MutationTracker::newId(),
                                       .canvasId = canvasId,
                                       .name = target->name,
                                       .x = target->x + kLinkOffset,
                                       .y = target->y + kLinkOffset,
                                       .linkTargetId = target->id,
                                       .sync = {.ownerId = currentUid_()}},
                            std::nullopt);
  tracker_.touch({link});
  return link;
}

// Id, canvas, position and prerequisites stay the link's own.
void ProjectService::copyLinkContent(const Goal& target, Goal& link) {
  link.name = target.name;
  link.description = target.description;
  link.accomplished = target.accomplished;
  link.status = target.status;
  link.dueDate = target.dueDate;
}

void ProjectService::unlinkGoal(const GoalPtr& goal) {
  if (!goal->linkTargetId) return;
  // anyById also finds deleted goals, so a link can still take over the last content of a deleted
  // target. With no target in the store it keeps the fields it has.
  if (const GoalPtr target = goals_.anyById(*goal->linkTargetId)) copyLinkContent(*target, *goal);
  goal->linkTargetId.reset();
  tracker_.touch({goal});
}

// The predicate also gets a null target when the store does not hold it, so it must test the
// pointer before reading it.
void ProjectService::materializeLinksWhere(const LinkPredicate& predicate) {
  TouchList changed;
  for (const auto& link : goals_.live()) {
    if (!link->linkTargetId) continue;
    const GoalPtr target = goals_.anyById(*link->linkTargetId);
    if (!predicate(*link, target)) continue;
    if (target) copyLinkContent(*target, *link);
    link->linkTargetId.reset();
    changed.push_back(link);
  }
  if (!changed.empty()) tracker_.touch(changed);
}

void ProjectService::reconcileGoalLinks() {
  // A target the store does not hold at all may still arrive by sync.
  materializeLinksWhere(
      [](const Goal&, const GoalPtr& target) { return target && target->deleted; });
}

void ProjectService::materializeLinksForShare(const QString& shareId) {
  materializeLinksWhere(
      [&](const Goal&, const GoalPtr& target) { return target && target->shareId == shareId; });
}

// Indexes child canvases by the canvas of their parent goal, then walks down from the given one.
// If goal g lies on canvas A and canvas B has g as parent, B is filed under A and links on both
// are dissolved. The predicate ignores the target, so links whose target is not held are dissolved
// too.
void ProjectService::materializeLinksOnCanvasTree(const Canvas& canvas) {
  QHash<QString, QString> canvasOfGoal;
  for (const auto& g : goals_.live()) canvasOfGoal.insert(g->id, g->canvasId);
  QHash<QString, std::vector<QString>> childCanvases;
  for (const auto& c : canvases_.live()) {
    if (!c->parentGoalId) continue;
    const auto it = canvasOfGoal.constFind(*c->parentGoalId);
    if (it != canvasOfGoal.cend()) childCanvases[*it].push_back(c->id);
  }
  QSet<QString> tree;
  std::vector<QString> pending{canvas.id};
  while (!pending.empty()) {
    const QString id = pending.back();
    pending.pop_back();
    // Ends the walk when canvases contain each other in a loop.
    if (tree.contains(id)) continue;
    tree.insert(id);
    for (const QString& child : childCanvases.value(id)) pending.push_back(child);
  }
  materializeLinksWhere(
      [&](const Goal& link, const GoalPtr&) { return tree.contains(link.canvasId); });
}

// Does not resolve a link: the link itself moves and its target stays where it is.
void ProjectService::moveGoal(const GoalPtr& goal, double x, double y) {
  if (canEdit(goal->shareId)) goals_.move(goal, x, y);
}

void ProjectService::deleteGoal(const GoalPtr& goal) {
  // Ignores a goal object that is not the one the store gives for its id.
  if (goals_.byId(goal->id) != goal || !canEdit(goal->shareId)) return;
  removeGoalPath(goal);
  TouchList changed{goal};
  for (const auto& g : goals_.live()) {
    if (g->dependencyIds.removeOne(goal->id)) changed.push_back(g);
  }
  for (const auto& task : tasks_.live().toVector()) {
    if (task->goalId != goal->id) continue;
    const bool inGoalShare = task->shareId && task->shareId == goal->shareId;
    // A top-level task in the goal's share goes to extractFromShare. Subtasks and tasks outside
    // that share only lose their goal id.
    if (inGoalShare && !task->parentId) {
      taskService_.extractFromShare(task);
    } else {
      task->goalId.reset();
      changed.push_back(task);
    }
  }
  goals_.softDelete(*goal);
  tracker_.touch(changed);
  // Must follow softDelete, since it looks for links whose target is marked deleted.
  reconcileGoalLinks();
}

void ProjectService::adoptGoalTasksIntoShares() {
  std::optional<QHash<QString, std::vector<TaskPtr>>> childrenByParent;
  TouchList changed;
  for (const auto& task : tasks_.live().toVector()) {
    if (task->shareId || !task->goalId || task->parentId) continue;
    const GoalPtr goal = goals_.byId(*task->goalId);
    if (!goal || !goal->shareId || goal->linkTargetId || !canEdit(goal->shareId)) continue;
    if (!TaskService::shareableTask(*task)) continue;
    // The child index is built at the first task that needs it and reused for the rest, so a run
    // with nothing to adopt skips that pass over the tasks.
    if (!childrenByParent) {
      childrenByParent.emplace();
      tasks_.forEach([&](const TaskPtr& t) {
        if (t->parentId) (*childrenByParent)[*t->parentId].push_back(t);
      });
    }
    taskService_.assignTaskToShare(task, goal->shareId,
                                   {.changed = &changed, .childrenByParent = &*childrenByParent});
  }
  if (!changed.empty()) tracker_.touch(changed);
}

}  // namespace lumenfold
