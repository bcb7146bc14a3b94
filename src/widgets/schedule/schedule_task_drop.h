#pragma once

#include <qcoro/qcorotask.h>

#include <QPoint>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "widgets/schedule/schedule_view.h"

class QPainter;
class QRect;

namespace lumenfold {

class AppState;
class Task;

// A task dragged in through the drag manager: the preview of what a drop
// would make, and the drop that schedules the task or adds it to an event.
class ScheduleTaskDrop {
 public:
  using Hover = ScheduleView::TaskHover;
  using Piece = ScheduleView::TaskHoverPiece;

  // `repaint` is told each content box the preview leaves or enters; `over`
  // whether a task hovers the grid.
  ScheduleTaskDrop(ScheduleView& view, AppState& app, std::function<const Theme&()> theme,
                   std::function<void(const QRectF&)> repaint, std::function<void(bool)> over);

  const std::optional<Hover>& hover() const { return hover_; }
  // Hides the preview and turns the now magnet off.
  void clear();
  // With drop-to-bin on, dates each task without a day or a chapter to the
  // column's day.
  void assignToBin(const std::vector<std::shared_ptr<Task>>& tasks, int column);
  void moved(const QString& taskId, QPoint global);
  void left();
  void dropped(const QString& taskId, QPoint global);
  // What the hovering task would become, as painted.
  QList<Piece> pieces() const;
  void paint(QPainter& p, const QRect& exposed) const;

 private:
  // The preview for a pointer at a global point; false when none.
  bool hoverAt(const QString& taskId, QPoint global);
  void setHover(std::optional<Hover> next);
  std::optional<QRectF> dirtyBox() const;
  QList<Piece> batchPieces(const Task& task, int minute, double left, double width) const;
  QCoro::Task<> run(QString taskId, QPoint global);

  ScheduleView& view_;
  AppState& app_;
  const ScheduleGeometry& geo_;
  std::function<const Theme&()> theme_;
  std::function<void(const QRectF&)> repaint_;
  std::function<void(bool)> over_;
  std::optional<Hover> hover_;
  bool taskOver_ = false;
};

}  // namespace lumenfold
