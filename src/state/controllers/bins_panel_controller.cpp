/*
 * Holds how far the bins panel is open, from 0 to 1, through drags, snaps and fixed positions.
 * Changes pass through setValue, and settling also reports to the owner.
 */
#include "state/controllers/bins_panel_controller.h"

#include <algorithm>
#include <cmath>

namespace lumenfold {
namespace {

constexpr double kSnapOpen = 0.85;
constexpr double kSnapShut = 0.12;

}  // namespace

double binsSnap(double fraction) {
  // Clamping can't repair NaN, so non-finite input gives the half position.
  if (!std::isfinite(fraction)) return 0.5;
  const double x = std::clamp(fraction, 0.0, 1.0);
  // 0.9 opens fully, 0.5 stays, and exactly 0.12 shuts.
  if (x >= kSnapOpen) return 1;
  if (x > kSnapShut) return x;
  return 0;
}

BinsPanelController::BinsPanelController(SettleCallback onSettle, QObject* parent)
    : QObject(parent), onSettle_(std::move(onSettle)) {}

void BinsPanelController::dragBy(double delta) {
  if (!std::isfinite(delta)) return;
  const double next = std::clamp(value_.fraction + delta, 0.0, 1.0);
  // The start is kept across moves: two drags of 0.1 from 0.4 still record 0.4.
  const double from = value_.dragging && value_.dragFrom ? *value_.dragFrom : value_.fraction;
  setValue({from, true, next});
}

void BinsPanelController::release() { settle(binsSnap(value_.fraction)); }

void BinsPanelController::apply(BinsPanelAction action) {
  switch (action) {
    case BinsPanelAction::half:
      settle(0.5);
      break;
    case BinsPanelAction::full:
      settle(1);
      break;
    case BinsPanelAction::collapse:
      settle(0);
      break;
  }
}

BinsPanelValue BinsPanelController::reset(double fraction) {
  // Snaps like a release but doesn't call onSettle_.
  setValue({std::nullopt, false, binsSnap(fraction)});
  return value_;
}

void BinsPanelController::setValue(const BinsPanelValue& value) {
  if (value == value_) return;
  value_ = value;
  emit changed();
}

void BinsPanelController::settle(double fraction) {
  setValue({std::nullopt, false, fraction});
  // Also when nothing moved: the owner stores what it is given.
  if (onSettle_) onSettle_(fraction);
}

}  // namespace lumenfold
