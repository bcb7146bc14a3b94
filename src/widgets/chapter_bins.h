#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "models/month_grid_math.h"
#include "util/date_time.h"

namespace lumenfold {

class AppState;
class Chapter;
class Task;
struct SubtaskDrag;

// Items `columns` to a row, the last row padded with empty cells; no rows
// without a column.
template <typename T>
std::vector<std::vector<std::optional<T>>> chapterGridRows(const std::vector<T>& items,
                                                           int columns) {
  std::vector<std::vector<std::optional<T>>> rows;
  if (columns < 1) return rows;
  for (std::size_t i = 0; i < items.size(); i += std::size_t(columns)) {
    std::vector<std::optional<T>> row(static_cast<std::size_t>(columns));
    for (std::size_t c = 0; c < row.size() && i + c < items.size(); ++c) row[c] = items[i + c];
    rows.push_back(std::move(row));
  }
  return rows;
}

// Where the planning board puts its day columns, the opened chapter's bin
// and the chapter bands, for a board of a given size.
struct ChapterBoardLayout {
  struct Band {
    std::shared_ptr<Chapter> chapter;
    int lane = 0;
    QRectF box;
    // Lifted above the open bin.
    bool raised = false;
    // The band of the opened chapter; it joins its bin.
    bool open = false;
    bool startsBefore = false;
    bool endsAfter = false;
  };
  struct Bin {
    std::shared_ptr<Chapter> chapter;
    QRectF box;
    int columns = 0;
  };

  // False when the board is too small for any column.
  bool shown = false;
  // One box per shown day, in order.
  QList<QRectF> dayColumns;
  std::optional<Bin> bin;
  // In the order of the lanes; later ones lie on top.
  std::vector<Band> bands;
};

constexpr double kBoardGutter = 48;
constexpr double kBoardMinDayHeight = 72;
constexpr double kBoardLaneHeight = 22;
constexpr double kBoardBandHeight = 21;
constexpr double kBoardMinBinHeight = 56;

// `lanes` come from chapterBandLanes over the chapters that overlap `days`
// (consecutive). An opened chapter without a lane lays out as if none were
// opened.
ChapterBoardLayout chapterBoardLayout(QSizeF size, const QList<DateTime>& days,
                                      const std::vector<ChapterLane>& lanes,
                                      const std::optional<QString>& openedChapterId);

// Refuses only a task already filed under the chapter with no day, since a
// drop would change nothing.
bool acceptsIntoChapter(const Task& task, const Chapter& chapter);

// Files the tasks, with their whole batches, under the chapter and takes
// them off their days, in one undo step "Add to chapter".
void moveTasksToChapter(AppState& state, const std::vector<std::shared_ptr<Task>>& tasks,
                        const std::shared_ptr<Chapter>& chapter);

// Makes the dragged subtask an undated task of the chapter in one undo step
// "Promote into chapter".
void promoteSubtaskToChapter(AppState& state, const SubtaskDrag& drag,
                             const std::shared_ptr<Chapter>& chapter);

}  // namespace lumenfold
