/*
 * Scrolls a scroll area in small timed steps while a drag stays close to its top or bottom edge.
 * scrollFor turns each pointer position into a signed depth and starts or stops the timer; each
 * tick arms the timer again and calls step, which moves the content and hands the distance really
 * moved to the caller's callback. The zone latched by a drag's first scrollFor blocks scrolling
 * there until the pointer has been in the middle, so end has to close a drag or the next one
 * inherits its latch.
 */
#include "widgets/schedule/edge_scroll.h"

#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <chrono>

#include "widgets/kit/drag_manager.h"

namespace lumenfold {

ScheduleEdgeScroll::ScheduleEdgeScroll(QScrollArea* area, Scroller scroller, QObject* parent)
    : QObject(parent), area_(area), scroller_(std::move(scroller)), timer_(new DragTimer(this)) {
  connect(timer_, &DragTimer::fired, this, [this] {
    // Armed before the step, so a carry that calls stop() really ends the scroll instead of being
    // undone by a later start.
    timer_->start(scroller_.manager(), std::chrono::milliseconds(kStepMs));
    step();
  });
}

void ScheduleEdgeScroll::scrollFor(double y, std::function<void(double)> carry) {
  const QWidget* viewport = area_->viewport();
  if (!viewport->isVisible() || viewport->size().isEmpty()) {
    stop();
    return;
  }
  const double h = viewport->height();
  const int zone = y < kZone ? -1 : y > h - kZone ? 1 : 0;
  if (!latch_ || zone == 0) latch_ = zone;
  if (zone != 0 && zone == *latch_) {
    stop();
    return;
  }
  // Beyond the edge is as fast as at it.
  const double depth = zone < 0   ? -std::min((kZone - y) / kZone, 1.0)
                       : zone > 0 ? std::min((y - (h - kZone)) / kZone, 1.0)
                                  : 0;
  if (depth == 0) {
    stop();
    return;
  }
  // With the 24 px zone, y = 6 gives (24 - 6) / 24, a depth of -0.75; y = -10 is capped at -1.
  depth_ = depth;
  carry_ = std::move(carry);
  if (!timer_->isActive()) timer_->start(scroller_.manager(), std::chrono::milliseconds(kStepMs));
}

void ScheduleEdgeScroll::step() {
  QScrollBar* bar = area_->verticalScrollBar();
  // The carry hears whole bar pixels, not the distance asked for: at 60 px an hour a full step is
  // 0.96 px. At either end of the range the bar stays put and no carry is called.
  const int before = bar->value();
  // Read each step: a zoom meanwhile changes what an hour is.
  const double distance = depth_ * maxStep(scroller_.hourHeight());
  scroller_.jumpTo(std::clamp(scroller_.offset() + distance, 0.0, double(bar->maximum())));
  // A copy: the carry may end the scroll, and with it the stored callback.
  if (const int moved = bar->value() - before; moved != 0 && carry_) {
    const auto carry = carry_;
    carry(moved);
  }
}

bool ScheduleEdgeScroll::running() const { return timer_->isActive(); }

void ScheduleEdgeScroll::stop() {
  timer_->stop();
  depth_ = 0;
  carry_ = {};
}

void ScheduleEdgeScroll::end() {
  latch_.reset();
  stop();
}

}  // namespace lumenfold
