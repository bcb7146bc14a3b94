/*
 * Checks how a flat task list becomes render units: lone tasks and stacks of tasks that share a
 * batch. Short codes build the input, and the resulting units are turned back into strings, so
 * that a case reads as one list against another.
 */
#include "models/batch_groups.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "models/task.h"

namespace lumenfold {
namespace {

using TaskPtr = std::shared_ptr<Task>;

// "a" is a lone task; "B1:2" is member of batch B with batchOrder 2.
TaskPtr member(const QString& code) {
  Task::Args args{.id = code, .name = code, .estimatedMinutes = 15};
  const QStringList parts = code.split(QLatin1Char(':'));
  if (parts.size() == 2) {
    // "B2:2" gives batch "B" and order 2, while the id stays "B2:2". The digit before the colon
    // just keeps ids apart, and the batch name must be a single character.
    args.batchId = parts[0].left(1);
    args.batchOrder = parts[1].toInt();
  }
  return std::make_shared<Task>(std::move(args));
}

// Units written as "a" for a lone task and "[x y]" for a stack.
QStringList describe(const std::vector<BatchRenderUnit>& units) {
  QStringList out;
  for (const BatchRenderUnit& unit : units) {
    // A unit holds one of two alternatives. The lone task has to be ruled out first, because
    // std::get throws when the variant holds the other one.
    if (const auto* single = std::get_if<SingleTaskUnit>(&unit)) {
      out << single->task->id;
      continue;
    }
    QStringList ids;
    for (const TaskPtr& t : std::get<BatchStackUnit>(unit).tasks) ids << t->id;
    out << QLatin1Char('[') + ids.join(QLatin1Char(' ')) + QLatin1Char(']');
  }
  return out;
}

TEST(BatchGroupsTest, SplitsAListIntoLoneTasksAndWholeBatches) {
  struct Case {
    const char* name;
    QStringList list;
    QStringList units;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"lone tasks keep their order", {"a", "b"}, {"a", "b"}},
      {"the only listed member of a batch is a lone card", {"a", "B1:1", "b"}, {"a", "B1:1", "b"}},
      {"a split batch stands at its first member, in batch order",
       {"a", "B2:2", "b", "B1:1", "c", "B3:3"},
       {"a", "[B1:1 B2:2 B3:3]", "b", "c"}},
      {"equal batch orders fall back to the id",
       {"Bz:1", "By:1", "Bx:0"},
       {"[Bx:0 By:1 Bz:1]"}},
      {"two batches interleaved",
       {"C2:2", "B1:1", "C1:1", "B2:2"},
       {"[C1:1 C2:2]", "[B1:1 B2:2]"}},
  };
  // In the interleaved case C2:2 is met first, so the stack for C comes before the one for B,
  // though inside it C1:1 leads by batch order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TaskPtr> tasks;
    for (const QString& code : c.list) tasks.push_back(member(code));
    EXPECT_EQ(describe(batchRenderUnits(tasks)), c.units);
  }
}

}  // namespace
}  // namespace lumenfold
