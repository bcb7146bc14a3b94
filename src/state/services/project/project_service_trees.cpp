/*
 * Works on whole canvas trees: a canvas, the goals on it and the canvases that hang below those
 * goals. Copies go through one codec, which encodes a tree into a document and instantiates that
 * document as a project or a template, so templates and text exchange share the same path.
 * Deleting a template, moving a tree into a share and purging a share change the records
 * themselves and report to the tracker.
 */
#include <QHash>

#include "models/canvas.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/project/project_service.h"
#include "state/services/tag_inheritance_service.h"
#include "state/services/task/task_service.h"
#include "state/stores/canvas_store.h"
#include "state/stores/goal_store.h"
#include "state/stores/tag_store.h"
#include "state/stores/task_store.h"
#include "state/exchange/exchange_file.h"
#include "state/exchange/project_tree_codec.h"

namespace lumenfold {

// Climbs from the canvas to the goal it hangs under and on to that goal's canvas until a template
// flag turns up, so a plain canvas nested in a template counts as one. A missing canvas or goal
// ends the climb with false, and visited stops it when the parents form a loop.
bool ProjectService::isTemplateCanvas(const std::optional<QString>& canvasId) const {
  if (!canvasId) return false;
  QSet<QString> visited;
  QString id = *canvasId;
  while (!visited.contains(id)) {
    visited.insert(id);
    const CanvasPtr canvas = canvases_.byId(id);
    if (!canvas) return false;
    if (canvas->isTemplate) return true;
    if (!canvas->parentGoalId) return false;
    const GoalPtr parent = goals_.byId(*canvas->parentGoalId);
    if (!parent) return false;
    id = parent->canvasId;
  }
  return false;
}

ProjectTreeCodec& ProjectService::treeCodec() {
  if (!treeCodec_) {
    treeCodec_ = std::make_unique<ProjectTreeCodec>(
        canvases_, goals_, tasks_, tags_, tracker_, currentUid_,
        [this](const TagPtr& except) { return usedPathColors(except); });
  }
  return *treeCodec_;
}

std::vector<ProjectService::CanvasPtr> ProjectService::templateRoots() const {
  std::vector<CanvasPtr> roots;
  for (const auto& c : canvases_.live()) {
    if (!c->isTemplate) continue;
    const GoalPtr parent = c->parentGoalId ? goals_.byId(*c->parentGoalId) : nullptr;
    // Leaves out a template canvas that sits inside another template. If A is a template and B,
    // also flagged, hangs under a goal on A, only A is listed. A canvas whose parent goal cannot
    // be found counts as a root.
    if (!parent || !isTemplateCanvas(parent->canvasId)) roots.push_back(c);
  }
  return roots;
}

ProjectService::CanvasPtr ProjectService::createFromTemplate(const CanvasPtr& templateCanvas,
                                                             const QString& name) {
  ProjectTreeCodec& codec = treeCodec();
  CanvasPtr root = codec.instantiate(codec.encode(templateCanvas), false);
  if (!name.trimmed().isEmpty()) canvases_.rename(root, name);
  return root;
}

ProjectService::CanvasPtr ProjectService::saveAsTemplate(const CanvasPtr& canvas) {
  ProjectTreeCodec& codec = treeCodec();
  return codec.instantiate(codec.encode(canvas), true);
}

QString ProjectService::exportProjectTree(const CanvasPtr& canvas) {
  return exchange::writeText(treeCodec().encode(canvas));
}

Json ProjectService::parseProjectTree(const QString& text) {
  return exchange::readText(text, ExchangeKind::ProjectTree);
}

ProjectService::CanvasPtr ProjectService::instantiateProjectTree(
    const Json& document, bool asTemplate, const std::optional<QSet<QString>>& includeTagIds) {
  return treeCodec().instantiate(document, asTemplate, includeTagIds);
}

void ProjectService::deleteTemplateTree(const CanvasPtr& canvas) {
  // Only a template the user may edit goes this way: a project is deleted
  // with deleteCanvas, which keeps what other trees still use.
  if (!isTemplateCanvas(canvas->id) || !canEdit(canvas->shareId)) return;
  inTrackerBatch([&] {
    // Collected before the first deletion, so the loops work from a full list rather than from
    // links into records already gone.
    const ProjectTreeCodec::Tree tree = treeCodec().collect(canvas);
    TouchList gone;
    for (const auto& task : tree.tasks) {
      if (tasks_.softDelete(*task)) gone.push_back(task);
    }
    for (const auto& goal : tree.goals) {
      // The goal's path tag goes with it and is scrubbed from the records that carry it, also from
      // those outside the tree.
      if (const TagPtr path = goalPathTag(*goal); path && tags_.softDelete(*path)) {
        TouchList changed{path};
        tagInheritance_.scrubDeletedTag(path->id, changed);
        tracker_.touch(changed);
      }
      if (goals_.softDelete(*goal)) gone.push_back(goal);
    }
    for (const auto& c : tree.canvases) {
      if (canvases_.softDelete(*c)) gone.push_back(c);
    }
    tracker_.touch(gone);
  });
}

void ProjectService::assignCanvasToShare(const CanvasPtr& canvas, const QString& shareId) {
  materializeLinksOnCanvasTree(*canvas);
  // Both maps are built once, so the walk below needs no scan of the stores at each canvas.
  QHash<QString, std::vector<GoalPtr>> goalsByCanvas;
  goals_.forEach([&](const GoalPtr& g) { goalsByCanvas[g->canvasId].push_back(g); });
  QHash<QString, std::vector<CanvasPtr>> canvasesByGoal;
  canvases_.forEach([&](const CanvasPtr& c) {
    if (c->parentGoalId) canvasesByGoal[*c->parentGoalId].push_back(c);
  });

  TouchList changed;
  const std::function<void(const CanvasPtr&)> step = [&](const CanvasPtr& c) {
    // A canvas already in the share ends the walk there. As the id is set before going down, a
    // loop of canvases ends too.
    if (c->shareId == shareId) return;
    c->shareId = shareId;
    changed.push_back(c);
    for (const auto& goal : goalsByCanvas.value(c->id)) {
      if (goal->shareId == shareId) continue;
      goal->shareId = shareId;
      changed.push_back(goal);
      for (const auto& below : canvasesByGoal.value(goal->id)) step(below);
    }
  };
  step(canvas);
  if (!changed.empty()) tracker_.touch(changed);
  adoptGoalTasksIntoShares();
}

void ProjectService::purgeShare(const QString& shareId) {
  // Runs while the share's records are still in the stores; the loops below remove them for good.
  materializeLinksForShare(shareId);
  bool removed = false;
  for (const auto& c : canvases_.allRecords()) {
    if (c->shareId == shareId && canvases_.hardRemove(*c)) removed = true;
  }
  for (const auto& g : goals_.allRecords()) {
    if (g->shareId == shareId && goals_.hardRemove(*g)) removed = true;
  }
  taskService_.purgeShare(shareId, [&](const TaskPtr&) { removed = true; });
  if (removed) tracker_.touch();
}

}  // namespace lumenfold
