/*
 * Turns the drag manager's calls into a hover look and one of three drop callbacks. Each move asks
 * willAccept(), which records the answer and starts the dwell timer; the timer arms the target,
 * and a drop or a leave resets it. The look is not stored by these steps but derived from their
 * flags in state(), and show() announces it.
 */
#include "widgets/kit/dwell_drag_target.h"

namespace lumenfold {

DwellDragTarget::DwellDragTarget(QWidget* widget, Config config)
    : QObject(widget), config_(std::move(config)), timer_(new DragTimer(this)) {
  target_ = new DropTarget(
      widget, {.willAccept = [this](const DragPayload& p, QPoint) { return willAccept(p); },
               .move = {},
               .leave = [this] { leave(); },
               .drop = [this](const DropDetails& d) { drop(d); }});
  connect(timer_, &DragTimer::fired, this, &DwellDragTarget::onArmed);
}

DwellState DwellDragTarget::state() const {
  if (hoverTurnedAway_) return DwellState::refused;
  if (hoverTaken_) {
    // A refused payload taken for its sentence still looks refused.
    if (reason_) return DwellState::refused;
    return armed_ ? DwellState::armed : DwellState::hovered;
  }
  return DwellState::idle;
}

bool DwellDragTarget::willAccept(const DragPayload& payload) {
  if (config_.takes && !config_.takes(payload)) return false;
  reason_ = config_.refusalFor ? config_.refusalFor(payload) : std::nullopt;
  // Runs on every move, so the timer starts only when it is neither running nor already done.
  // Moving about over the target therefore does not restart the wait.
  if (!reason_ && !timer_->isActive() && !armed_) timer_->start(target_->manager(), kDwellArmDelay);
  const bool taken = !reason_ || config_.acceptRefused;
  hoverTaken_ = taken;
  hoverTurnedAway_ = !taken;
  show();
  return taken;
}

void DwellDragTarget::leave() {
  disarm();
  hoverTaken_ = hoverTurnedAway_ = false;
  show();
}

void DwellDragTarget::drop(const DropDetails& details) {
  // Read before leave(), which clears the flag. The look is thus back to idle before a callback
  // runs, and a refusal outranks arming.
  const bool wasArmed = armed_;
  // The answer at the drop counts, not the one given while hovering.
  const std::optional<QString> sentence =
      config_.refusalFor ? config_.refusalFor(details.payload) : std::nullopt;
  leave();
  if (sentence) {
    if (config_.onRefusedDrop) config_.onRefusedDrop(*sentence);
  } else if (wasArmed) {
    if (config_.onArmedDrop) config_.onArmedDrop(details);
  } else if (config_.onDrop) {
    config_.onDrop(details);
  }
}

void DwellDragTarget::disarm() {
  timer_->stop();
  reason_.reset();
  armed_ = false;
}

void DwellDragTarget::onArmed() {
  armed_ = true;
  show();
}

void DwellDragTarget::show() {
  const DwellState now = state();
  if (now == shown_) return;
  // Stored before the signal, so a listener that leads back here with the same look stops at the
  // check above.
  shown_ = now;
  target_->widget()->update();
  emit stateChanged(now);
}

}  // namespace lumenfold
