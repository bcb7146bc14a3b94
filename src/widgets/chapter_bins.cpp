/*
 * Computes where a board's day columns, chapter bands and opened bin go, and carries out drops
 * onto a chapter. The layout is pure geometry: size, days, lanes and the opened id go in, boxes
 * come out, and no app state is touched. The two drop functions do change the state, each inside a
 * single undo transaction that ends in setTaskChapter for the tasks that still need it. The
 * acceptance test changes nothing and looks only at the task's chapter and day.
 */
#include "widgets/chapter_bins.h"

#include <algorithm>

#include "models/chapter.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "widgets/selection_actions.h"
#include "widgets/task_drags.h"

namespace lumenfold {

ChapterBoardLayout chapterBoardLayout(QSizeF size, const QList<DateTime>& days,
                                      const std::vector<ChapterLane>& lanes,
                                      const std::optional<QString>& openedChapterId) {
  const double W = size.width();
  const double H = size.height();
  ChapterBoardLayout layout;
  const auto n = double(days.size());
  // Every column needs at least one pixel beside the gutter, so seven days need a width of 55;
  // below that the layout goes back empty.
  if (days.isEmpty() || H < kBoardMinDayHeight || W - kBoardGutter < n) return layout;
  layout.shown = true;
  const double colW = (W - kBoardGutter) / n;
  const auto columnBox = [&](const ChapterColumns& cols, double top, double height) {
    return QRectF(kBoardGutter + cols.first * colW, top, (cols.last - cols.first + 1) * colW,
                  height);
  };

  int laneCount = 0;
  for (const ChapterLane& l : lanes) laneCount = std::max(laneCount, l.lane + 1);
  const double dayBinsH = H - laneCount * kBoardLaneHeight;
  const bool bands = laneCount > 0 && dayBinsH >= kBoardMinDayHeight;
  // Without room for the bands the day columns take the whole height.
  QList<double> dayHeights(days.size(), bands ? dayBinsH : H);

  const ChapterLane* opened = nullptr;
  if (bands && openedChapterId) {
    const auto it = std::find_if(lanes.begin(), lanes.end(),
                                 [&](const ChapterLane& l) { return l.chapter->id == *openedChapterId; });
    if (it != lanes.end()) opened = &*it;
  }
  const int openedLane = opened ? opened->lane : -1;

  double binTop = 0;
  if (opened) {
    const double binBottom = H - std::max(openedLane, 0) * kBoardLaneHeight;
    // With H 300, two lanes and lane 0 opened, binBottom is 300, maxTop 222 and minTop 94, so
    // binTop becomes 150 and the bin box spans 172 to 300.
    const double maxTop = binBottom - kBoardLaneHeight - kBoardMinBinHeight;
    const double minTop = kBoardMinDayHeight + (laneCount - openedLane - 1) * kBoardLaneHeight;
    // std::clamp needs its lower bound not to exceed the upper one. When they cross there is no
    // bin, and the bands stay at the bottom.
    if (maxTop >= minTop) {
      binTop = std::clamp(H / 2, minTop, maxTop);
      const ChapterColumns cols = chapterBinCols(*opened->chapter, days);
      layout.bin = ChapterBoardLayout::Bin{
          opened->chapter,
          columnBox(cols, binTop + kBoardLaneHeight, binBottom - binTop - kBoardLaneHeight),
          cols.last - cols.first + 1};
      for (int i = cols.first; i <= cols.last; ++i)
        dayHeights[i] = std::min(dayHeights[i], binTop);
    }
  }

  if (bands) {
    for (const ChapterLane& l : lanes) {
      const ChapterColumns cols = chapterBinCols(*l.chapter, days);
      ChapterBoardLayout::Band band{l.chapter, l.lane, {}, false, false, cols.startsBefore,
                                    cols.endsAfter};
      band.raised = layout.bin && l.lane >= openedLane;
      band.open = layout.bin && &l == opened;
      const double top = band.raised ? binTop - (l.lane - openedLane) * kBoardLaneHeight
                                     : H - (l.lane + 1) * kBoardLaneHeight;
      band.box = columnBox(cols, top, kBoardBandHeight).adjusted(1, 0, -1, 0);
      // The day columns under a band raised above the bin end where it begins.
      if (band.raised && l.lane > openedLane)
        for (int i = cols.first; i <= cols.last; ++i) dayHeights[i] = std::min(dayHeights[i], top);
      layout.bands.push_back(std::move(band));
    }
  }

  for (qsizetype i = 0; i < days.size(); ++i)
    layout.dayColumns.append(QRectF(kBoardGutter + double(i) * colW, 0, colW, dayHeights[i]));
  return layout;
}

bool acceptsIntoChapter(const Task& task, const Chapter& chapter) {
  return !(task.chapterId == chapter.id && !task.assignedDate);
}

void moveTasksToChapter(AppState& state, const std::vector<std::shared_ptr<Task>>& tasks,
                        const std::shared_ptr<Chapter>& chapter) {
  // Returning before transact keeps an empty set from opening an undo step.
  const TaskList expanded = expandBatches(state, tasks);
  if (expanded.empty()) return;
  state.undo().transact(QStringLiteral("Add to chapter"), [&] {
    for (const std::shared_ptr<Task>& task : expanded) {
      // The day is cleared before the chapter check, so a task already in this chapter but still
      // on a day leaves that day too.
      if (task->assignedDate) state.assignTaskToDate(task->id, std::nullopt);
      if (task->chapterId == chapter->id) continue;
      state.setTaskChapter(task, chapter);
    }
  });
}

void promoteSubtaskToChapter(AppState& state, const SubtaskDrag& drag,
                             const std::shared_ptr<Chapter>& chapter) {
  const std::shared_ptr<Task> parent = state.taskById(drag.parentId);
  const std::shared_ptr<Task> subtask = state.taskById(drag.subtaskId);
  // The drag carries ids only, so either task may no longer be found by the time of the drop.
  if (!parent || !subtask) return;
  state.undo().transact(QStringLiteral("Promote into chapter"), [&] {
    // Promotion may yield no task; the chapter is set only on one that was really made.
    if (const std::shared_ptr<Task> promoted = state.promoteSubtask(parent, subtask))
      state.setTaskChapter(promoted, chapter);
  });
}

}  // namespace lumenfold
