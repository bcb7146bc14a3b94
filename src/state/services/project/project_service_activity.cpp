/*
 * Decides which projects and goals count as active now, from a set of switched-off project ids and
 * the state of the goals. loadProjectStates fills the set from the settings; setProjectActive
 * changes it and writes it back. activeGoals joins the checks: the canvas chain must be switched
 * on, the goal's status or prerequisites must allow it and, in a delegated project, the current
 * user must be assigned.
 */
#include "models/canvas.h"
#include "models/goal.h"
#include "state/base/core_seams.h"
#include "state/base/mutation_tracker.h"
#include "state/base/setting_keys.h"
#include "state/services/project/project_service.h"
#include "state/stores/canvas_store.h"
#include "state/stores/goal_store.h"

namespace lumenfold {

QCoro::Task<> ProjectService::loadProjectStates() {
  inactiveProjectIds_.clear();
  if (!settings_) co_return;
  // The local copy keeps the flag readable after the suspension, when the service and its alive_
  // member may be gone.
  const auto alive = alive_;
  const std::optional<QString> stored =
      co_await settings_->getSetting(settings::kInactiveProjects.name());
  if (!*alive) co_return;
  if (!stored || stored->isEmpty()) co_return;
  // A value we cannot read keeps what was read before it.
  const Json list = Json::parse(stored->toStdString(), nullptr, false);
  if (!list.is_array()) co_return;
  // For ["a", 5, "b"] the loop stops at 5: a is switched off, b stays active.
  for (const Json& id : list) {
    if (!id.is_string()) break;
    inactiveProjectIds_.insert(json::toQString(id.get<std::string>()));
  }
}

void ProjectService::setProjectActive(const QString& projectId, bool active) {
  // Switching on is a change only if the id was in the set, switching off only if it was not, so a
  // repeated call writes and reports nothing.
  const bool changed =
      active ? inactiveProjectIds_.remove(projectId) : !inactiveProjectIds_.contains(projectId);
  if (!changed) return;
  if (!active) inactiveProjectIds_.insert(projectId);
  if (settings_) {
    // Not awaited: the in-memory set is what the planner reads.
    settings_->setSetting(settings::kInactiveProjects.name(),
                          json::dump(json::fromTextList(inactiveProjectIds_.ids())));
  }
  tracker_.touch();
}

bool ProjectService::isProjectActive(const QString& projectId) const {
  return !inactiveProjectIds_.contains(projectId);
}

void ProjectService::clearProjectStates() { inactiveProjectIds_.clear(); }

// One switched-off canvas on the way up makes the answer false. The visited set ends the climb
// when parents form a loop; a canvas or parent goal that is not found ends it as active.
bool ProjectService::projectActiveForCanvas(const QString& canvasId) const {
  QSet<QString> visited;
  QString id = canvasId;
  while (!visited.contains(id)) {
    visited.insert(id);
    if (inactiveProjectIds_.contains(id)) return false;
    const CanvasPtr canvas = canvases_.byId(id);
    if (!canvas || !canvas->parentGoalId) break;
    const GoalPtr parent = goals_.byId(*canvas->parentGoalId);
    if (!parent) break;
    id = parent->canvasId;
  }
  return true;
}

bool ProjectService::isGoalActive(const GoalPtr& goal) const {
  const GoalPtr resolved = resolveLink(goal);
  switch (resolved->status) {
    case GoalStatus::Inactive:
      return false;
    case GoalStatus::Active:
      return true;
    case GoalStatus::Auto:
      break;
  }
  // Auto needs its prerequisites accomplished, judged on a link's target; an id without a goal in
  // the store blocks nothing.
  for (const QString& id : resolved->dependencyIds) {
    const GoalPtr prerequisite = goals_.byId(id);
    if (prerequisite && !resolveLink(prerequisite)->accomplished) return false;
  }
  return true;
}

std::vector<ProjectService::GoalPtr> ProjectService::activeGoals() const {
  const QSet<QString> delegated = delegatedRootIds();
  const QString uid = currentUid_();
  std::vector<GoalPtr> out;
  for (const auto& g : goals_.live()) {
    if (g->linkTargetId || isTemplateCanvas(g->canvasId) || !projectActiveForCanvas(g->canvasId) ||
        !isGoalActive(g) || g->accomplished) {
      continue;
    }
    if (isProjectDelegated(g->canvasId, &delegated) && !g->assigneeUids.contains(uid)) continue;
    out.push_back(g);
  }
  return out;
}

std::vector<ProjectService::GoalPtr> ProjectService::chapterScopedGoals(
    const QStringList& goalIds) const {
  std::vector<GoalPtr> out;
  // Holds resolved ids, so a link and its target in the same list give one entry, at the place of
  // the first.
  QSet<QString> taken;
  for (const QString& id : goalIds) {
    GoalPtr goal = goals_.byId(id);
    if (!goal) continue;
    goal = resolveLink(goal);
    if (taken.contains(goal->id)) continue;
    taken.insert(goal->id);
    if (!isTemplateCanvas(goal->canvasId) && !goal->accomplished) out.push_back(goal);
  }
  return out;
}

}  // namespace lumenfold
