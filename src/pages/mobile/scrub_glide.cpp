/*
 * Works out where a released day strip stops, how long that takes, and when an offset amounts to
 * whole days.
 */
#include "pages/mobile/scrub_glide.h"

#include <algorithm>
#include <cmath>

namespace lumenfold {

ScrubGlide scrubGlide(int days, double dayWidth, double offset, double velocity) {
  const double maxTravel = std::max(3 * days, 7) * dayWidth;
  const double travel = std::clamp(0.5 * velocity, -maxTravel, maxTravel);
  // std::round takes halves away from zero.
  const double target = std::round((travel + offset) / dayWidth) * dayWidth;
  const double rest = target - offset;
  if (std::abs(rest) < 0.5) return {0, target};
  double seconds = 0.25;
  const bool sameWay = velocity != 0 && (velocity > 0) == (rest > 0);
  if (sameWay && std::abs(velocity) > 50)
    seconds = std::clamp(3 * std::abs(rest) / std::abs(velocity), 0.2, 0.9);
  return {static_cast<int>(std::lround(seconds * 1000)), target};
}

int daysPastRunway(int runway, double offset, double dayWidth) {
  if (std::abs(offset) < runway * dayWidth) return 0;
  return static_cast<int>(std::trunc(offset / dayWidth));
}

double easeOutCubic(double t) {
  const double u = 1 - t;
  return 1 - u * u * u;
}

}  // namespace lumenfold
