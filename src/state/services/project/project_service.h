#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/goal.h"
#include "models/model_object.h"
#include "state/stores/record_store.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

class MutationTracker;
class GoalStore;
class CanvasStore;
class TaskStore;
class TagStore;
class TagInheritanceService;
class TaskService;
class SettingsAccess;
class Canvas;
class Task;
class Tag;
class ProjectTreeCodec;

// The rules for projects: canvases, goals placed on them, goal links,
// paths, the dependency graph between goals and the tasks filed under
// goals. Every change goes to the tracker; the caller opens the undo
// transaction.
class ProjectService {
 public:
  using GoalPtr = std::shared_ptr<Goal>;
  using CanvasPtr = std::shared_ptr<Canvas>;
  using TaskPtr = std::shared_ptr<Task>;
  using TagPtr = std::shared_ptr<Tag>;
  using ShareCheck = std::function<bool(const std::optional<QString>&)>;

  // `settings` may be null: reads then answer none and writes are dropped.
  ProjectService(MutationTracker& tracker, GoalStore& goals, CanvasStore& canvases,
                 TaskStore& tasks, TagInheritanceService& tagInheritance, TagStore& tags,
                 TaskService& taskService, std::function<QString()> currentUid,
                 ShareCheck canEditShare, SettingsAccess* settings = nullptr);
  ~ProjectService();

  // Canvases.
  CanvasPtr createCanvas(const QString& name, bool isTemplate = false,
                         const std::optional<QString>& parentGoalId = std::nullopt);
  void renameCanvas(const CanvasPtr& canvas, const QString& name);
  void deleteCanvas(const CanvasPtr& canvas);
  CanvasPtr canvasById(const QString& id) const;
  std::vector<CanvasPtr> canvasesForGoal(const QString& goalId) const;
  bool isTemplateCanvas(const std::optional<QString>& canvasId) const;

  // Goals.
  GoalPtr createGoal(const QString& canvasId, double x, double y);
  GoalPtr goalById(const QString& id) const;
  void renameGoal(const GoalPtr& goal, const QString& name);
  void moveGoalToCanvas(const GoalPtr& goal, const QString& canvasId);
  void setGoalStatus(const GoalPtr& goal, GoalStatus status);
  void setGoalDueDate(const GoalPtr& goal, std::optional<DateTime> date);
  void setGoalMode(const GoalPtr& goal, const std::optional<QString>& modeId);
  void toggleGoalLabel(const GoalPtr& goal, const QString& labelId);
  void toggleGoalAccomplished(const GoalPtr& goal);
  void setGoalDescription(const GoalPtr& goal, const QString& text);
  // The live target of a link, else the goal itself.
  GoalPtr resolveLink(const GoalPtr& goal) const;
  // The goal an edit changes: a link's live target, none when it is gone.
  GoalPtr resolveForEdit(const GoalPtr& goal) const;
  bool goalAccomplished(const GoalPtr& goal) const;

  // Tasks of goals.
  std::vector<TaskPtr> tasksForGoal(const Goal& goal) const;
  std::vector<TaskPtr> tasksOnCanvas(const Canvas& canvas) const;
  TaskPtr createTaskForGoal(const GoalPtr& goal);
  bool canAssignTaskToGoal(const TaskPtr& task, const GoalPtr& goal) const;
  void setTaskGoal(const TaskPtr& task, const GoalPtr& goal);
  void clearTaskGoal(const TaskPtr& task);

  // Dependency graph.
  QSet<QString> goalBranch(const QString& goalId) const;
  bool addGoalDependency(const GoalPtr& prerequisite, const GoalPtr& dependent);
  void removeGoalDependency(const GoalPtr& goal, const QString& prerequisiteId);
  GoalPtr insertGoalBetween(const GoalPtr& prerequisite, const GoalPtr& dependent, double x,
                            double y);

  // Links.
  GoalPtr createGoalLink(const GoalPtr& goal, const QString& canvasId);
  void unlinkGoal(const GoalPtr& goal);
  void moveGoal(const GoalPtr& goal, double x, double y);
  void deleteGoal(const GoalPtr& goal);
  void reconcileGoalLinks();
  void materializeLinksForShare(const QString& shareId);
  void adoptGoalTasksIntoShares();

  // Paths.
  TagPtr goalPathTag(const Goal& goal) const;
  bool isGoalPath(const Goal& goal) const { return goalPathTag(goal) != nullptr; }
  TagPtr makeGoalPath(const GoalPtr& goal, qint64 color);
  void setGoalPathColor(const GoalPtr& goal, qint64 color);
  void removeGoalPath(const GoalPtr& goal);
  QSet<qint64> usedPathColors(const TagPtr& except = nullptr) const;
  void pruneOrphanPathTags();

  // Activity: switched-off projects and goals active now.
  const OrderedIdSet& inactiveProjectIds() const { return inactiveProjectIds_; }
  QCoro::Task<> loadProjectStates();
  void setProjectActive(const QString& projectId, bool active);
  bool isProjectActive(const QString& projectId) const;
  void clearProjectStates();
  bool projectActiveForCanvas(const QString& canvasId) const;
  bool isGoalActive(const GoalPtr& goal) const;
  std::vector<GoalPtr> activeGoals() const;
  std::vector<GoalPtr> chapterScopedGoals(const QStringList& goalIds) const;

  // Delegation and project colour.
  CanvasPtr rootProjectOf(const QString& canvasId) const;
  // The canvas, then the canvas of the goal that holds it, and so on up to
  // its project; each canvas once.
  std::vector<CanvasPtr> canvasChain(const QString& canvasId) const;
  QSet<QString> delegatedRootIds() const;
  // Computes the delegated roots when none are given.
  bool isProjectDelegated(const QString& canvasId,
                          const QSet<QString>* delegatedRoots = nullptr) const;
  bool goalDelegationVisible(const GoalPtr& goal, const QSet<QString>& delegatedRoots) const;
  void setDelegatedOverride(const CanvasPtr& canvas, std::optional<bool> value);
  void toggleGoalAssignee(const GoalPtr& goal, const QString& userId);
  void scrubGoalAssignees(const QString& shareId, const QString& userId);
  void setCanvasColor(const CanvasPtr& canvas, std::optional<qint64> color);

  // Project trees, templates and shared canvas trees.
  std::vector<CanvasPtr> templateRoots() const;
  CanvasPtr createFromTemplate(const CanvasPtr& templateCanvas, const QString& name);
  CanvasPtr saveAsTemplate(const CanvasPtr& canvas);
  QString exportProjectTree(const CanvasPtr& canvas);
  // Checks a project file's text; throws FormatError with the message to show.
  static Json parseProjectTree(const QString& text);
  // Throws FormatError for a document it cannot import.
  CanvasPtr instantiateProjectTree(const Json& document, bool asTemplate,
                                   const std::optional<QSet<QString>>& includeTagIds = {});
  void deleteTemplateTree(const CanvasPtr& canvas);
  void assignCanvasToShare(const CanvasPtr& canvas, const QString& shareId);
  void purgeShare(const QString& shareId);
  // Made on first use.
  ProjectTreeCodec& treeCodec();

 private:
  using LinkPredicate = std::function<bool(const Goal& link, const GoalPtr& target)>;

  bool canEdit(const std::optional<QString>& shareId) const { return canEditShare_(shareId); }
  // Runs `work` inside a tracker batch unless one is already open; the
  // batch is ended also when `work` throws.
  void inTrackerBatch(const std::function<void()>& work);
  // The goal an edit through `goal` changes, when the user may edit it.
  GoalPtr editableTarget(const GoalPtr& goal) const;
  // Adds a goal made here (links, inserted goals) to the store.
  GoalPtr addNewGoal(Goal::Args args, const std::optional<QString>& shareId);
  // Applies each path in `pathIds` to `goal` inside one cascade.
  void applyPaths(const GoalPtr& goal, const QStringList& pathIds);
  void materializeLinksOnCanvasTree(const Canvas& canvas);
  void materializeLinksWhere(const LinkPredicate& predicate);
  static void copyLinkContent(const Goal& target, Goal& link);
  bool pathColorCounts(const Tag& tag) const;

  MutationTracker& tracker_;
  GoalStore& goals_;
  CanvasStore& canvases_;
  TaskStore& tasks_;
  TagInheritanceService& tagInheritance_;
  TagStore& tags_;
  TaskService& taskService_;
  std::function<QString()> currentUid_;
  ShareCheck canEditShare_;
  SettingsAccess* settings_;
  OrderedIdSet inactiveProjectIds_;
  std::unique_ptr<ProjectTreeCodec> treeCodec_;
  // Cleared on destruction; a read of the settings that returns after that
  // stops.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
