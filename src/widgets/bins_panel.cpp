/*
 * Turns the panel's stored fraction and the available height into pixel heights. The resting and
 * the dragged height both go through binsEffectiveFraction, so they share one rule for hiding.
 */
#include "widgets/bins_panel.h"

#include <algorithm>
#include <cmath>

namespace lumenfold {
namespace {

constexpr double kMinPanelHeight = 72;
constexpr double kClosedHourHeight = 80;
// The hour height stops shrinking at half of kClosedHourHeight.
constexpr double kMinHourShare = 0.5;

}  // namespace

double binsEffectiveFraction(double fraction, double height) {
  const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.5;
  // At height 200, 0.3 gives 60 px and so 0, while 0.5 gives 100 px and is kept.
  if (height <= 0 || f * height < kMinPanelHeight) return 0;
  return f;
}

double binsFrozenContentHeight(const BinsPanelValue& value, double height) {
  if (!value.dragging) return binsRestContentHeight(value, height);
  const double start =
      binsEffectiveFraction(value.dragFrom.value_or(value.fraction), height) * height;
  // The product is either 0 or at least the minimum, so this test tells a hidden start from a
  // visible one.
  return start >= kMinPanelHeight ? start : height;
}

double binsRestContentHeight(const BinsPanelValue& value, double height) {
  return binsEffectiveFraction(value.fraction, height) * height;
}

double binsScheduleHourHeight(double fraction) {
  // NaN would pass through std::clamp, so a non-finite fraction counts as shut here, not half
  // open.
  const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  // 0.25 gives 60 px; 0.8 leaves a share of 0.2, which is raised to 0.5.
  return kClosedHourHeight * std::clamp(1 - f, kMinHourShare, 1.0);
}

}  // namespace lumenfold
