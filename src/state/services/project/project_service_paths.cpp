/*
 * Edits a goal's accomplished state and description, and manages paths, which are tags of kind
 * Path tied to a goal by originGoalId. Edits go through editableTarget, so a change made on a link
 * lands on its target. Path colours are kept distinct by checking usedPathColors before a tag is
 * created or recoloured.
 */
#include "models/goal.h"
#include "models/tag.h"
#include "state/base/mutation_tracker.h"
#include "state/services/project/project_service.h"
#include "state/services/tag_inheritance_service.h"
#include "state/stores/goal_store.h"
#include "state/stores/tag_store.h"

namespace lumenfold {

void ProjectService::toggleGoalAccomplished(const GoalPtr& goal) {
  const GoalPtr target = editableTarget(goal);
  if (!target) return;
  target->accomplished = !target->accomplished;
  tracker_.touch({target});
}

void ProjectService::setGoalDescription(const GoalPtr& goal, const QString& text) {
  const GoalPtr target = editableTarget(goal);
  const QString trimmed = text.trimmed();
  if (!target || target->description == trimmed) return;
  target->description = trimmed;
  tracker_.touch({target});
}

ProjectService::TagPtr ProjectService::goalPathTag(const Goal& goal) const {
  for (const auto& tag : tags_.live()) {
    if (tag->kind == TagKind::Path && tag->originGoalId == goal.id) return tag;
  }
  return nullptr;
}

// Paths of goals inside template trees never block a colour.
bool ProjectService::pathColorCounts(const Tag& tag) const {
  // A tag with no origin goal, or whose goal is not found, still holds its colour.
  if (!tag.originGoalId) return true;
  const GoalPtr origin = goals_.byId(*tag.originGoalId);
  return !origin || !isTemplateCanvas(origin->canvasId);
}

QSet<qint64> ProjectService::usedPathColors(const TagPtr& except) const {
  QSet<qint64> used;
  for (const auto& tag : tags_.live()) {
    if (tag->kind != TagKind::Path || !tag->colorValue) continue;
    if (except && tag->id == except->id) continue;
    if (pathColorCounts(*tag)) used.insert(*tag->colorValue);
  }
  return used;
}

ProjectService::TagPtr ProjectService::makeGoalPath(const GoalPtr& goal, qint64 color) {
  // Refuses links, goals that already have a path and colours in use, all before the tag is
  // created, so a refusal leaves nothing behind.
  if (goal->linkTargetId || !canEdit(goal->shareId) || isGoalPath(*goal) ||
      usedPathColors().contains(color)) {
    return nullptr;
  }
  TagPtr tag = tags_.create(TagKind::Path, goal->name, currentUid_(), color, goal->id);
  tagInheritance_.applyPath(goal, tag->id);
  return tag;
}

void ProjectService::setGoalPathColor(const GoalPtr& goal, qint64 color) {
  const TagPtr tag = goalPathTag(*goal);
  // Leaves out the goal's own tag: with paths coloured 1 and 2, the first may take 1 or 3 but not
  // 2.
  if (!tag || usedPathColors(tag).contains(color)) return;
  tags_.setColor(tag, color);
}

void ProjectService::removeGoalPath(const GoalPtr& goal) {
  if (const TagPtr tag = goalPathTag(*goal)) tagInheritance_.deleteTag(tag);
}

void ProjectService::pruneOrphanPathTags() {
  for (const auto& tag : tags_.ofKind(TagKind::Path)) {
    // Only tags without an origin goal id are orphans here; one that still names a goal stays,
    // even if that goal is gone.
    if (tag->originGoalId || !tags_.softDelete(*tag)) continue;
    TouchList changed{tag};
    tagInheritance_.scrubDeletedTag(tag->id, changed);
    tracker_.touch(changed);
  }
}

}  // namespace lumenfold
