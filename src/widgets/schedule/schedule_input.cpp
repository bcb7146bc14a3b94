// The canvas's input, handed to the overlays, the tiles and the pointer in
// that order; the scroll position the zoom and the edge scroll move.
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "widgets/schedule/edge_scroll.h"
#include "widgets/schedule/schedule_drag.h"
#include "widgets/schedule/schedule_overlays.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold {

void ScheduleView::installGestures() {
  drag_ = new ScheduleDrag(*this);
  // Stepped with the drag manager's clock, so tests need not wait.
  edgeScroll_ = new ScheduleEdgeScroll(scroll_,
                                       {.offset = [this] { return exactOffset(); },
                                        .jumpTo = [this](double offset) { jumpTo(offset); },
                                        .hourHeight = [this] { return geo_.hourH(); },
                                        .manager = [this] { return dragManager(); }},
                                       this);
}

bool ScheduleView::canvasEvent(QEvent* event) {
  // The canvas hears of its style when it is placed, before the view has
  // made its overlays and drag.
  if (!overlays_ || !drag_) return false;
  return overlays_->input(event) || tileHoverEvent(event) || drag_->input(event);
}

const std::optional<ScheduleView::DragMode>& ScheduleView::dragMode() const {
  return drag_->mode();
}

void ScheduleView::setTileHitForTesting(std::function<std::optional<TileHit>(QPointF)> hit) {
  drag_->setTileHitForTesting(std::move(hit));
}

// Jumps to `offset` at the new zoom, within the scroll range.
void ScheduleView::setZoomKeeping(double zoom, double offset) {
  const double viewportHeight = scroll_->viewport()->height();
  const double limit = std::max(config_.hourHeight * 24 * zoom - viewportHeight, 0.0);
  const double target = std::clamp(offset, 0.0, limit);
  if (zoom != geo_.zoom) {
    geo_.zoom = zoom;
    canvas_->setFixedHeight(static_cast<int>(std::ceil(geo_.contentHeight())));
    refresh();
    if (config_.onZoomChanged) config_.onZoomChanged(zoom);
  }
  pendingOffset_.reset();
  jumpTo(target);
}

double ScheduleView::exactOffset() const {
  const int value = scroll_->verticalScrollBar()->value();
  return std::lround(exactOffset_) == value ? exactOffset_ : value;
}

void ScheduleView::jumpTo(double offset) {
  exactOffset_ = offset;
  scroll_->verticalScrollBar()->setValue(static_cast<int>(std::lround(offset)));
}

// --- Edge scroll.

void ScheduleView::edgeScrollFor(double y, std::function<void(double)> carry) {
  edgeScroll_->scrollFor(y, std::move(carry));
}

bool ScheduleView::edgeScrolling() const { return edgeScroll_ && edgeScroll_->running(); }

void ScheduleView::edgeScrollTick() { edgeScroll_->step(); }

void ScheduleView::stopEdgeScroll() {
  if (edgeScroll_) edgeScroll_->stop();
}

void ScheduleView::endEdgeScroll() {
  if (edgeScroll_) edgeScroll_->end();
}

}  // namespace lumenfold
