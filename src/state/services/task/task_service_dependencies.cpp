/*
 * Maintains which tasks wait on which, and orders lists accordingly. Each link is stored once, as
 * the prerequisite's id in the dependent's dependencyIds, so finding prerequisites is a lookup
 * while nothing points the other way. Adding a link refuses cycles, yet the walks and the sort
 * still tolerate cycles, duplicate ids and ids without a task. The query methods change nothing;
 * sortTasks first orders by its keys and then lets dependentsBelowPrereqs move only what the links
 * require.
 */
#include <QHash>
#include <QSet>
#include <algorithm>
#include <queue>

#include "models/event.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/task/task_service.h"
#include "state/stores/event_store.h"
#include "state/stores/task_store.h"
#include "util/dates.h"

namespace lumenfold {

// The cycle test runs from the prerequisite: if A already waits on B, directly or through others,
// then making B wait on A is refused. Only the dependent needs to be editable, since the link is
// written there alone.
bool TaskService::addDependency(const TaskPtr& prerequisite, const TaskPtr& dependent) {
  if (!canEdit(dependent->shareId) || dependent->id == prerequisite->id ||
      dependent->dependencyIds.contains(prerequisite->id) || dependsOn(*prerequisite, *dependent)) {
    return false;
  }
  dependent->dependencyIds.append(prerequisite->id);
  tracker_.touch({dependent});
  return true;
}

void TaskService::removeDependency(const TaskPtr& dependent, const QString& prerequisiteId) {
  if (!canEdit(dependent->shareId)) return;
  dependent->dependencyIds.removeOne(prerequisiteId);
  tracker_.touch({dependent});
}

bool TaskService::dependsOn(const Task& task, const Task& target) const {
  // Each id is expanded once, so a cycle that arrived from elsewhere ends.
  QSet<QString> visited;
  std::vector<const Task*> stack{&task};
  while (!stack.empty()) {
    const Task* current = stack.back();
    stack.pop_back();
    for (const QString& id : current->dependencyIds) {
      // The target is matched by id before any lookup, so it is found even when the store has no
      // task for it.
      if (id == target.id) return true;
      if (visited.contains(id)) continue;
      visited.insert(id);
      if (const auto next = tasks_.byId(id)) stack.push_back(next.get());
    }
  }
  return false;
}

// Only a prerequisite that exists, is open and is not archived blocks; an empty list therefore
// counts as complete.
bool TaskService::dependenciesComplete(const Task& task) const {
  return std::none_of(task.dependencyIds.begin(), task.dependencyIds.end(), [&](const QString& id) {
    const auto p = tasks_.byId(id);
    return p && !p->isCompleted && !p->archived;
  });
}

// Like dependenciesComplete, but a prerequisite that isScheduled accepts is also left out. The
// result follows the order of dependencyIds, without repeats.
TaskService::TaskList TaskService::unmetDependencies(const Task& task,
                                                     const ScheduledTest& isScheduled) const {
  TaskList out;
  QSet<QString> seen;
  for (const QString& id : task.dependencyIds) {
    if (seen.contains(id)) continue;
    seen.insert(id);
    const auto p = tasks_.byId(id);
    if (p && !p->isCompleted && !p->archived && !isScheduled(*p)) out.push_back(p);
  }
  return out;
}

TaskService::TaskList TaskService::dependenciesScheduledAfter(const Task& task,
                                                              DateTime moment) const {
  const DateTime firstDay = today();
  TaskList out;
  QSet<QString> seen;
  for (const QString& id : task.dependencyIds) {
    if (seen.contains(id)) continue;
    seen.insert(id);
    const auto p = tasks_.byId(id);
    if (!p || p->isCompleted) continue;
    std::optional<DateTime> earliest;
    for (const QString& eventId : p->eventIds) {
      const auto e = events_.byId(eventId);
      // Events from days before today are ignored, otherwise an old session would hide a later
      // one. With a moment of 10:00 today, events yesterday at 09:00 and today at 14:00 give
      // 14:00, so the prerequisite is listed; one more today at 09:00 would keep it off.
      if (!e || dateOnly(e->start) < firstDay) continue;
      if (!earliest || e->start < *earliest) earliest = e->start;
    }
    if (earliest && *earliest > moment) out.push_back(p);
  }
  return out;
}

// Collects the prerequisites, direct and indirect, that would have to move for the task to sit on
// `day`; the caller does the moving. A prerequisite that can stay where it is ends its branch, so
// its own prerequisites are not looked at.
TaskService::TaskList TaskService::dependenciesToPull(const Task& task, DateTime day) const {
  const DateTime target = dateOnly(day);
  const DateTime firstDay = today();
  // Starting with the task itself keeps a cycle from pulling it along as its own prerequisite.
  QSet<QString> visited{task.id};
  TaskList out;
  // Depth first with explicit frames: each pulled task is walked before
  // the next id of the task that pulled it.
  struct Frame {
    const Task* task;
    qsizetype next = 0;
  };
  std::vector<Frame> stack{{&task}};
  while (!stack.empty()) {
    // This reference dies when the stack grows, so the push has to remain the last step of the
    // loop body. The index is advanced before that, and the frame resumes at its next id.
    Frame& frame = stack.back();
    if (frame.next == frame.task->dependencyIds.size()) {
      stack.pop_back();
      continue;
    }
    const QString& id = frame.task->dependencyIds[frame.next++];
    if (visited.contains(id)) continue;
    visited.insert(id);
    const auto p = tasks_.byId(id);
    if (!p || p->isCompleted || p->archived || p->parentId) continue;
    // With today the 10th and a target of the 12th, a prerequisite on the 15th or the 8th is
    // pulled and one on the 11th stays. With a target of the 9th, one on the 8th stays, because
    // the target itself is past.
    bool pull = !p->assignedDate;
    if (!pull) {
      const DateTime assigned = dateOnly(*p->assignedDate);
      // An overdue prerequisite comes along to a day from today on.
      pull = assigned > target || (assigned < firstDay && target >= firstDay);
    }
    if (!pull) continue;
    out.push_back(p);
    stack.push_back({p.get()});
  }
  return out;
}

TaskService::TaskList TaskService::sortTasks(const TaskList& tasks,
                                             const QSet<QString>& dependedUpon,
                                             const ScheduledTest& isScheduled) {
  const DateTime firstDay = today();
  // Keys computed once per task: the comparison runs n log n times.
  struct Key {
    bool completed;
    bool scheduled;
    int category;
    DateTime due;
    DateTime createdAt;
  };
  std::vector<Key> keys;
  keys.reserve(tasks.size());
  for (const auto& t : tasks) {
    const bool dependedOn = dependedUpon.contains(t->id);
    // Lower sorts first: 0 overdue and waited on, 1 overdue, 2 due and waited on, 3 due, 4 the
    // rest. Category 4 gets an empty due moment, which the comparison never reads.
    int category = 4;
    if (t->isOverdue(firstDay)) {
      category = dependedOn ? 0 : 1;
    } else if (t->dueDate) {
      category = dependedOn ? 2 : 3;
    }
    keys.push_back({t->isCompleted, isScheduled(*t), category,
                    category < 4 ? *t->dueMoment() : DateTime(), t->createdAt});
  }
  // Indices are sorted instead of tasks, so each key stays at its task's position. Full ties keep
  // the input order.
  std::vector<std::size_t> order(tasks.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t ia, std::size_t ib) {
    const Key& a = keys[ia];
    const Key& b = keys[ib];
    if (a.completed != b.completed) return !a.completed;
    if (a.scheduled != b.scheduled) return !a.scheduled;
    if (a.category != b.category) return a.category < b.category;
    if (a.category < 4 && a.due != b.due) return a.due < b.due;
    return a.createdAt < b.createdAt;
  });
  TaskList sorted;
  sorted.reserve(tasks.size());
  for (std::size_t i : order) sorted.push_back(tasks[i]);
  return dependentsBelowPrereqs(std::move(sorted));
}

// A topological sort that always places the ready task with the lowest sorted position. For A, B,
// C where A waits on C, B and C are ready first, and placing C releases A: the result is B, C, A.
TaskService::TaskList TaskService::dependentsBelowPrereqs(TaskList sorted) {
  const std::size_t n = sorted.size();
  if (n < 2) return sorted;
  if (std::all_of(sorted.begin(), sorted.end(),
                  [](const TaskPtr& t) { return t->dependencyIds.isEmpty(); })) {
    return sorted;
  }
  QHash<QString, std::size_t> position;
  position.reserve(static_cast<qsizetype>(n));
  for (std::size_t i = 0; i < n; ++i) position.insert(sorted[i]->id, i);

  // Edge lists are only built once the list holds a link between members.
  std::vector<std::vector<std::size_t>> successors;
  std::vector<int> waiting;
  for (std::size_t i = 0; i < n; ++i) {
    if (sorted[i]->isCompleted) continue;
    for (const QString& id : sorted[i]->dependencyIds) {
      const auto it = position.constFind(id);
      // A prerequisite outside the list cannot be placed, and a task waiting on itself would never
      // become ready, so neither makes an edge.
      if (it == position.cend() || *it == i) continue;
      const Task& prerequisite = *sorted[*it];
      // Finished tasks sort to the bottom; an edge from one would drag its open dependents down
      // below it.
      if (prerequisite.isCompleted || prerequisite.archived) continue;
      if (successors.empty()) {
        successors.resize(n);
        waiting.assign(n, 0);
      }
      // An id listed twice adds two edges and two waits, which cancel out when the prerequisite is
      // placed.
      successors[*it].push_back(i);
      ++waiting[i];
    }
  }
  if (successors.empty()) return sorted;

  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
  for (std::size_t i = 0; i < n; ++i) {
    if (waiting[i] == 0) ready.push(i);
  }
  std::vector<bool> placed(n, false);
  TaskList out;
  out.reserve(n);
  while (!ready.empty()) {
    const std::size_t p = ready.top();
    ready.pop();
    out.push_back(sorted[p]);
    placed[p] = true;
    for (std::size_t s : successors[p]) {
      if (--waiting[s] == 0) ready.push(s);
    }
  }
  // Whatever is left waits in a cycle: it keeps its sorted order.
  for (std::size_t i = 0; i < n && out.size() < n; ++i) {
    if (!placed[i]) out.push_back(sorted[i]);
  }
  return out;
}

}  // namespace lumenfold
