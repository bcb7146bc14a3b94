#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/batch_groups.h"
#include "models/month_grid_math.h"
#include "util/date_time.h"
#include "util/height_index.h"
#include "widgets/kit/task_list_shared.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

class AddDropZone;
class AppState;
class Chapter;
class DayTaskColumn;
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

// A chapter's band on the board: a tap opens or closes its bin, and it
// files dropped tasks and subtasks under the chapter.
class ChapterBand : public ThemedView {
  Q_OBJECT

 public:
  struct Fields {
    std::shared_ptr<Chapter> chapter;
    bool isOpen = false;
    bool startsBefore = false;
    bool endsAfter = false;
    std::function<void()> onTap;
  };

  ChapterBand(AppState& app, Fields fields, QWidget* parent = nullptr);

  const Fields& fields() const { return fields_; }
  void setFields(Fields fields);
  // An accepted task or a subtask hovers over the band.
  bool dropHovering() const { return dropHovering_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  AppState& app_;
  Fields fields_;
  bool dropHovering_ = false;
};

// The tasks of a chapter bin in rows of one cell per day column, made only
// for the rows in or near the view.
class ChapterTaskGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  using TaskPtr = std::shared_ptr<Task>;

  explicit ChapterTaskGrid(QWidget* parent = nullptr);

  void setTasks(std::vector<TaskPtr> tasks);
  void setColumns(int columns);
  const std::vector<TaskPtr>& tasks() const { return tasks_; }
  int columns() const { return columns_; }
  int rowCount() const { return int(rows_.size()); }
  // The widgets shown now, by unit key.
  const QHash<QString, QWidget*>& liveUnits() const { return live_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void regroup();
  void relayout();
  void layRows();
  int estimatedRowHeight() const;
  int contentHeight() const;
  void syncScrollBar();

  std::vector<TaskPtr> tasks_;
  // The same tasks, shared with every card for its Shift-click ranges.
  OrderedTasks ordered_;
  int columns_ = 1;
  std::vector<std::vector<std::optional<BatchRenderUnit>>> rows_;
  // Measured at `measuredWidth_`, by row.
  HeightIndex heights_;
  int measuredWidth_ = -1;
  QHash<QString, QWidget*> live_;
  // Out of view, kept for a while under their keys.
  QHash<QString, QWidget*> spare_;
  // The widgets already handed the current tasks: scrolling moves them
  // without handing them the whole list again.
  QSet<QWidget*> handed_;
  bool laying_ = false;
};

// The opened chapter's bin under its band: an add zone and the chapter's
// tasks in a grid as wide as the chapter's day columns.
class ChapterBin : public ThemedView {
  Q_OBJECT

 public:
  static constexpr int kAddZoneHeight = 28;
  static constexpr int kAddZoneIcon = tokens::kIconSm;

  ChapterBin(AppState& app, std::shared_ptr<Chapter> chapter, int columns,
             QWidget* parent = nullptr);

  const std::shared_ptr<Chapter>& chapter() const { return chapter_; }
  int columns() const { return grid_->columns(); }
  void setColumns(int columns) { grid_->setColumns(columns); }
  bool dropHovering() const { return dropHovering_; }
  AddDropZone* addZone() const { return addZone_; }
  ChapterTaskGrid* grid() const { return grid_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void scheduleRebuild();
  void rebuild();

  AppState& app_;
  std::shared_ptr<Chapter> chapter_;
  QueuedBuild rebuildLater_{this, [this] { rebuild(); }};
  // A change seen while hidden is built when the bin shows again.
  bool stale_ = true;
  bool dropHovering_ = false;
  AddDropZone* addZone_;
  ChapterTaskGrid* grid_;
  QWidget* emptyHint_;
};

// The planning board under the week grid: a bin per shown day and a band
// per chapter over them; a tap on a band opens that chapter's bin under
// it. Its height may change on every frame of the bins bar's drag: it only
// places its children again then.
class DayAndChapterBins : public QWidget {
  Q_OBJECT

 public:
  explicit DayAndChapterBins(QList<DateTime> days, QWidget* parent = nullptr);
  ~DayAndChapterBins() override;

  const QList<DateTime>& days() const { return days_; }
  void setDays(QList<DateTime> days);
  const std::optional<QString>& openedChapterId() const { return openedChapterId_; }
  // The chapter's bin opens, or closes when it was open.
  void toggleChapter(const QString& chapterId);

  // The day bins in day order, the bands in lane order and the open bin,
  // as shown now (hidden ones left out).
  QList<DayTaskColumn*> columns() const;
  std::vector<ChapterBand*> bands() const;
  ChapterBin* bin() const;
  const ChapterBoardLayout& layout() const { return layout_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void attachScopes(bool required);
  void scheduleRefresh();
  void refresh();
  void relayout();
  // Each answers whether it made a child, which then lies on top.
  bool placeColumns();
  bool placeBin();
  bool placeBands();

  QPointer<AppState> app_;
  QList<DateTime> days_;
  std::optional<QString> openedChapterId_;
  QueuedBuild refreshLater_{this, [this] { refresh(); }};
  std::vector<ChapterLane> lanes_;
  ChapterBoardLayout layout_;
  QList<DayTaskColumn*> columns_;
  QHash<QString, ChapterBand*> bands_;
  // The ids of the bands in their stacking order.
  QStringList bandOrder_;
  ChapterBin* bin_ = nullptr;
};

}  // namespace lumenfold
