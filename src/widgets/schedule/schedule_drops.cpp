// Where drags land on the grid.
#include <QPainter>
#include <algorithm>

#include "models/event.h"
#include "util/dates.h"
#include "util/day_minutes.h"
#include "widgets/kit/theme.h"
#include "widgets/schedule/schedule_drop.h"
#include "widgets/schedule/schedule_task_drop.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold {

// Has to run before the forwarding methods below are used, since they dereference drop_ without a
// check. Both the ghost and its repaints work on content boxes, which layerDirtyRect turns into
// the canvas area to update.
void ScheduleView::installDropTargets() {
  drop_ = std::make_unique<ScheduleDrop>(
      *this, app_, [this]() -> const Theme& { return theme(); },
      [this](const QRectF& box) { canvas_->update(layerDirtyRect(box)); },
      [this] { emit moveHoverChanged(); });
  setLayerPainter(Layer::MoveGhost,
                  [this](QPainter& p, const QRect& exposed) { drop_->paintGhost(p, exposed); });
}

const std::optional<ScheduleView::MoveHover>& ScheduleView::moveHover() const {
  return drop_->hover();
}

void ScheduleView::eventDragMoved(const QString& eventId, QPoint global) {
  drop_->moved(eventId, global);
}

void ScheduleView::eventDragLeft() { drop_->left(); }

QString ScheduleView::moveGhostLabel(int col, const Event& event, int min) const {
  return drop_->ghostLabel(col, event, min);
}

bool ScheduleView::dropHoverShown() const { return drop_->borderShown(); }

void ScheduleView::installTaskDrops() {
  // The last callback goes through drop_, which owns the one border shared by both kinds of drag,
  // so drop_ must exist before a task hovers.
  taskDrop_ = std::make_unique<ScheduleTaskDrop>(
      *this, app_, [this]() -> const Theme& { return theme(); },
      [this](const QRectF& box) { canvas_->update(layerDirtyRect(box)); },
      [this](bool over) { drop_->setTaskOver(over); });
  setLayerPainter(Layer::TaskHover,
                  [this](QPainter& p, const QRect& exposed) { taskDrop_->paint(p, exposed); });
}

const std::optional<ScheduleView::TaskHover>& ScheduleView::taskHover() const {
  return taskDrop_->hover();
}

void ScheduleView::taskDragMoved(const QString& taskId, QPoint global) {
  taskDrop_->moved(taskId, global);
}

void ScheduleView::taskDragLeft() { taskDrop_->left(); }

QList<ScheduleView::TaskHoverPiece> ScheduleView::taskHoverPieces() const {
  return taskDrop_->pieces();
}

std::shared_ptr<Event> ScheduleView::eventAt(int column, double minute, double x) const {
  const auto& colEvents = layout_.columnEvents();
  if (column < 0 || column >= colEvents.size()) return nullptr;
  // Short events can be hit over at least 18 pixels of height. If those stand for 18 minutes, a
  // 5-minute event at 600 takes hits up to 618.
  const double minExtent = geo_.yToMinutes(18);
  std::shared_ptr<Event> found;
  for (const auto& e : colEvents[column]) {
    if (e->durationMinutes <= 0 || ghostPassThrough(*e)) continue;
    const double top = geo_.winMinutes(e->start);
    const double extent = std::max<double>(e->durationMinutes, minExtent);
    const auto [left, width] = slotRect(column, e->id);
    // The loop goes on after a match, so where events overlap the last one in the column's list
    // wins. The ranges leave out their far end, so a point on a shared edge belongs to the later
    // or right-hand neighbour.
    if (minute >= top && minute < top + extent && x >= left && x < left + width) found = e;
  }
  return found;
}

std::optional<ScheduleView::TaskDropSpot> ScheduleView::dropSpot(QPoint global,
                                                                 int estimateMinutes) {
  const auto local = viewportLocal(global);
  if (!local) return std::nullopt;
  const int column = geo_.colFromDx(local->x());
  const double m = geo_.yToMinutes(local->y() + scrollOffset());
  // Only the start is snapped and pulled to now; eventAt below gets the raw minute, so the event
  // found is the one really under the pointer.
  const int s = ScheduleGeometry::snap(m);
  const int c = magnetSpanToNow(geo_.dateOfCol(column), s, estimateMinutes);
  tickNowMagnet(c != s);
  // Keeps the whole estimate inside the day: 90 minutes can start at 1350 at the latest. Estimates
  // under 5 count as 5, which gives 1435.
  return TaskDropSpot{column, std::clamp(c, 0, kMinutesPerDay - std::max(estimateMinutes, 5)),
                      eventAt(column, m, local->x())};
}

// Columns narrower than kMinColumnWidth are passed over. Among several wide ones today's is
// preferred, then the first; with none there is no gutter column.
std::optional<int> ScheduleView::gutterCol() const {
  QList<int> wide;
  for (int j = 0; j < geo_.colWidths.size(); ++j)
    if (geo_.colWidths[j] >= kMinColumnWidth) wide.append(j);
  if (wide.size() == 1) return wide.first();
  if (wide.isEmpty()) return std::nullopt;
  // The logical day, so shortly after midnight the column of the day still running is chosen.
  const DateTime today = geo_.logical(Clock::now());
  for (int j : wide)
    if (sameDay(geo_.dateOfCol(j), today)) return j;
  return wide.first();
}

}  // namespace lumenfold
