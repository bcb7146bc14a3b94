/*
 * Finds the project a canvas belongs to and works out whether that project is delegated, which
 * limits its goals to those assigned to the current user. canvasChain climbs from a canvas to the
 * goal that holds it and on to that goal's canvas; the last canvas reached is the root, on which
 * the delegation checks are made. Delegation follows from assigned goals in shared projects unless
 * the root carries an override.
 */
#include "models/canvas.h"
#include "models/goal.h"
#include "state/base/mutation_tracker.h"
#include "state/services/project/project_service.h"
#include "state/stores/canvas_store.h"
#include "state/stores/goal_store.h"

namespace lumenfold {

std::vector<ProjectService::CanvasPtr> ProjectService::canvasChain(const QString& canvasId) const {
  std::vector<CanvasPtr> chain;
  QSet<QString> visited;
  QString id = canvasId;
  // Parents that form a loop end the climb at the first repeated id: if A sits under B and B under
  // A, the chain from A is A, B.
  while (!visited.contains(id)) {
    visited.insert(id);
    const CanvasPtr canvas = canvases_.byId(id);
    if (!canvas) break;
    chain.push_back(canvas);
    if (!canvas->parentGoalId) break;
    const GoalPtr parent = goals_.byId(*canvas->parentGoalId);
    if (!parent) break;
    id = parent->canvasId;
  }
  return chain;
}

ProjectService::CanvasPtr ProjectService::rootProjectOf(const QString& canvasId) const {
  const std::vector<CanvasPtr> chain = canvasChain(canvasId);
  return chain.empty() ? nullptr : chain.back();
}

QSet<QString> ProjectService::delegatedRootIds() const {
  QSet<QString> roots;
  for (const auto& g : goals_.live()) {
    if (g->assigneeUids.isEmpty() || g->linkTargetId) continue;
    const CanvasPtr root = rootProjectOf(g->canvasId);
    if (root && root->shareId) roots.insert(root->id);
  }
  // Runs after the assignee pass because an override must win over it. A shared root with an
  // assigned goal is dropped by an override of false, one without is added by true, and an unset
  // override leaves the first result.
  for (const auto& c : canvases_.live()) {
    if (c->parentGoalId || !c->shareId || !c->delegatedOverride) continue;
    if (*c->delegatedOverride) {
      roots.insert(c->id);
    } else {
      roots.remove(c->id);
    }
  }
  return roots;
}

bool ProjectService::isProjectDelegated(const QString& canvasId,
                                        const QSet<QString>* delegatedRoots) const {
  const CanvasPtr root = rootProjectOf(canvasId);
  // A project outside a share is never delegated, whatever the given set holds.
  if (!root || !root->shareId) return false;
  return delegatedRoots ? delegatedRoots->contains(root->id)
                        : delegatedRootIds().contains(root->id);
}

bool ProjectService::goalDelegationVisible(const GoalPtr& goal,
                                           const QSet<QString>& delegatedRoots) const {
  const GoalPtr resolved = resolveLink(goal);
  return !isProjectDelegated(resolved->canvasId, &delegatedRoots) ||
         resolved->assigneeUids.contains(currentUid_());
}

// Passing no value removes the override, so the assignees decide again.
void ProjectService::setDelegatedOverride(const CanvasPtr& canvas, std::optional<bool> value) {
  if (canvas->parentGoalId || !canvas->shareId || !canEdit(canvas->shareId)) return;
  if (canvas->delegatedOverride == value) return;
  canvas->delegatedOverride = value;
  tracker_.touch({canvas});
}

void ProjectService::toggleGoalAssignee(const GoalPtr& goal, const QString& userId) {
  const GoalPtr target = resolveForEdit(goal);
  if (!target || !target->shareId || !canEdit(target->shareId)) return;
  if (!target->assigneeUids.removeOne(userId)) target->assigneeUids.append(userId);
  tracker_.touch({target});
}

void ProjectService::scrubGoalAssignees(const QString& shareId, const QString& userId) {
  TouchList changed;
  for (const auto& g : goals_.live()) {
    // The share test comes first, so removeOne only alters goals of that share, and only goals
    // that really lost the user are reported.
    if (g->shareId == shareId && g->assigneeUids.removeOne(userId)) changed.push_back(g);
  }
  if (!changed.empty()) tracker_.touch(changed);
}

void ProjectService::setCanvasColor(const CanvasPtr& canvas, std::optional<qint64> color) {
  if (canvas->parentGoalId || !canEdit(canvas->shareId) || canvas->colorValue == color) return;
  canvas->colorValue = color;
  tracker_.touch({canvas});
}

}  // namespace lumenfold
