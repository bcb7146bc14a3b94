#pragma once

#include <memory>
#include <variant>
#include <vector>

namespace lumenfold {

class Task;

// A task shown alone.
struct SingleTaskUnit {
  std::shared_ptr<Task> task;
};

// The members of one batch found in a list, two or more, in batch order.
struct BatchStackUnit {
  std::vector<std::shared_ptr<Task>> tasks;
};

using BatchRenderUnit = std::variant<SingleTaskUnit, BatchStackUnit>;

// Splits an ordered list into lone tasks and whole batches. A batch stands
// where its first member stood; a batch with one member in the list is a
// lone task. Only the given tasks are grouped.
std::vector<BatchRenderUnit> batchRenderUnits(const std::vector<std::shared_ptr<Task>>& tasks);

}  // namespace lumenfold
