/*
 * Fills one list by running the same walk over up to three sources in turn, and stops as soon as
 * the list is full. The result and the set of seen ids are shared by the walks, so a task found in
 * two sources keeps the place the earlier one gave it.
 */
#include "state/app_state/do_now_suggestions.h"

#include "models/chapter.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"

namespace lumenfold {

using TaskList = std::vector<std::shared_ptr<Task>>;

TaskList doNowSuggestions(AppState& app, std::optional<int> freeMinutes, int slotCount,
                          const QSet<QString>& dismissedIds) {
  const DateTime today = logicalToday(app.dayStartMinutes());
  TaskList result;
  QSet<QString> seen;

  const auto acceptable = [&](const Task& task) {
    if (app.taskIsScheduled(task) || task.isCompleted) return false;
    if (!app.dependenciesComplete(task)) return false;
    // The limit is inclusive: with 30 free minutes a 30-minute task passes and a 31-minute one
    // does not.
    if (freeMinutes && task.estimatedMinutes > *freeMinutes) return false;
    return !dismissedIds.contains(task.id);
  };
  // False once the slotCount are full.
  const auto walk = [&](const TaskList& source) {
    for (const auto& task : source) {
      if (int(result.size()) >= slotCount) return false;
      if (seen.contains(task->id)) continue;
      // Marked before the test, so a task turned down in one source is not tested again in a later
      // one.
      seen.insert(task->id);
      if (acceptable(*task)) result.push_back(task);
    }
    return true;
  };

  if (!walk(app.tasksOn(today))) return result;
  if (const auto chapter = app.chapterContaining(today)) {
    if (!walk(app.tasksForChapter(*chapter))) return result;
  }
  TaskList outsideChapters = app.backlog();
  std::erase_if(outsideChapters, [&](const auto& t) { return app.taskInActiveChapter(*t); });
  walk(outsideChapters);
  return result;
}

}  // namespace lumenfold
