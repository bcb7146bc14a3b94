/*
 * Spreads modes and paths from a record to the records that hang below it, and removes a deleted
 * tag from the records that hold it. A strategy decides how a tag is taken over, the service
 * supplies the records below through descendantsOf and pathDescendantsOf, and the walk enters each
 * at most once. Changes gather in a TouchList that cascade reports in one touch after the walk.
 * While a cascade runs, lookups use an index built at the outermost call; outside one they scan
 * the live stores.
 */
#include "state/services/tag_inheritance_service.h"

#include "models/canvas.h"
#include "models/chapter.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "models/template.h"
#include "state/base/mutation_tracker.h"
#include "state/stores/canvas_store.h"
#include "state/stores/chapter_store.h"
#include "state/stores/event_store.h"
#include "state/stores/goal_store.h"
#include "state/stores/tag_store.h"
#include "state/stores/task_store.h"
#include "state/stores/template_store.h"
#include "state/base/undo_service.h"

namespace lumenfold {

namespace {

const QStringList& emptyList() {
  // Static, because callers get a reference that must stay valid after the call.
  static const QStringList empty;
  return empty;
}

Taggable* taggable(const ModelObjectPtr& record) { return dynamic_cast<Taggable*>(record.get()); }

// Walks the records below `root` depth first, each record at most once, in
// the order a recursive walk would take. `enter` decides for a record not
// yet reached whether the walk goes on below it.
template <typename Children, typename Enter>
void walkOnce(const ModelObjectPtr& root, VisitedSet& visited, Children&& children, Enter&& enter) {
  // Explicit frames: dependency chains between goals can run deep.
  struct Frame {
    TouchList children;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  // The root is neither entered nor marked as visited here. Callers put it in visited first, or a
  // loop leading back to it would enter it.
  stack.push_back({children(root)});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      continue;
    }
    // The position moves on before the push_back below, which may reallocate the stack and leave
    // top dangling.
    ModelObjectPtr record = top.children[top.next++];
    if (!visited.insert(record.get()).second) continue;
    // The walk continues below a record whatever enter did with it, so records further down are
    // reached even when this one is left as it is.
    enter(record);
    stack.push_back({children(record)});
  }
}

template <typename T, typename Out>
void appendAll(Out& out, const std::vector<std::shared_ptr<T>>& records) {
  out.insert(out.end(), records.begin(), records.end());
}

}  // namespace

const QStringList& recordPathIds(const ModelObject* record) {
  // The reference points into the record itself, so it is valid only as long as the record lives;
  // a record that is not Taggable yields the shared empty list.
  const auto* t = dynamic_cast<const Taggable*>(record);
  return t ? t->pathIds : emptyList();
}

std::optional<QString> recordModeId(const ModelObject* record) {
  const auto* t = dynamic_cast<const Taggable*>(record);
  return t ? t->modeId : std::nullopt;
}

void setRecordModeId(ModelObject* record, const std::optional<QString>& modeId) {
  if (auto* t = dynamic_cast<Taggable*>(record)) t->modeId = modeId;
}

const QStringList& recordLabelIds(const ModelObject* record) {
  const auto* t = dynamic_cast<const Taggable*>(record);
  return t ? t->labelIds : emptyList();
}

// ---- Strategies ----

void ModeInheritance::inherit(const Taggable& parent, Taggable& child) const {
  // Overwrites the child's mode, also with none, whereas tag sets are merged.
  child.modeId = parent.modeId;
}

void ModeInheritance::remove(TagInheritanceService& service, const ModelObjectPtr& record,
                             const QString& modeId, TouchList& changed) const {
  // Does nothing if the record has a different mode. Otherwise the records below that share the
  // mode lose it too, as replace cascades.
  if (recordModeId(record) == modeId) replace(service, record, std::nullopt, changed);
}

void ModeInheritance::replace(TagInheritanceService& service, const ModelObjectPtr& record,
                              const std::optional<QString>& newModeId, TouchList& changed) const {
  Taggable* target = taggable(record);
  if (!target) return;
  // Kept before the overwrite, because the cascade changes only records that have the old mode. If
  // a goal goes from Work to Home, its tasks on Work follow and a task on Errands keeps its mode.
  // With no old mode, records below without one get the new mode.
  const std::optional<QString> oldModeId = target->modeId;
  if (oldModeId == newModeId) return;
  target->modeId = newModeId;
  changed.push_back(record);
  VisitedSet visited{record.get()};
  cascade(service, record, oldModeId, newModeId, changed, visited);
}

void ModeInheritance::cascade(TagInheritanceService& service, const ModelObjectPtr& node,
                              const std::optional<QString>& oldModeId,
                              const std::optional<QString>& newModeId, TouchList& changed,
                              VisitedSet& visited) const {
  walkOnce(
      node, visited, [&](const ModelObjectPtr& r) { return service.descendantsOf(r); },
      [&](const ModelObjectPtr& r) {
        Taggable* t = taggable(r);
        if (t && t->modeId == oldModeId) {
          t->modeId = newModeId;
          changed.push_back(r);
        }
      });
}

void SetTagInheritance::inherit(const Taggable& parent, Taggable& child) const {
  const QStringList& from = ids(parent);
  QStringList& to = ids(child);
  // Merges rather than replaces: a child with b and c under a parent with a and b ends up with b,
  // c, a.
  for (const QString& id : from) {
    if (!to.contains(id)) to.append(id);
  }
}

void SetTagInheritance::apply(TagInheritanceService& service, const ModelObjectPtr& goal,
                              const QString& tagId, TouchList& changed) const {
  VisitedSet visited;
  walk(service, goal, tagId, changed, visited);
}

void SetTagInheritance::walk(TagInheritanceService& service, const ModelObjectPtr& record,
                             const QString& tagId, TouchList& changed, VisitedSet& visited) const {
  const auto add = [&](const ModelObjectPtr& r) {
    Taggable* t = taggable(r);
    if (!t) return;
    QStringList& list = ids(*t);
    // A record that already has the tag is not reported as changed, but the walk still goes on
    // below it.
    if (!list.contains(tagId)) {
      list.append(tagId);
      changed.push_back(r);
    }
  };
  if (!visited.insert(record.get()).second) return;
  // The starting record gets the tag here, since walkOnce enters only what lies below it.
  add(record);
  walkOnce(
      record, visited, [&](const ModelObjectPtr& r) { return service.pathDescendantsOf(r); }, add);
}

void LabelInheritance::apply(const ModelObjectPtr& record, const QString& labelId,
                             TouchList& changed) const {
  Taggable* t = taggable(record);
  if (!t) return;
  // A label stays on this one record; nothing below it is visited.
  t->labelIds.append(labelId);
  changed.push_back(record);
}

void LabelInheritance::remove(const ModelObjectPtr& record, const QString& labelId,
                              TouchList& changed) const {
  Taggable* t = taggable(record);
  if (t && t->labelIds.removeOne(labelId)) changed.push_back(record);
}

// ---- Service ----

struct TagInheritanceService::CascadeIndex {
  QHash<QString, std::vector<std::shared_ptr<Task>>> tasksByParent;
  QHash<QString, std::vector<std::shared_ptr<Task>>> tasksBySeries;
  QHash<QString, std::vector<std::shared_ptr<Event>>> eventsBySeries;
  QHash<QString, std::vector<std::shared_ptr<Task>>> tasksByGoal;
  QHash<QString, std::vector<std::shared_ptr<Goal>>> goalsByCanvas;
  QHash<QString, std::vector<std::shared_ptr<Canvas>>> canvasesByParentGoal;

  // Takes a snapshot of the live records, keyed by the links a cascade follows. A record added, or
  // moved to another parent, goal or series, while the index exists does not show up under its new
  // key until the next index is built.
  CascadeIndex(const TaskStore& tasks, const EventStore& events, const GoalStore& goals,
               const CanvasStore& canvases) {
    for (const auto& t : tasks.live()) {
      // A subtask is filed under its parent only, even if it has a series or goal of its own, so a
      // cascade reaches it through the parent.
      if (t->parentId) {
        tasksByParent[*t->parentId].push_back(t);
        continue;
      }
      if (t->seriesId) tasksBySeries[*t->seriesId].push_back(t);
      if (t->goalId) tasksByGoal[*t->goalId].push_back(t);
    }
    for (const auto& e : events.live()) {
      if (e->seriesId) eventsBySeries[*e->seriesId].push_back(e);
    }
    for (const auto& g : goals.live()) goalsByCanvas[g->canvasId].push_back(g);
    for (const auto& c : canvases.live()) {
      if (c->parentGoalId) canvasesByParentGoal[*c->parentGoalId].push_back(c);
    }
  }

  template <typename T>
  static std::vector<std::shared_ptr<T>> find(
      const QHash<QString, std::vector<std::shared_ptr<T>>>& map, const QString& key) {
    const auto it = map.constFind(key);
    return it == map.cend() ? std::vector<std::shared_ptr<T>>{} : *it;
  }
};

TagInheritanceService::TagInheritanceService(MutationTracker& tracker, TagStore& tags,
                                             EventStore& events, TaskStore& tasks, GoalStore& goals,
                                             CanvasStore& canvases, ChapterStore& chapters,
                                             TemplateStore& templates)
    : tracker_(tracker),
      tags_(tags),
      events_(events),
      tasks_(tasks),
      goals_(goals),
      canvases_(canvases),
      chapters_(chapters),
      templates_(templates) {}

TagInheritanceService::~TagInheritanceService() = default;

void TagInheritanceService::cascade(const std::function<void(TouchList&)>& work) {
  TouchList changed;
  // Only the outermost call builds the index. When cascadeBatch wraps three setMode calls, it
  // builds the index at depth 0, and the three find depth_ at 1 and reuse it.
  if (depth_ == 0) index_ = std::make_unique<CascadeIndex>(tasks_, events_, goals_, canvases_);
  ++depth_;
  {
    // Restores the depth and drops the index also when work throws.
    struct Leave {
      TagInheritanceService& s;
      ~Leave() {
        if (--s.depth_ == 0) s.index_.reset();
      }
    } leave{*this};
    work(changed);
  }
  // Comes after Leave has run, so in an outermost call whatever the touch sets off reads the live
  // stores rather than the old index.
  if (!changed.empty()) tracker_.touch(changed);
}

void TagInheritanceService::setMode(const ModelObjectPtr& record,
                                    const std::optional<QString>& modeId) {
  cascade([&](TouchList& changed) {
    if (!modeId) {
      if (const auto current = recordModeId(record)) {
        kModeInheritance.remove(*this, record, *current, changed);
      }
    } else {
      kModeInheritance.replace(*this, record, modeId, changed);
    }
  });
}

void TagInheritanceService::clearMode(const ModelObjectPtr& record) {
  setMode(record, std::nullopt);
}

void TagInheritanceService::applyPath(const ModelObjectPtr& goal, const QString& pathTagId) {
  cascade([&](TouchList& changed) { kPathInheritance.apply(*this, goal, pathTagId, changed); });
}

void TagInheritanceService::addLabel(const ModelObjectPtr& record, const QString& labelId) {
  TouchList changed;
  kLabelInheritance.apply(record, labelId, changed);
  if (!changed.empty()) tracker_.touch(changed);
}

void TagInheritanceService::removeLabel(const ModelObjectPtr& record, const QString& labelId) {
  TouchList changed;
  kLabelInheritance.remove(record, labelId, changed);
  if (!changed.empty()) tracker_.touch(changed);
}

void TagInheritanceService::inheritTags(const Taggable& parent, Taggable& child) {
  // Labels are not taken over. The child is changed without being reported, so the caller has to
  // mark it dirty, as the recurrence copies do.
  kModeInheritance.inherit(parent, child);
  kPathInheritance.inherit(parent, child);
}

void TagInheritanceService::cascadeBatch(const std::function<void()>& work) {
  // The outer list stays empty; each call made by work reports its own changes. The index is not
  // refreshed during the batch, so cascades inside it do not find records that work adds through
  // these lookups.
  cascade([&](TouchList&) { work(); });
}

void TagInheritanceService::deleteTag(const std::shared_ptr<Tag>& tag) {
  if (!tag || !tags_.softDelete(*tag)) return;
  TouchList changed{tag};
  scrubDeletedTag(tag->id, changed);
  tracker_.touch(changed);
}

// Live records that lost the tag are added to changed, and the caller has to touch them.
void TagInheritanceService::scrubDeletedTag(const QString& tagId, TouchList& changed) {
  const auto scrubLive = [&](const auto& store) {
    for (const auto& r : store.live()) {
      if (scrubTagFields(*r, tagId)) changed.push_back(r);
    }
  };
  const auto scrubTombstones = [&](const auto& store) {
    for (const auto& r : store.tombstones()) {
      if (scrubTagFields(*r, tagId)) tracker_.observeUnreported(*r);
    }
  };
  scrubLive(tasks_);
  scrubLive(events_);
  scrubLive(goals_);
  scrubLive(chapters_);
  scrubLive(templates_);
  // Tombstones are scrubbed so that a restore cannot bring the tag back,
  // but they are not reported; the undo service still sees them, so that
  // undoing the deletion puts the tag back into them too.
  scrubTombstones(tasks_);
  scrubTombstones(events_);
  scrubTombstones(goals_);
  scrubTombstones(chapters_);
  scrubTombstones(templates_);
}

TouchList TagInheritanceService::descendantsOf(const ModelObjectPtr& record) const {
  TouchList out;
  if (const auto* task = dynamic_cast<const Task*>(record.get())) {
    appendAll(out, childTasks(task->id));
    // Only a member holding the rule passes tags to the rest of its series; a change to another
    // occurrence goes no further than what hangs below it. The id test keeps the task from listing
    // itself.
    if (task->recurrence.repeats() && task->seriesId) {
      for (const auto& t : taskOccurrences(*task->seriesId)) {
        if (t->id != task->id) out.push_back(t);
      }
    }
    for (const QString& id : task->eventIds) {
      if (auto e = events_.byId(id)) out.push_back(std::move(e));
    }
  } else if (const auto* event = dynamic_cast<const Event*>(record.get())) {
    if (event->recurrence.repeats() && event->seriesId) {
      for (const auto& e : eventOccurrences(*event->seriesId)) {
        if (e->id != event->id) out.push_back(e);
      }
    }
  } else if (const auto* goal = dynamic_cast<const Goal*>(record.get())) {
    appendAll(out, goalTasks(goal->id));
  }
  return out;
}

TouchList TagInheritanceService::pathDescendantsOf(const ModelObjectPtr& record) const {
  TouchList out = descendantsOf(record);
  if (const auto* goal = dynamic_cast<const Goal*>(record.get())) {
    // Paths also run to the goals this one depends on and to the goals on its subcanvases, while
    // modes use descendantsOf and do not reach other goals. If goal A depends on B, a path set on
    // A reaches B and B's tasks.
    for (const QString& id : goal->dependencyIds) {
      if (auto g = goals_.byId(id)) out.push_back(std::move(g));
    }
    appendAll(out, subcanvasGoals(goal->id));
  }
  return out;
}

std::vector<std::shared_ptr<Task>> TagInheritanceService::childTasks(const QString& taskId) const {
  // The index and the scan below must select the same records, or a cascade would reach others
  // than a direct call.
  if (index_) return CascadeIndex::find(index_->tasksByParent, taskId);
  std::vector<std::shared_ptr<Task>> out;
  for (const auto& t : tasks_.live()) {
    if (t->parentId == taskId) out.push_back(t);
  }
  return out;
}

std::vector<std::shared_ptr<Task>> TagInheritanceService::taskOccurrences(
    const QString& seriesId) const {
  if (index_) return CascadeIndex::find(index_->tasksBySeries, seriesId);
  std::vector<std::shared_ptr<Task>> out;
  for (const auto& t : tasks_.live()) {
    // Skipping subtasks matches the index, which files them by parent only.
    if (!t->parentId && t->seriesId == seriesId) out.push_back(t);
  }
  return out;
}

std::vector<std::shared_ptr<Event>> TagInheritanceService::eventOccurrences(
    const QString& seriesId) const {
  if (index_) return CascadeIndex::find(index_->eventsBySeries, seriesId);
  std::vector<std::shared_ptr<Event>> out;
  for (const auto& e : events_.live()) {
    if (e->seriesId == seriesId) out.push_back(e);
  }
  return out;
}

std::vector<std::shared_ptr<Task>> TagInheritanceService::goalTasks(const QString& goalId) const {
  if (index_) return CascadeIndex::find(index_->tasksByGoal, goalId);
  std::vector<std::shared_ptr<Task>> out;
  for (const auto& t : tasks_.live()) {
    if (!t->parentId && t->goalId == goalId) out.push_back(t);
  }
  return out;
}

std::vector<std::shared_ptr<Goal>> TagInheritanceService::subcanvasGoals(
    const QString& goalId) const {
  std::vector<std::shared_ptr<Goal>> out;
  if (index_) {
    // Goes from the goal to its canvases and from each canvas to its goals. Canvases deeper down
    // are reached when the walk comes to those goals.
    for (const auto& c : CascadeIndex::find(index_->canvasesByParentGoal, goalId)) {
      appendAll(out, CascadeIndex::find(index_->goalsByCanvas, c->id));
    }
    return out;
  }
  for (const auto& c : canvases_.live()) {
    if (c->parentGoalId != goalId) continue;
    for (const auto& g : goals_.live()) {
      if (g->canvasId == c->id) out.push_back(g);
    }
  }
  return out;
}

bool TagInheritanceService::scrubTagFields(Taggable& record, const QString& tagId) {
  bool changed = removeAll(record.pathIds, tagId);
  // The call stands before changed, since || would skip it once changed is true and the id would
  // stay in labelIds.
  changed = removeAll(record.labelIds, tagId) || changed;
  if (record.modeId == tagId) {
    record.modeId.reset();
    changed = true;
  }
  return changed;
}

bool TagInheritanceService::removeAll(QStringList& list, const QString& value) {
  return list.removeAll(value) > 0;
}

}  // namespace lumenfold
