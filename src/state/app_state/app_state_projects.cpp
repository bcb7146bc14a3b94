/*
 * Puts the user's edits to goals, canvases and paths on the undo history and answers questions
 * about them, leaving the actual work to the project service. An edit first passes the records it
 * was handed through liveRecord(), gives up if one comes back null, and then runs the service call
 * inside a named transaction. Queries go to the service without a transaction, and the costlier
 * ones keep their answers in caches that are dropped together. The sharing steps and the active
 * flag of a project bypass the undo history.
 */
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

// Takes a plain pointer so that the text can be picked at run time, as createCanvas() does from
// isTemplate; QStringLiteral accepts only a literal.
QString label(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// Nothing is held by the caller yet, so there is no liveRecord() check; transact() hands back what
// the lambda returns, here the new goal.
AppStateContext::GoalPtr AppStateProjects::createGoal(const QString& canvasId, double x, double y) {
  return core_.undo.transact(label("Create goal"),
                             [&] { return projects().createGoal(canvasId, x, y); });
}

// The pattern for the edits below: the service gets the record liveRecord() returned, not the
// pointer the caller held, and a null result returns before transact(), so no undo step is opened.
void AppStateProjects::moveGoal(const GoalPtr& heldGoal, double x, double y) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Move goal"), [&] { projects().moveGoal(goal, x, y); });
}

AppStateContext::GoalPtr AppStateProjects::insertGoalBetween(const GoalPtr& heldPrerequisite,
                                                             const GoalPtr& heldDependent, double x,
                                                             double y) {
  const auto prerequisite = liveRecord(heldPrerequisite);
  const auto dependent = liveRecord(heldDependent);
  // Both ends are needed: if either is no longer live, nothing is inserted and the caller gets
  // null.
  if (!prerequisite || !dependent) return nullptr;
  return core_.undo.transact(label("Insert goal"), [&] {
    return projects().insertGoalBetween(prerequisite, dependent, x, y);
  });
}

void AppStateProjects::renameGoal(const GoalPtr& heldGoal, const QString& name) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Rename goal"), [&] { projects().renameGoal(goal, name); });
}

void AppStateProjects::setGoalDescription(const GoalPtr& heldGoal, const QString& text) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Edit description"),
                      [&] { projects().setGoalDescription(goal, text); });
}

// A day without a value is passed on as it is, so the service is the one to give it a meaning.
void AppStateProjects::setGoalDueDate(const GoalPtr& heldGoal, std::optional<DateTime> day) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Change goal date"), [&] { projects().setGoalDueDate(goal, day); });
}

void AppStateProjects::setGoalStatus(const GoalPtr& heldGoal, GoalStatus status) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Change goal status"), [&] { projects().setGoalStatus(goal, status); });
}

void AppStateProjects::toggleGoalAccomplished(const GoalPtr& heldGoal) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Toggle goal"), [&] { projects().toggleGoalAccomplished(goal); });
}

void AppStateProjects::toggleGoalAssignee(const GoalPtr& heldGoal, const QString& userId) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Assign goal"), [&] { projects().toggleGoalAssignee(goal, userId); });
}

void AppStateProjects::setGoalsAssignee(const std::vector<GoalPtr>& goals, const QString& userId,
                                        bool assigned) {
  // Collected before anything is toggled, because the number of goals decides both the route taken
  // and the undo text.
  std::vector<GoalPtr> differing;
  for (const GoalPtr& held : goals) {
    const GoalPtr goal = liveRecord(held);
    // Toggling acts as setting only because goals already in the wanted state are left out. With
    // assigned true, a goal that lists the member is skipped and one that lacks the member is
    // kept; with false it is the other way round.
    if (goal && goal->assigneeUids.contains(userId) != assigned) differing.push_back(goal);
  }
  if (differing.empty()) return;
  // A single goal uses the step of toggleGoalAssignee(), whose text is "Assign goal" in both
  // directions. The plural text below is therefore built only for two or more: three goals of
  // which one already has the member give "Assign 2 goals".
  if (differing.size() == 1) {
    toggleGoalAssignee(differing.front(), userId);
    return;
  }
  const QString text = (assigned ? QStringLiteral("Assign ") : QStringLiteral("Unassign ")) +
                       QString::number(differing.size()) + QStringLiteral(" goals");
  // Each toggleGoalAssignee() call opens a transaction of its own inside this one. The single undo
  // step promised in the header depends on nested transactions joining the outer one.
  core_.undo.transact(text, [&] {
    for (const GoalPtr& goal : differing) toggleGoalAssignee(goal, userId);
  });
}

void AppStateProjects::toggleGoalLabel(const GoalPtr& heldGoal, const QString& labelId) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Edit goal tags"), [&] { projects().toggleGoalLabel(goal, labelId); });
}

// Shares its undo text with toggleGoalLabel(), so the user sees both as an edit of the goal's
// tags. An empty modeId is passed on unchanged.
void AppStateProjects::setGoalMode(const GoalPtr& heldGoal, const std::optional<QString>& modeId) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Edit goal tags"), [&] { projects().setGoalMode(goal, modeId); });
}

void AppStateProjects::deleteGoal(const GoalPtr& heldGoal) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Delete goal"), [&] { projects().deleteGoal(goal); });
}

void AppStateProjects::unlinkGoal(const GoalPtr& heldGoal) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Unlink goal"), [&] { projects().unlinkGoal(goal); });
}

// Only the goal is checked here; the canvas is named by id and left to the service. Null is
// returned when the goal is no longer live.
AppStateContext::GoalPtr AppStateProjects::createGoalLink(const GoalPtr& heldGoal,
                                                          const QString& canvasId) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return nullptr;
  return core_.undo.transact(label("Link goal"),
                             [&] { return projects().createGoalLink(goal, canvasId); });
}

void AppStateProjects::moveGoalToCanvas(const GoalPtr& heldGoal, const QString& canvasId) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Move goal"), [&] { projects().moveGoalToCanvas(goal, canvasId); });
}

// False can mean two things: one of the goals was no longer live, in which case no transaction was
// opened, or the service itself answered false.
bool AppStateProjects::addGoalDependency(const GoalPtr& heldPrerequisite,
                                         const GoalPtr& heldDependent) {
  const auto prerequisite = liveRecord(heldPrerequisite);
  const auto dependent = liveRecord(heldDependent);
  if (!prerequisite || !dependent) return false;
  return core_.undo.transact(label("Link goals"),
                             [&] { return projects().addGoalDependency(prerequisite, dependent); });
}

// Only the dependent goal has to be live. The prerequisite comes as an id and is not looked up
// here, unlike in addGoalDependency().
void AppStateProjects::removeGoalDependency(const GoalPtr& heldGoal,
                                            const QString& prerequisiteId) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Unlink goals"),
                      [&] { projects().removeGoalDependency(goal, prerequisiteId); });
}

AppStateContext::TaskPtr AppStateProjects::createTaskForGoal(const GoalPtr& heldGoal) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return nullptr;
  return core_.undo.transact(label("Add task"), [&] { return projects().createTaskForGoal(goal); });
}

// A task or goal that is no longer live cancels the whole call, so the task keeps the goal it had.
void AppStateProjects::setTaskGoal(const TaskPtr& heldTask, const GoalPtr& heldGoal) {
  const auto task = liveRecord(heldTask);
  const auto goal = liveRecord(heldGoal);
  if (!task || !goal) return;
  core_.undo.transact(label("Assign to goal"), [&] { projects().setTaskGoal(task, goal); });
}

void AppStateProjects::clearTaskGoal(const TaskPtr& heldTask) {
  const auto task = liveRecord(heldTask);
  if (!task) return;
  core_.undo.transact(label("Remove from goal"), [&] { projects().clearTaskGoal(task); });
}

// Making, recolouring and removing a path share the undo text "Edit path"; this one also returns
// the tag, or null when the goal is no longer live.
AppStateContext::TagPtr AppStateProjects::makeGoalPath(const GoalPtr& heldGoal, qint64 color) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return nullptr;
  return core_.undo.transact(label("Edit path"),
                             [&] { return projects().makeGoalPath(goal, color); });
}

void AppStateProjects::setGoalPathColor(const GoalPtr& heldGoal, qint64 color) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Edit path"), [&] { projects().setGoalPathColor(goal, color); });
}

void AppStateProjects::removeGoalPath(const GoalPtr& heldGoal) {
  const auto goal = liveRecord(heldGoal);
  if (!goal) return;
  core_.undo.transact(label("Edit path"), [&] { projects().removeGoalPath(goal); });
}

QSet<qint64> AppStateProjects::usedPathColors(const TagPtr& except) {
  return projects().usedPathColors(except);
}

// Indexes the path tags by goal on the first call, so later calls cost one hash lookup rather than
// a walk over the tags. The index lasts until dropProjectCaches().
AppStateContext::TagPtr AppStateProjects::goalPathTag(const Goal& goal) {
  if (!pathTagByGoalCache_) {
    QHash<QString, TagPtr> byGoal;
    for (const TagPtr& tag : core_.tags.ofKind(TagKind::Path)) {
      // Path tags without an origin goal have no key and are left out. If two tags name the same
      // goal, the later one replaces the earlier, since QHash::insert() overwrites.
      if (tag->originGoalId) byGoal.insert(*tag->originGoalId, tag);
    }
    // Stored only when complete, so an exception during the walk leaves the cache unset and the
    // next call builds it again.
    pathTagByGoalCache_ = std::move(byGoal);
  }
  // A goal without a path gives a null pointer, the default value of the hash.
  return pathTagByGoalCache_->value(goal.id);
}

AppStateContext::CanvasPtr AppStateProjects::createCanvas(
    const QString& name, bool isTemplate, const std::optional<QString>& parentGoalId) {
  // By the argument alone: a sub-canvas made a template because its parent
  // goal lies on one is still a project to the user.
  return core_.undo.transact(label(isTemplate ? "Create template" : "Create project"), [&] {
    return projects().createCanvas(name, isTemplate, parentGoalId);
  });
}

void AppStateProjects::renameCanvas(const CanvasPtr& heldCanvas, const QString& name) {
  const auto canvas = liveRecord(heldCanvas);
  if (!canvas) return;
  core_.undo.transact(label("Rename project"), [&] { projects().renameCanvas(canvas, name); });
}

void AppStateProjects::setCanvasColor(const CanvasPtr& heldCanvas, std::optional<qint64> color) {
  const auto canvas = liveRecord(heldCanvas);
  if (!canvas) return;
  core_.undo.transact(label("Project color"), [&] { projects().setCanvasColor(canvas, color); });
}

// Has three states: true, false or no value. All three go to the service as the override, so "no
// value" must not be folded into false.
void AppStateProjects::setCanvasDelegated(const CanvasPtr& heldCanvas,
                                          std::optional<bool> delegated) {
  const auto canvas = liveRecord(heldCanvas);
  if (!canvas) return;
  core_.undo.transact(label("Change delegation"),
                      [&] { projects().setDelegatedOverride(canvas, delegated); });
}

void AppStateProjects::deleteCanvas(const CanvasPtr& heldCanvas) {
  const auto canvas = liveRecord(heldCanvas);
  if (!canvas) return;
  core_.undo.transact(label("Delete project"), [&] { projects().deleteCanvas(canvas); });
}

void AppStateProjects::deleteTemplateTree(const CanvasPtr& heldTemplateCanvas) {
  const auto templateCanvas = liveRecord(heldTemplateCanvas);
  if (!templateCanvas) return;
  core_.undo.transact(label("Delete template"),
                      [&] { projects().deleteTemplateTree(templateCanvas); });
}

AppStateContext::CanvasPtr AppStateProjects::createProjectFromTemplate(
    const CanvasPtr& heldTemplateCanvas, const QString& name) {
  const auto templateCanvas = liveRecord(heldTemplateCanvas);
  if (!templateCanvas) return nullptr;
  return core_.undo.transact(label("Create project from template"),
                             [&] { return projects().createFromTemplate(templateCanvas, name); });
}

AppStateContext::CanvasPtr AppStateProjects::saveProjectAsTemplate(const CanvasPtr& heldCanvas) {
  const auto canvas = liveRecord(heldCanvas);
  if (!canvas) return nullptr;
  return core_.undo.transact(label("Save as template"),
                             [&] { return projects().saveAsTemplate(canvas); });
}

// The default for includeTagIds is no value, which is not the same as an empty set; the service
// receives that difference intact.
AppStateContext::CanvasPtr AppStateProjects::instantiateProjectTree(
    const Json& document, bool asTemplate, const std::optional<QSet<QString>>& includeTagIds) {
  return core_.undo.transact(label(asTemplate ? "Import template" : "Import project"), [&] {
    return projects().instantiateProjectTree(document, asTemplate, includeTagIds);
  });
}

// A static call that needs no service instance and edits no record, so it has no undo step. The
// Json it returns is the type instantiateProjectTree() takes.
Json AppStateProjects::parseProjectTree(const QString& text) {
  return ProjectService::parseProjectTree(text);
}

QString AppStateProjects::exportProjectTree(const CanvasPtr& canvas) {
  return projects().exportProjectTree(canvas);
}

// The queries from here on hand their arguments over unchecked: they do not call liveRecord(), so
// a held pointer reaches the service just as the caller passed it.
void AppStateProjects::setProjectActive(const QString& projectId, bool active) {
  projects().setProjectActive(projectId, active);
}

bool AppStateProjects::isProjectActive(const QString& projectId) {
  return projects().isProjectActive(projectId);
}

bool AppStateProjects::isProjectDelegated(const QString& canvasId) {
  return projects().isProjectDelegated(canvasId);
}

AppStateContext::CanvasPtr AppStateProjects::rootProjectOf(const QString& canvasId) {
  return projects().rootProjectOf(canvasId);
}

std::vector<AppStateContext::CanvasPtr> AppStateProjects::templateRoots() {
  return projects().templateRoots();
}

AppStateContext::CanvasPtr AppStateProjects::canvasById(const QString& id) {
  return projects().canvasById(id);
}

std::vector<AppStateContext::CanvasPtr> AppStateProjects::canvasesForGoal(const QString& goalId) {
  return projects().canvasesForGoal(goalId);
}

AppStateContext::TaskList AppStateProjects::tasksOnCanvas(const Canvas& canvas) {
  return projects().tasksOnCanvas(canvas);
}

AppStateContext::GoalPtr AppStateProjects::goalById(const QString& id) {
  return projects().goalById(id);
}

AppStateContext::GoalPtr AppStateProjects::resolveGoalLink(const GoalPtr& goal) {
  return projects().resolveLink(goal);
}

AppStateContext::TaskList AppStateProjects::tasksForGoal(const Goal& goal) {
  return projects().tasksForGoal(goal);
}

QSet<QString> AppStateProjects::goalBranch(const QString& goalId) {
  return projects().goalBranch(goalId);
}

bool AppStateProjects::canAssignTaskToGoal(const TaskPtr& task, const GoalPtr& goal) {
  return projects().canAssignTaskToGoal(task, goal);
}

// The goal must not be null, because its id is read for the cache key before the service is asked.
// Keying by id lets two pointers to the same goal share one answer.
bool AppStateProjects::goalAccomplished(const GoalPtr& goal) {
  return memoised(goalAccomplishedCache_, goal->id,
                  [&] { return projects().goalAccomplished(goal); });
}

bool AppStateProjects::isGoalActive(const GoalPtr& goal) {
  return memoised(goalActiveCache_, goal->id, [&] { return projects().isGoalActive(goal); });
}

std::vector<AppStateContext::GoalPtr> AppStateProjects::activeGoals() {
  // The optional tells "not asked yet" from "no goals are active": an empty list is a valid answer
  // and is kept too.
  if (!activeGoalsCache_) activeGoalsCache_ = projects().activeGoals();
  return *activeGoalsCache_;
}

// Picks the goals in two stages and remembers the result per day key. A chapter that holds the day
// and lists goals decides first; without one, or if its scope yields no goals, the active goals
// are used. For example, a chapter listing two ids for which chapterScopedGoals() returns nothing
// gives the same list as a day without a chapter.
std::vector<AppStateContext::GoalPtr> AppStateProjects::effectiveActiveGoals(DateTime day) {
  if (!effectiveActiveGoalsCache_) effectiveActiveGoalsCache_.emplace();
  // The key comes from local time, so moments that share a key also share one entry, filled by
  // whichever was asked first.
  const QString key = dayKey(day.toLocal());
  auto cached = effectiveActiveGoalsCache_->find(key);
  if (cached == effectiveActiveGoalsCache_->end()) {
    std::vector<GoalPtr> goals;
    if (const ChapterPtr chapter = app().chapterContaining(day);
        chapter && !chapter->goalIds.isEmpty()) {
      goals = projects().chapterScopedGoals(chapter->goalIds);
    }
    // Tests the result rather than the chapter, so that it covers a missing chapter, one without
    // goals and an empty scope alike. activeGoals() has its own cache, so several such days
    // compute that list once and each keeps a copy.
    if (goals.empty()) goals = activeGoals();
    cached = effectiveActiveGoalsCache_->insert(key, std::move(goals));
  }
  // Returned by value, so the caller's list survives a later drop of the caches.
  return *cached;
}

// Still needs a live canvas like the edits above, but calls the service outside a transaction, so
// undo cannot take it back.
void AppStateProjects::assignCanvasToShare(const CanvasPtr& heldCanvas, const QString& shareId) {
  const auto canvas = liveRecord(heldCanvas);
  if (!canvas) return;
  projects().assignCanvasToShare(canvas, shareId);
}

void AppStateProjects::adoptGoalTasksIntoShares() { projects().adoptGoalTasksIntoShares(); }

void AppStateProjects::scrubGoalAssignments(const QString& shareId, const QString& userId) {
  projects().scrubGoalAssignees(shareId, userId);
}

// A share's records are spread over three services, so each is asked to drop its own. A new kind
// of shared record needs its removal reached from here as well.
void AppStateProjects::purgeShareRecords(const QString& shareId) {
  projects().purgeShare(shareId);
  eventService().purgeShare(shareId);
  chapterService().purgeShare(shareId);
}

// Drops all five caches together because they build on one another: the lists per day can be
// copies of the active goals, so resetting only activeGoalsCache_ would leave old goals in them. A
// new cache has to be added here, or it would outlive the change that made it stale.
void AppStateProjects::dropProjectCaches() {
  goalActiveCache_.clear();
  goalAccomplishedCache_.clear();
  activeGoalsCache_.reset();
  effectiveActiveGoalsCache_.reset();
  pathTagByGoalCache_.reset();
}

}  // namespace lumenfold
