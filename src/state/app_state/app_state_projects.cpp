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
  return undo_.transact(label("Create goal"),
                        [&] { return projects().createGoal(canvasId, x, y); });
}

void AppState::moveGoal(const GoalPtr& goal, double x, double y) {
  undo_.transact(label("Move goal"), [&] { projects().moveGoal(goal, x, y); });
}

AppState::GoalPtr AppState::insertGoalBetween(const GoalPtr& prerequisite, const GoalPtr& dependent,
                                              double x, double y) {
  return undo_.transact(label("Insert goal"), [&] {
    return projects().insertGoalBetween(prerequisite, dependent, x, y);
  });
}

void AppState::renameGoal(const GoalPtr& goal, const QString& name) {
  undo_.transact(label("Rename goal"), [&] { projects().renameGoal(goal, name); });
}

void AppState::setGoalDescription(const GoalPtr& goal, const QString& text) {
  undo_.transact(label("Edit description"), [&] { projects().setGoalDescription(goal, text); });
}

void AppState::setGoalDueDate(const GoalPtr& goal, std::optional<DateTime> day) {
  undo_.transact(label("Change goal date"), [&] { projects().setGoalDueDate(goal, day); });
}

void AppState::setGoalStatus(const GoalPtr& goal, GoalStatus status) {
  undo_.transact(label("Change goal status"), [&] { projects().setGoalStatus(goal, status); });
}

void AppState::toggleGoalAccomplished(const GoalPtr& goal) {
  undo_.transact(label("Toggle goal"), [&] { projects().toggleGoalAccomplished(goal); });
}

void AppState::toggleGoalAssignee(const GoalPtr& goal, const QString& userId) {
  undo_.transact(label("Assign goal"), [&] { projects().toggleGoalAssignee(goal, userId); });
}

void AppState::toggleGoalLabel(const GoalPtr& goal, const QString& labelId) {
  undo_.transact(label("Edit goal tags"), [&] { projects().toggleGoalLabel(goal, labelId); });
}

void AppState::setGoalMode(const GoalPtr& goal, const std::optional<QString>& modeId) {
  undo_.transact(label("Edit goal tags"), [&] { projects().setGoalMode(goal, modeId); });
}

void AppState::deleteGoal(const GoalPtr& goal) {
  undo_.transact(label("Delete goal"), [&] { projects().deleteGoal(goal); });
}

void AppState::unlinkGoal(const GoalPtr& goal) {
  undo_.transact(label("Unlink goal"), [&] { projects().unlinkGoal(goal); });
}

AppState::GoalPtr AppState::createGoalLink(const GoalPtr& goal, const QString& canvasId) {
  return undo_.transact(label("Link goal"),
                        [&] { return projects().createGoalLink(goal, canvasId); });
}

void AppState::moveGoalToCanvas(const GoalPtr& goal, const QString& canvasId) {
  undo_.transact(label("Move goal"), [&] { projects().moveGoalToCanvas(goal, canvasId); });
}

bool AppState::addGoalDependency(const GoalPtr& prerequisite, const GoalPtr& dependent) {
  return undo_.transact(label("Link goals"),
                        [&] { return projects().addGoalDependency(prerequisite, dependent); });
}

void AppState::removeGoalDependency(const GoalPtr& goal, const QString& prerequisiteId) {
  undo_.transact(label("Unlink goals"),
                 [&] { projects().removeGoalDependency(goal, prerequisiteId); });
}

AppState::TaskPtr AppState::createTaskForGoal(const GoalPtr& goal) {
  return undo_.transact(label("Add task"), [&] { return projects().createTaskForGoal(goal); });
}

void AppState::setTaskGoal(const TaskPtr& task, const GoalPtr& goal) {
  undo_.transact(label("Assign to goal"), [&] { projects().setTaskGoal(task, goal); });
}

void AppState::clearTaskGoal(const TaskPtr& task) {
  undo_.transact(label("Remove from goal"), [&] { projects().clearTaskGoal(task); });
}

AppState::TagPtr AppState::makeGoalPath(const GoalPtr& goal, qint64 color) {
  return undo_.transact(label("Edit path"), [&] { return projects().makeGoalPath(goal, color); });
}

void AppState::setGoalPathColor(const GoalPtr& goal, qint64 color) {
  undo_.transact(label("Edit path"), [&] { projects().setGoalPathColor(goal, color); });
}

void AppState::removeGoalPath(const GoalPtr& goal) {
  undo_.transact(label("Edit path"), [&] { projects().removeGoalPath(goal); });
}

QSet<qint64> AppState::usedPathColors(const TagPtr& except) {
  return projects().usedPathColors(except);
}

AppState::TagPtr AppState::goalPathTag(const Goal& goal) {
  if (!pathTagByGoalCache_) {
    QHash<QString, TagPtr> byGoal;
    for (const TagPtr& tag : tags_.ofKind(TagKind::Path)) {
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
  return undo_.transact(label(isTemplate ? "Create template" : "Create project"),
                        [&] { return projects().createCanvas(name, isTemplate, parentGoalId); });
}

void AppState::renameCanvas(const CanvasPtr& canvas, const QString& name) {
  undo_.transact(label("Rename project"), [&] { projects().renameCanvas(canvas, name); });
}

void AppState::setCanvasColor(const CanvasPtr& canvas, std::optional<qint64> color) {
  undo_.transact(label("Project color"), [&] { projects().setCanvasColor(canvas, color); });
}

void AppState::setCanvasDelegated(const CanvasPtr& canvas, std::optional<bool> delegated) {
  undo_.transact(label("Change delegation"),
                 [&] { projects().setDelegatedOverride(canvas, delegated); });
}

void AppState::deleteCanvas(const CanvasPtr& canvas) {
  undo_.transact(label("Delete project"), [&] { projects().deleteCanvas(canvas); });
}

void AppState::deleteTemplateTree(const CanvasPtr& templateCanvas) {
  undo_.transact(label("Delete template"), [&] { projects().deleteTemplateTree(templateCanvas); });
}

AppState::CanvasPtr AppState::createProjectFromTemplate(const CanvasPtr& templateCanvas,
                                                        const QString& name) {
  return undo_.transact(label("Create project from template"),
                        [&] { return projects().createFromTemplate(templateCanvas, name); });
}

AppState::CanvasPtr AppState::saveProjectAsTemplate(const CanvasPtr& canvas) {
  return undo_.transact(label("Save as template"),
                        [&] { return projects().saveAsTemplate(canvas); });
}

AppState::CanvasPtr AppState::instantiateProjectTree(
    const Json& document, bool asTemplate, const std::optional<QSet<QString>>& includeTagIds) {
  return undo_.transact(label(asTemplate ? "Import template" : "Import project"), [&] {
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

void AppState::assignCanvasToShare(const CanvasPtr& canvas, const QString& shareId) {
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
