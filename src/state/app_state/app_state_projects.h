#pragma once

#include <QSet>

#include "state/app_state/app_state_context.h"
#include "util/json.h"

namespace lumenfold {

// Projects, goals and canvases.
class AppStateProjects : public virtual AppStateContext {
 public:
  GoalPtr createGoal(const QString& canvasId, double x, double y);
  void moveGoal(const GoalPtr& goal, double x, double y);
  GoalPtr insertGoalBetween(const GoalPtr& prerequisite, const GoalPtr& dependent, double x,
                            double y);
  void renameGoal(const GoalPtr& goal, const QString& name);
  void setGoalDescription(const GoalPtr& goal, const QString& text);
  void setGoalDueDate(const GoalPtr& goal, std::optional<DateTime> day);
  void setGoalStatus(const GoalPtr& goal, GoalStatus status);
  void toggleGoalAccomplished(const GoalPtr& goal);
  void toggleGoalAssignee(const GoalPtr& goal, const QString& userId);
  // Toggles the member on the goals whose state differs from `assigned`:
  // one step "Assign goal" for one goal, else "Assign n goals" or
  // "Unassign n goals".
  void setGoalsAssignee(const std::vector<GoalPtr>& goals, const QString& userId, bool assigned);
  void toggleGoalLabel(const GoalPtr& goal, const QString& labelId);
  void setGoalMode(const GoalPtr& goal, const std::optional<QString>& modeId);
  void deleteGoal(const GoalPtr& goal);
  void unlinkGoal(const GoalPtr& goal);
  GoalPtr createGoalLink(const GoalPtr& goal, const QString& canvasId);
  void moveGoalToCanvas(const GoalPtr& goal, const QString& canvasId);
  bool addGoalDependency(const GoalPtr& prerequisite, const GoalPtr& dependent);
  void removeGoalDependency(const GoalPtr& goal, const QString& prerequisiteId);
  TaskPtr createTaskForGoal(const GoalPtr& goal);
  void setTaskGoal(const TaskPtr& task, const GoalPtr& goal);
  void clearTaskGoal(const TaskPtr& task);

  TagPtr makeGoalPath(const GoalPtr& goal, qint64 color);
  void setGoalPathColor(const GoalPtr& goal, qint64 color);
  void removeGoalPath(const GoalPtr& goal);
  QSet<qint64> usedPathColors(const TagPtr& except = nullptr);
  TagPtr goalPathTag(const Goal& goal);

  CanvasPtr createCanvas(const QString& name, bool isTemplate = false,
                         const std::optional<QString>& parentGoalId = std::nullopt);
  void renameCanvas(const CanvasPtr& canvas, const QString& name);
  void setCanvasColor(const CanvasPtr& canvas, std::optional<qint64> color);
  void setCanvasDelegated(const CanvasPtr& canvas, std::optional<bool> delegated);
  void deleteCanvas(const CanvasPtr& canvas);
  void deleteTemplateTree(const CanvasPtr& templateCanvas);
  CanvasPtr createProjectFromTemplate(const CanvasPtr& templateCanvas, const QString& name);
  CanvasPtr saveProjectAsTemplate(const CanvasPtr& canvas);
  // Throws FormatError for a document it cannot import.
  CanvasPtr instantiateProjectTree(const Json& document, bool asTemplate,
                                   const std::optional<QSet<QString>>& includeTagIds = {});
  // Throws FormatError with the message to show.
  Json parseProjectTree(const QString& text);
  QString exportProjectTree(const CanvasPtr& canvas);
  // Kept in the settings table, not in a record: no undo entry.
  void setProjectActive(const QString& projectId, bool active);
  bool isProjectActive(const QString& projectId);
  bool isProjectDelegated(const QString& canvasId);
  CanvasPtr rootProjectOf(const QString& canvasId);
  std::vector<CanvasPtr> templateRoots();
  CanvasPtr canvasById(const QString& id);
  std::vector<CanvasPtr> canvasesForGoal(const QString& goalId);
  TaskList tasksOnCanvas(const Canvas& canvas);

  GoalPtr goalById(const QString& id);
  GoalPtr resolveGoalLink(const GoalPtr& goal);
  TaskList tasksForGoal(const Goal& goal);
  QSet<QString> goalBranch(const QString& goalId);
  bool canAssignTaskToGoal(const TaskPtr& task, const GoalPtr& goal);
  // Memoised until the next change notification.
  bool goalAccomplished(const GoalPtr& goal);
  bool isGoalActive(const GoalPtr& goal);
  std::vector<GoalPtr> activeGoals();
  // The goals of the chapter holding the day, else the active goals.
  std::vector<GoalPtr> effectiveActiveGoals(DateTime day);

  // Sharing steps: no undo entry.
  void assignCanvasToShare(const CanvasPtr& canvas, const QString& shareId);
  void adoptGoalTasksIntoShares();
  void scrubGoalAssignments(const QString& shareId, const QString& userId);
  // Drops a share's canvases, goals, tasks, events and chapters from here.
  void purgeShareRecords(const QString& shareId);

 protected:
  void dropProjectCaches();

 private:
  QHash<QString, bool> goalActiveCache_;
  QHash<QString, bool> goalAccomplishedCache_;
  std::optional<std::vector<std::shared_ptr<Goal>>> activeGoalsCache_;
  std::optional<QHash<QString, std::vector<std::shared_ptr<Goal>>>> effectiveActiveGoalsCache_;
  std::optional<QHash<QString, std::shared_ptr<Tag>>> pathTagByGoalCache_;
};

}  // namespace lumenfold
