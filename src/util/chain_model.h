#pragma once

#include <QString>

namespace lumenfold {

// A movable interval on a minute axis whose origin the caller chooses; its
// fields describe its place before the gesture that moves it.
struct ChainSlot {
  QString id;
  int start = 0;
  int duration = 0;

  int end() const { return start + duration; }

  bool operator==(const ChainSlot&) const = default;
};

// A fixed interval on the same axis that layout keeps clear of; end exclusive.
struct HardSpan {
  int start = 0;
  int end = 0;

  bool operator==(const HardSpan&) const = default;
};

// Half-open intervals: touching ones do not overlap.
constexpr bool intervalsOverlap(int aStart, int aEnd, int bStart, int bEnd) {
  return aStart < bEnd && bStart < aEnd;
}

}  // namespace lumenfold
