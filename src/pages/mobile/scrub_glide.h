#pragma once

namespace lumenfold {

// Where a released scrub comes to rest and how long it takes to get there.
struct ScrubGlide {
  int ms = 0;
  double target = 0;
  bool operator==(const ScrubGlide&) const = default;
};

// `days` columns of width `dayWidth`; the strip was let go at `offset` px
// moving at `velocity` px/s. The glide ends on a whole day, the fling's own
// travel capped at max(3 × days, 7) day widths.
ScrubGlide scrubGlide(int days, double dayWidth, double offset, double velocity);

// Whole days an offset has run past its runway of `runway` day widths,
// truncated towards zero; 0 while it is within it.
int daysPastRunway(int runway, double offset, double dayWidth);

// Ease-out cubic.
double easeOutCubic(double t);

}  // namespace lumenfold
