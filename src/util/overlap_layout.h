#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace lumenfold {

// One event of a day column in window minutes; `end` may pass 1440.
struct EventSpan {
  int start = 0;
  int end = 0;
  QString id;
};

// Where a tile goes across its column, as fractions of the usable width.
struct OverlapSlot {
  double left = 0;
  double width = 1;
  bool operator==(const OverlapSlot&) const = default;
};

using OverlapSlots = QHash<QString, OverlapSlot>;

constexpr bool spansOverlap(const EventSpan& a, const EventSpan& b) {
  return a.start < b.end && b.start < a.end;
}

// Overlapping spans whose starts lie less than `threshold` minutes apart go
// side by side; a span starting `threshold` or more after an overlapping
// earlier one is nested inside it, so the earlier tile's heading stays
// visible.
OverlapSlots computeOverlapLayout(const QList<EventSpan>& spans, int threshold);

}  // namespace lumenfold
