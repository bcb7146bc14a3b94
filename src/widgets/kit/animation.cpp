/*
 * Scales durations by one process-wide factor.
 */
#include "widgets/kit/animation.h"

#include <algorithm>
#include <cmath>

namespace lumenfold::animation {
namespace {

double factor = 1.0;

}  // namespace

double durationFactor() { return factor; }

// Negative factors become 0.
void setDurationFactor(double value) { factor = std::max(0.0, value); }

int scaledMs(std::chrono::milliseconds duration) {
  // Rounds to nearest: 75 ms at factor 0.5 gives 38.
  return int(std::lround(double(duration.count()) * factor));
}

}  // namespace lumenfold::animation
