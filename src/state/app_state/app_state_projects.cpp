#include "models/canvas.h"
#include "models/chapter.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/services/chapter_service.h"
#include "state/services/event_service.h"
#include "state/services/project/project_service.h"
#include "util/dates.h"

namespace lumenfold {

namespace {

QString label(const char* text) { return QString::fromUtf8(text); }

}  // namespace

AppState::GoalPtr AppState::createGoal(const QString& canvasId, double x, double y) {
  return core_.undo.transact(label("Create goal"),
                             [&] { return projects().createGoal(canvasId, x, y); });
}

void AppState::moveGoal(const GoalPtr& heldGoal, double x, double y) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Move goal"), [&] { projects().moveGoal(goal, x, y); });
}

AppState::GoalPtr AppState::insertGoalBetween(const GoalPtr& heldPrerequisite,
                                              const GoalPtr& heldDependent, double x, double y) {
  const auto prerequisite = liveRecord(heldPrerequisite);
  const auto dependent = liveRecord(heldDependent);
  if (!prerequisite || !dependent) return nullptr;
  return core_.undo.transact(label("Insert goal"), [&] {
    return projects().insertGoalBetween(prerequisite, dependent, x, y);
  });
}

void AppState::renameGoal(const GoalPtr& heldGoal, const QString& name) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Rename goal"), [&] { projects().renameGoal(goal, name); });
}

void AppState::setGoalDescription(const GoalPtr& heldGoal, const QString& text) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Edit description"),
                      [&] { projects().setGoalDescription(goal, text); });
}

void AppState::setGoalDueDate(const GoalPtr& heldGoal, std::optional<DateTime> day) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Change goal date"), [&] { projects().setGoalDueDate(goal, day); });
}

void AppState::setGoalStatus(const GoalPtr& heldGoal, GoalStatus status) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Change goal status"), [&] { projects().setGoalStatus(goal, status); });
}

void AppState::toggleGoalAccomplished(const GoalPtr& heldGoal) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Toggle goal"), [&] { projects().toggleGoalAccomplished(goal); });
}

void AppState::toggleGoalAssignee(const GoalPtr& heldGoal, const QString& userId) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Assign goal"), [&] { projects().toggleGoalAssignee(goal, userId); });
}

void AppState::toggleGoalLabel(const GoalPtr& heldGoal, const QString& labelId) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Edit goal tags"), [&] { projects().toggleGoalLabel(goal, labelId); });
}

void AppState::setGoalMode(const GoalPtr& heldGoal, const std::optional<QString>& modeId) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Edit goal tags"), [&] { projects().setGoalMode(goal, modeId); });
}

void AppState::deleteGoal(const GoalPtr& heldGoal) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Delete goal"), [&] { projects().deleteGoal(goal); });
}

void AppState::unlinkGoal(const GoalPtr& heldGoal) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Unlink goal"), [&] { projects().unlinkGoal(goal); });
}

AppState::GoalPtr AppState::createGoalLink(const GoalPtr& heldGoal, const QString& canvasId) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return nullptr;
  return core_.undo.transact(label("Link goal"),
                             [&] { return projects().createGoalLink(goal, canvasId); });
}

void AppState::moveGoalToCanvas(const GoalPtr& heldGoal, const QString& canvasId) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Move goal"), [&] { projects().moveGoalToCanvas(goal, canvasId); });
}

bool AppState::addGoalDependency(const GoalPtr& heldPrerequisite, const GoalPtr& heldDependent) {
  const auto prerequisite = liveRecord(heldPrerequisite);
  const auto dependent = liveRecord(heldDependent);
  if (!prerequisite || !dependent) return false;
  return core_.undo.transact(label("Link goals"),
                             [&] { return projects().addGoalDependency(prerequisite, dependent); });
}

void AppState::removeGoalDependency(const GoalPtr& heldGoal, const QString& prerequisiteId) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Unlink goals"),
                      [&] { projects().removeGoalDependency(goal, prerequisiteId); });
}

AppState::TaskPtr AppState::createTaskForGoal(const GoalPtr& heldGoal) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return nullptr;
  return core_.undo.transact(label("Add task"), [&] { return projects().createTaskForGoal(goal); });
}

void AppState::setTaskGoal(const TaskPtr& heldTask, const GoalPtr& heldGoal) {
  const auto task = liveRecord(heldTask);
  const auto goal = liveRecord(heldGoal);
  if (!task || !goal) return;
  core_.undo.transact(label("Assign to goal"), [&] { projects().setTaskGoal(task, goal); });
}

void AppState::clearTaskGoal(const TaskPtr& heldTask) {
  const auto task = liveRecord(heldTask);
  if (!task) return;
  core_.undo.transact(label("Remove from goal"), [&] { projects().clearTaskGoal(task); });
}

AppState::TagPtr AppState::makeGoalPath(const GoalPtr& heldGoal, qint64 color) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return nullptr;
  return core_.undo.transact(label("Edit path"),
                             [&] { return projects().makeGoalPath(goal, color); });
}

void AppState::setGoalPathColor(const GoalPtr& heldGoal, qint64 color) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Edit path"), [&] { projects().setGoalPathColor(goal, color); });
}

void AppState::removeGoalPath(const GoalPtr& heldGoal) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Edit path"), [&] { projects().removeGoalPath(goal); });
}

QSet<qint64> AppState::usedPathColors(const TagPtr& except) {
  return projects().usedPathColors(except);
}

AppState::TagPtr AppState::goalPathTag(const Goal& goal) {
  if (!pathTagByGoalCache_) {
    QHash<QString, TagPtr> byGoal;
    for (const TagPtr& tag : core_.tags.ofKind(TagKind::Path)) {
      if (tag->originGoalId) byGoal.insert(*tag->originGoalId, tag);
    }
    pathTagByGoalCache_ = std::move(byGoal);
  }
  return pathTagByGoalCache_->value(goal.id);
}

AppState::CanvasPtr AppState::createCanvas(const QString& name, bool isTemplate,
                                           const std::optional<QString>& parentGoalId) {
  // By the argument alone: a sub-canvas made a template because its parent
  // goal lies on one is still a project to the user.
  return core_.undo.transact(label(isTemplate ? "Create template" : "Create project"), [&] {
    return projects().createCanvas(name, isTemplate, parentGoalId);
  });
}

void AppState::renameCanvas(const CanvasPtr& heldCanvas, const QString& name) {
  const auto canvas = liveRecord(heldCanvas);
  if (!canvas) return;
  core_.undo.transact(label("Rename project"), [&] { projects().renameCanvas(canvas, name); });
}

void AppState::setCanvasColor(const CanvasPtr& heldCanvas, std::optional<qint64> color) {
  const auto canvas = liveRecord(heldCanvas);
  if (!canvas) return;
  core_.undo.transact(label("Project color"), [&] { projects().setCanvasColor(canvas, color); });
}

void AppState::setCanvasDelegated(const CanvasPtr& heldCanvas, std::optional<bool> delegated) {
  const auto canvas = liveRecord(heldCanvas);
  if (!canvas) return;
  core_.undo.transact(label("Change delegation"),
                      [&] { projects().setDelegatedOverride(canvas, delegated); });
}

void AppState::deleteCanvas(const CanvasPtr& heldCanvas) {
  const auto canvas = liveRecord(heldCanvas);
  if (!canvas) return;
  core_.undo.transact(label("Delete project"), [&] { projects().deleteCanvas(canvas); });
}

void AppState::deleteTemplateTree(const CanvasPtr& heldTemplateCanvas) {
  const auto templateCanvas = liveRecord(heldTemplateCanvas);
  if (!templateCanvas) return;
  core_.undo.transact(label("Delete template"),
                      [&] { projects().deleteTemplateTree(templateCanvas); });
}

AppState::CanvasPtr AppState::createProjectFromTemplate(const CanvasPtr& heldTemplateCanvas,
                                                        const QString& name) {
  const auto templateCanvas = liveRecord(heldTemplateCanvas);
  if (!templateCanvas) return nullptr;
  return core_.undo.transact(label("Create project from template"),
                             [&] { return projects().createFromTemplate(templateCanvas, name); });
}

AppState::CanvasPtr AppState::saveProjectAsTemplate(const CanvasPtr& heldCanvas) {
  const auto canvas = liveRecord(heldCanvas);
  if (!canvas) return nullptr;
  return core_.undo.transact(label("Save as template"),
                             [&] { return projects().saveAsTemplate(canvas); });
}

AppState::CanvasPtr AppState::instantiateProjectTree(
    const Json& document, bool asTemplate, const std::optional<QSet<QString>>& includeTagIds) {
  return core_.undo.transact(label(asTemplate ? "Import template" : "Import project"), [&] {
    return projects().instantiateProjectTree(document, asTemplate, includeTagIds);
  });
}

Json AppState::parseProjectTree(const QString& text) {
  return ProjectService::parseProjectTree(text);
}

QString AppState::exportProjectTree(const CanvasPtr& canvas) {
  return projects().exportProjectTree(canvas);
}

void AppState::setProjectActive(const QString& projectId, bool active) {
  projects().setProjectActive(projectId, active);
}

bool AppState::isProjectActive(const QString& projectId) {
  return projects().isProjectActive(projectId);
}

bool AppState::isProjectDelegated(const QString& canvasId) {
  return projects().isProjectDelegated(canvasId);
}

AppState::CanvasPtr AppState::rootProjectOf(const QString& canvasId) {
  return projects().rootProjectOf(canvasId);
}

std::vector<AppState::CanvasPtr> AppState::templateRoots() { return projects().templateRoots(); }

AppState::CanvasPtr AppState::canvasById(const QString& id) { return projects().canvasById(id); }

std::vector<AppState::CanvasPtr> AppState::canvasesForGoal(const QString& goalId) {
  return projects().canvasesForGoal(goalId);
}

AppState::TaskList AppState::tasksOnCanvas(const Canvas& canvas) {
  return projects().tasksOnCanvas(canvas);
}

AppState::GoalPtr AppState::goalById(const QString& id) { return projects().goalById(id); }

AppState::GoalPtr AppState::resolveGoalLink(const GoalPtr& goal) {
  return projects().resolveLink(goal);
}

AppState::TaskList AppState::tasksForGoal(const Goal& goal) {
  return projects().tasksForGoal(goal);
}

QSet<QString> AppState::goalBranch(const QString& goalId) { return projects().goalBranch(goalId); }

bool AppState::canAssignTaskToGoal(const TaskPtr& task, const GoalPtr& goal) {
  return projects().canAssignTaskToGoal(task, goal);
}

bool AppState::goalAccomplished(const GoalPtr& goal) {
  return memoised(goalAccomplishedCache_, goal->id,
                  [&] { return projects().goalAccomplished(goal); });
}

bool AppState::isGoalActive(const GoalPtr& goal) {
  return memoised(goalActiveCache_, goal->id, [&] { return projects().isGoalActive(goal); });
}

std::vector<AppState::GoalPtr> AppState::activeGoals() {
  if (!activeGoalsCache_) activeGoalsCache_ = projects().activeGoals();
  return *activeGoalsCache_;
}

std::vector<AppState::GoalPtr> AppState::effectiveActiveGoals(DateTime day) {
  if (!effectiveActiveGoalsCache_) effectiveActiveGoalsCache_.emplace();
  const QString key = dayKey(day.toLocal());
  auto cached = effectiveActiveGoalsCache_->find(key);
  if (cached == effectiveActiveGoalsCache_->end()) {
    std::vector<GoalPtr> goals;
    if (const ChapterPtr chapter = chapterContaining(day); chapter && !chapter->goalIds.isEmpty()) {
      goals = projects().chapterScopedGoals(chapter->goalIds);
    }
    if (goals.empty()) goals = activeGoals();
    cached = effectiveActiveGoalsCache_->insert(key, std::move(goals));
  }
  return *cached;
}

void AppState::assignCanvasToShare(const CanvasPtr& heldCanvas, const QString& shareId) {
  const auto canvas = liveRecord(heldCanvas);
  if (!canvas) return;
  projects().assignCanvasToShare(canvas, shareId);
}

void AppState::adoptGoalTasksIntoShares() { projects().adoptGoalTasksIntoShares(); }

void AppState::scrubGoalAssignments(const QString& shareId, const QString& userId) {
  projects().scrubGoalAssignees(shareId, userId);
}

void AppState::purgeShareRecords(const QString& shareId) {
  projects().purgeShare(shareId);
  eventService().purgeShare(shareId);
  chapterService().purgeShare(shareId);
}

}  // namespace lumenfold
