/*
 * Creates, edits, deletes and lists task templates, and counts the tasks made from them. Edits
 * change the template in place and then tell the tracker; most setters compare first, so that
 * setting the same value again records nothing. Lists and counts are not cached but worked out
 * from the live records on each call. A task points to its template by templateId, which is what
 * the counts are built on.
 */
#include "state/services/template_service.h"

#include <algorithm>

#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/stores/task_store.h"
#include "state/stores/template_store.h"
#include "util/dates.h"

namespace lumenfold {

// The user id is kept as a function rather than a value, so each new template gets whoever is
// current at that moment as its owner.
TemplateService::TemplateService(MutationTracker& tracker, TemplateStore& templates,
                                 TaskStore& tasks, EventStore& events, TaskService& taskService,
                                 RecurrenceService& recurrenceService,
                                 TagInheritanceService& tagInheritance,
                                 std::function<QString()> currentUid)
    : tracker_(tracker),
      templates_(templates),
      tasks_(tasks),
      events_(events),
      taskService_(taskService),
      recurrenceService_(recurrenceService),
      tagInheritance_(tagInheritance),
      currentUid_(std::move(currentUid)) {}

// Keeps the order and leaves the remaining names as typed. Both addTemplate and
// setTemplateSubtasks pass through here, so neither stores a subtask with a blank name.
QList<TemplateSubtaskDef> TemplateService::namedSubtasks(
    const QList<TemplateSubtaskDef>& subtasks) {
  QList<TemplateSubtaskDef> out;
  for (const auto& def : subtasks) {
    if (!isBlank(def.name)) out.append(def);
  }
  return out;
}

// The caller has to compare before it assigns; afterwards the old value is gone and the change
// could not be detected.
void TemplateService::touchIf(bool changed, const TemplatePtr& tmpl) {
  if (changed) tracker_.touch({tmpl});
}

TemplateService::TemplatePtr TemplateService::addTemplate(const NewTemplateOptions& o) {
  auto tmpl =
      std::make_shared<Template>(Template::Args{.id = MutationTracker::newId(),
                                                .name = o.name,
                                                .estimatedMinutes = o.estimatedMinutes,
                                                .modeId = o.modeId,
                                                .labelIds = QStringList(o.labelIds),
                                                .pathIds = QStringList(o.pathIds),
                                                .goalId = o.goalId,
                                                .subtasks = namedSubtasks(o.subtasks),
                                                .active = o.active,
                                                .quickAccess = o.quickAccess,
                                                .description = o.description,
                                                .location = o.location,
                                                .toNextDay = o.toNextDay,
                                                .isDisposable = o.isDisposable,
                                                .toBacklog = o.toBacklog,
                                                .showStats = o.showStats,
                                                .quickAccessStartsNow = o.quickAccessStartsNow,
                                                .sync = {.ownerId = currentUid_()}});
  templates_.add(tmpl);
  // When the template is made from an existing task, that task becomes its first instance. Both go
  // into one touch because the link and the template belong to the same change.
  if (o.fromTask) {
    o.fromTask->templateId = tmpl->id;
    tracker_.touch({tmpl, o.fromTask});
  } else {
    tracker_.touch({tmpl});
  }
  return tmpl;
}

// An unknown id does nothing. Other templates that name this one as a companion lose that entry
// and are touched along with it. Tasks made from it keep their templateId, so instanceCounts still
// reports them under the deleted id.
void TemplateService::deleteTemplate(const QString& id) {
  const auto tmpl = templates_.byId(id);
  if (!tmpl) return;
  templates_.softDelete(*tmpl);
  TouchList changed{tmpl};
  for (const auto& other : templates_.live()) {
    const auto removed =
        other->companions.removeIf([&](const TemplateCompanion& c) { return c.templateId == id; });
    // Only templates that really lost a companion are recorded as changed.
    if (removed > 0) changed.push_back(other);
  }
  tracker_.touch(changed);
}

void TemplateService::renameTemplate(const TemplatePtr& tmpl, const QString& name) {
  const QString trimmed = name.trimmed();
  // The trimmed text is what gets compared, so entering "  Gym " for "Gym" is no change. A blank
  // name is ignored and the old one stays.
  if (trimmed.isEmpty() || trimmed == tmpl->name) return;
  tmpl->name = trimmed;
  tracker_.touch({tmpl});
}

void TemplateService::setTemplateDescription(const TemplatePtr& tmpl, const QString& text) {
  const bool changed = tmpl->description != text;
  tmpl->description = text;
  touchIf(changed, tmpl);
}

void TemplateService::setTemplateEstimate(const TemplatePtr& tmpl, int minutes) {
  // Out-of-range input is pulled to the nearest limit instead of being refused. Comparing the
  // clamped value means -10 on an estimate of 0 touches nothing.
  const int clamped = std::clamp(minutes, 0, kMaxMinutes);
  const bool changed = tmpl->estimatedMinutes != clamped;
  tmpl->estimatedMinutes = clamped;
  touchIf(changed, tmpl);
}

void TemplateService::setTemplateLocation(const TemplatePtr& tmpl, const QString& text) {
  const bool changed = tmpl->location != text;
  tmpl->location = text;
  touchIf(changed, tmpl);
}

// Passing nullopt removes the goal.
void TemplateService::setTemplateGoal(const TemplatePtr& tmpl,
                                      const std::optional<QString>& goalId) {
  const bool changed = tmpl->goalId != goalId;
  tmpl->goalId = goalId;
  touchIf(changed, tmpl);
}

// The three flags are set together so that switching from one to another is a single change.
// Nothing here stops several from being on at once.
void TemplateService::setTemplateEndOfDay(const TemplatePtr& tmpl, bool isDisposable,
                                          bool toBacklog, bool toNextDay) {
  const bool changed = tmpl->isDisposable != isDisposable || tmpl->toBacklog != toBacklog ||
                       tmpl->toNextDay != toNextDay;
  tmpl->isDisposable = isDisposable;
  tmpl->toBacklog = toBacklog;
  tmpl->toNextDay = toNextDay;
  touchIf(changed, tmpl);
}

// Replaces the whole list rather than merging, and touches the template without comparing, unlike
// the setters that go through touchIf.
void TemplateService::setTemplateSubtasks(const TemplatePtr& tmpl,
                                          const QList<TemplateSubtaskDef>& subtasks) {
  tmpl->subtasks = namedSubtasks(subtasks);
  tracker_.touch({tmpl});
}

void TemplateService::setTemplateActive(const TemplatePtr& tmpl, bool active) {
  const bool changed = tmpl->active != active;
  tmpl->active = active;
  touchIf(changed, tmpl);
}

void TemplateService::setTemplateShowStats(const TemplatePtr& tmpl, bool showStats) {
  const bool changed = tmpl->showStats != showStats;
  tmpl->showStats = showStats;
  touchIf(changed, tmpl);
}

void TemplateService::setTemplateQuickAccess(const TemplatePtr& tmpl, bool quickAccess) {
  const bool changed = tmpl->quickAccess != quickAccess;
  tmpl->quickAccess = quickAccess;
  touchIf(changed, tmpl);
}

void TemplateService::setTemplateQuickAccessStartsNow(const TemplatePtr& tmpl, bool startsNow) {
  const bool changed = tmpl->quickAccessStartsNow != startsNow;
  tmpl->quickAccessStartsNow = startsNow;
  touchIf(changed, tmpl);
}

// Templates of another kind are left out even when active. The result keeps the store's order;
// templatesSorted is the one that sorts.
TemplateService::TemplateList TemplateService::activeTemplates() const {
  TemplateList out;
  for (const auto& t : templates_.live()) {
    if (t->kind == QLatin1String("task") && t->active) out.push_back(t);
  }
  return out;
}

// Active templates come first, then names regardless of case, then the older one. "gym" and "Gym"
// count as the same name, so their creation time decides.
TemplateService::TemplateList TemplateService::templatesSorted() const {
  TemplateList out = templates_.live().toVector();
  std::stable_sort(out.begin(), out.end(), [](const TemplatePtr& a, const TemplatePtr& b) {
    if (a->active != b->active) return a->active;
    const QString an = a->name.toLower();
    const QString bn = b->name.toLower();
    if (an != bn) return an < bn;
    return a->createdAt < b->createdAt;
  });
  return out;
}

// Neither `active` nor `kind` is tested here, so an inactive template with quick access on is
// still listed.
TemplateService::TemplateList TemplateService::quickAccessTemplates() const {
  TemplateList out;
  for (const auto& t : templates_.live()) {
    if (t->quickAccess) out.push_back(t);
  }
  return out;
}

// Counts top-level tasks per template id; subtasks are skipped. A template without matching tasks
// has no entry, which readers must take as zero.
TemplateService::InstanceCounts TemplateService::instanceCounts() const {
  InstanceCounts counts;
  // Read once before the loop, so that every task is measured against the same day even if
  // midnight passes meanwhile.
  const DateTime today = dateOnly(Clock::now().toLocal());
  for (const auto& t : tasks_.live()) {
    if (t->parentId || !t->templateId) continue;
    const QString& id = *t->templateId;
    // Archived tasks leave the running totals but can still count for today: a completed, archived
    // task assigned to today adds only to completedToday.
    if (!t->archived) {
      ++counts.created[id];
      if (t->isCompleted) ++counts.completed[id];
    }
    // The assigned day decides, not the moment of completion: a task assigned to yesterday and
    // ticked off today is not counted. Both sides are in local time, so the day turns at local
    // midnight.
    if (t->isCompleted && t->assignedDate && sameDay(t->assignedDate->toLocal(), today)) {
      ++counts.completedToday[id];
    }
  }
  return counts;
}

}  // namespace lumenfold
