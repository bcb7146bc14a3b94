#include "state/app_state/do_now_suggestions.h"

#include "models/chapter.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/services/chapter_service.h"
#include "state/services/task/task_service.h"
#include "util/dates.h"

namespace lumenfold {
namespace {

using TaskList = std::vector<std::shared_ptr<Task>>;

// The model's day queries, as far as the suggestions need them; goal and
// project visibility join `listed` once the model answers them.
bool listed(AppState& app, const Task& task) {
  return !task.parentId && !task.archived && app.calendarVisible(task.calendarId);
}

TaskList sortedListed(AppState& app, const std::function<bool(const Task&)>& keep) {
  TaskList out;
  for (const auto& task : app.taskStore().live()) {
    if (listed(app, *task) && keep(*task)) out.push_back(task);
  }
  return TaskService::sortTasks(out, app.dependedUpon(),
                                [&app](const Task& t) { return app.taskIsScheduled(t); });
}

TaskList tasksOn(AppState& app, DateTime day) {
  return sortedListed(
      app, [day](const Task& t) { return t.assignedDate && sameDay(*t.assignedDate, day); });
}

TaskList backlog(AppState& app) {
  return sortedListed(app, [](const Task& t) { return !t.assignedDate; });
}

// Filed under a live chapter of a visible calendar that ends today or later.
bool taskInActiveChapter(AppState& app, const Task& task, DateTime today) {
  if (!task.chapterId) return false;
  const auto chapter = app.chapterStore().byId(*task.chapterId);
  if (!chapter || !app.calendarVisible(chapter->calendarId)) return false;
  return !(dateOnly(chapter->endDate) < dateOnly(today));
}

}  // namespace

TaskList doNowSuggestions(AppState& app, std::optional<int> freeMinutes, int slotCount,
                          const QSet<QString>& dismissedIds) {
  const DateTime today = logicalToday(app.dayStartMinutes);
  TaskList result;
  QSet<QString> seen;

  const auto acceptable = [&](const Task& task) {
    if (app.taskIsScheduled(task) || task.isCompleted) return false;
    if (!app.taskService().dependenciesComplete(task)) return false;
    if (freeMinutes && task.estimatedMinutes > *freeMinutes) return false;
    return !dismissedIds.contains(task.id);
  };
  // False once the slotCount are full.
  const auto walk = [&](const TaskList& source) {
    for (const auto& task : source) {
      if (int(result.size()) >= slotCount) return false;
      if (seen.contains(task->id)) continue;
      seen.insert(task->id);
      if (acceptable(*task)) result.push_back(task);
    }
    return true;
  };

  if (!walk(tasksOn(app, today))) return result;
  if (const auto chapter = app.chapterService().chapterContaining(today)) {
    if (!walk(app.chapterService().tasksForChapter(*chapter))) return result;
  }
  TaskList outsideChapters = backlog(app);
  std::erase_if(outsideChapters,
                [&](const auto& t) { return taskInActiveChapter(app, *t, today); });
  walk(outsideChapters);
  return result;
}

}  // namespace lumenfold
