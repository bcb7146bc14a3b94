/*
 * Chains tasks into ordered batches. There is no batch record: members carry the same batchId, and
 * the chain is rebuilt on demand by scanning the live tasks and sorting them. The mutating methods
 * check the edit right, change the tasks in place and then touch them together in one call. Chains
 * must be read before any batchId changes, because the scan finds members by that id.
 */
#include <algorithm>

#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/services/task/task_service.h"
#include "state/stores/task_store.h"
#include "util/day_minutes.h"

namespace lumenfold {

namespace {

constexpr int kMaxGapMinutes = kMinutesPerDay;

void leaveBatch(Task& task) {
  task.batchId.reset();
  task.batchOrder = 0;
  task.batchGapBefore = 0;
}

}  // namespace

// A member that is no longer live drops out without the others being renumbered, so batchOrder
// values can have holes. Only their relative order matters.
TaskService::TaskList TaskService::batchMembers(const QString& batchId) const {
  TaskList out;
  for (const auto& t : tasks_.live()) {
    if (t->batchId == batchId) out.push_back(t);
  }
  std::sort(out.begin(), out.end(), Task::byBatchOrderThenId);
  return out;
}

// An unbatched task counts as a chain of one. A batched task that is no longer live is missing
// from its own chain, so the result can be empty.
TaskService::TaskList TaskService::batchOf(const TaskPtr& task) const {
  return task->batchId ? batchMembers(*task->batchId) : TaskList{task};
}

// Returns the message to show, or nullopt when the append is allowed, and changes nothing. The
// size test comes last because it may scan the live tasks twice unless the chains are handed in.
std::optional<QString> TaskService::batchAppendRefusal(const TaskPtr& dragged,
                                                       const TaskPtr& target,
                                                       BatchChains chains) const {
  if (target->id == dragged->id) return QStringLiteral("A task can't batch with itself.");
  if (target->parentId || dragged->parentId) {
    return QStringLiteral("Subtasks can't join a batch.");
  }
  // Two unbatched tasks both hold nullopt and would compare equal, hence the first test.
  if (target->batchId && target->batchId == dragged->batchId) {
    return QStringLiteral("Those tasks are already batched together.");
  }
  if (target->shareId != dragged->shareId) {
    return QStringLiteral(
        "Tasks can only batch inside the same shared space — move it there first.");
  }
  // Both tasks have the same shareId by now, so one check covers them.
  if (!canEdit(target->shareId)) return QStringLiteral("This shared space is view-only for you.");
  const std::size_t targetSize =
      chains.targetChain ? chains.targetChain->size() : batchOf(target).size();
  const std::size_t draggedSize =
      chains.draggedChain ? chains.draggedChain->size() : batchOf(dragged).size();
  // A chain of 4 takes 2 more, but 4 + 3 = 7 is refused. The message spells out the limit and must
  // change with kMaxBatchSize.
  if (targetSize + draggedSize > kMaxBatchSize)
    return QStringLiteral("A batch holds at most 6 tasks.");
  return std::nullopt;
}

std::optional<QString> TaskService::appendToBatch(const TaskPtr& dragged, int gapMinutes,
                                                  const TaskPtr& target) {
  const TaskList targetChain = batchOf(target);
  const TaskList draggedChain = batchOf(dragged);
  // A task deleted by a merge mid-drag leaves nothing to move.
  if (targetChain.empty() || draggedChain.empty()) return std::nullopt;
  if (auto refusal = batchAppendRefusal(
          dragged, target, {.draggedChain = &draggedChain, .targetChain = &targetChain})) {
    return refusal;
  }
  const QString batchId = target->batchId.value_or(MutationTracker::newId());
  TaskList members = targetChain;
  members.insert(members.end(), draggedChain.begin(), draggedChain.end());
  // Numbers run on through both chains: a target of three keeps 0 to 2 and two dragged tasks get 3
  // and 4.
  for (std::size_t i = 0; i < members.size(); ++i) {
    members[i]->batchId = batchId;
    members[i]->batchOrder = static_cast<int>(i);
  }
  // Only the head of the dragged chain gets the new gap; gaps inside that chain stay as they were.
  draggedChain.front()->batchGapBefore = std::clamp(gapMinutes, 0, kMaxGapMinutes);
  // Dragged tasks take the target's day and chapter. A dated one is claimed for the current user,
  // while a shared one left undated loses its claims.
  for (const auto& t : draggedChain) {
    if (t->assignedDate == target->assignedDate && t->chapterId == target->chapterId) continue;
    t->assignedDate = target->assignedDate;
    t->chapterId = target->chapterId;
    if (t->assignedDate) {
      claimFor(*t);
    } else if (t->shareId) {
      t->claimedBy.clear();
    }
  }
  tracker_.touch(TouchList(members.begin(), members.end()));
  return std::nullopt;
}

void TaskService::removeFromBatch(const TaskPtr& task, bool derived) {
  if (!task->batchId || !canEdit(task->shareId)) return;
  TaskList rest = batchMembers(*task->batchId);
  std::erase_if(rest, [&](const TaskPtr& t) { return t->id == task->id; });
  leaveBatch(*task);
  if (rest.size() >= 2) {
    // Closes the hole: taking 1 out of 0, 1, 2 leaves 0, 2, which becomes 0, 1. The new head has
    // nothing before it, so its gap goes to zero.
    for (std::size_t i = 0; i < rest.size(); ++i) rest[i]->batchOrder = static_cast<int>(i);
    rest.front()->batchGapBefore = 0;
  } else {
    // No batch of one survives.
    for (const auto& t : rest) leaveBatch(*t);
  }
  TouchList changed{task};
  changed.insert(changed.end(), rest.begin(), rest.end());
  if (derived) {
    tracker_.touchDerived(changed);
  } else {
    tracker_.touch(changed);
  }
}

void TaskService::dissolveBatch(const QString& batchId) {
  const TaskList members = batchMembers(batchId);
  if (members.empty() || !canEdit(members.front()->shareId)) return;
  for (const auto& t : members) leaveBatch(*t);
  tracker_.touch(TouchList(members.begin(), members.end()));
}

void TaskService::setBatchGap(const TaskPtr& task, int minutes) {
  if (!task->batchId || !canEdit(task->shareId)) return;
  // Clamping comes before the comparison, so -5 on a gap of 0 counts as no change.
  const int gap = std::clamp(minutes, 0, kMaxGapMinutes);
  if (gap == task->batchGapBefore) return;
  task->batchGapBefore = gap;
  tracker_.touch({task});
}

}  // namespace lumenfold
