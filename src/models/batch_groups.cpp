/*
 * Groups tasks in two passes: the first collects each batch's members, the second walks the list
 * again and emits units in its order. The list A1, x, A2 gives the stack A1, A2 and then x.
 */
#include "models/batch_groups.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <algorithm>

#include "models/task.h"

namespace lumenfold {

std::vector<BatchRenderUnit> batchRenderUnits(const std::vector<std::shared_ptr<Task>>& tasks) {
  QHash<QString, std::vector<std::shared_ptr<Task>>> groups;
  for (const std::shared_ptr<Task>& task : tasks)
    if (task->batchId) groups[*task->batchId].push_back(task);

  std::vector<BatchRenderUnit> units;
  QSet<QString> emitted;
  for (const std::shared_ptr<Task>& task : tasks) {
    if (!task->batchId) {
      units.emplace_back(SingleTaskUnit{task});
      continue;
    }
    const QString& id = *task->batchId;
    if (emitted.contains(id)) continue;
    emitted.insert(id);
    // The group is moved out below; `emitted` keeps later members from reaching the emptied
    // vector.
    std::vector<std::shared_ptr<Task>>& group = groups[id];
    if (group.size() == 1) {
      units.emplace_back(SingleTaskUnit{task});
      continue;
    }
    std::stable_sort(group.begin(), group.end(), Task::byBatchOrderThenId);
    units.emplace_back(BatchStackUnit{std::move(group)});
  }
  return units;
}

}  // namespace lumenfold
