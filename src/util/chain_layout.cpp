#include "util/chain_layout.h"

#include <algorithm>

namespace lumenfold {

namespace {

// A gap larger than this is a break in the chain, not spacing to keep.
constexpr int kFarGapMinutes = 90;
// Bounds on the work per slot; the chain drag runs this on every pointer move.
constexpr int kMaxJumps = 64;
constexpr int kMaxPasses = 64;

struct PlacedSpan {
  int start = 0;
  int end = 0;
  int oldEnd = 0;
};

// The first hard span, in list order, that the slot would run into at
// `start`; spans it already sat across at its old place do not count.
const HardSpan* firstBlockingSpan(const QList<HardSpan>& spans, const ChainSlot& slot, int start) {
  const int end = start + slot.duration;
  for (const HardSpan& span : spans) {
    if (intervalsOverlap(span.start, span.end, slot.start, slot.end())) continue;
    if (intervalsOverlap(span.start, span.end, start, end)) return &span;
  }
  return nullptr;
}

int jumpDown(int candidate, const ChainSlot& slot, int jumpGap, const QList<HardSpan>& spans) {
  for (int i = 0; i < kMaxJumps; ++i) {
    const HardSpan* span = firstBlockingSpan(spans, slot, candidate);
    if (!span) break;
    candidate = span->end + jumpGap;
  }
  return candidate;
}

// Moves a slot that is pulled earlier above the hard spans in its way, not
// past `floor`; when that fails it goes below the blocking span instead, but
// never later than where it was.
int jumpUp(int candidate, const ChainSlot& slot, int floor, int minGap,
           const QList<HardSpan>& spans) {
  for (int i = 0; i < kMaxJumps; ++i) {
    const HardSpan* span = firstBlockingSpan(spans, slot, candidate);
    if (!span) return candidate;
    candidate = span->start - slot.duration - minGap;
    if (candidate < floor) {
      const int below = span->end + minGap;
      if (firstBlockingSpan(spans, slot, below)) return slot.start;
      return std::min(below, slot.start);
    }
  }
  return candidate;
}

}  // namespace

QList<ChainStart> layoutChainFollowers(const QString& headId, int newHeadEnd, int newHeadStart,
                                       int oldHeadEnd, const QList<ChainSlot>& followers,
                                       const QList<HardSpan>& hardSpans, int minGap,
                                       const QList<ChainSlot>& dependents,
                                       const QHash<QString, QStringList>& prereqsOf) {
  QList<ChainStart> result;
  result.reserve(followers.size() + dependents.size());

  QList<PlacedSpan> placed;
  placed.reserve(followers.size() + 1);
  QHash<QString, qsizetype> placedById;
  placed.append({newHeadStart, newHeadEnd, oldHeadEnd});
  placedById.insert(headId, 0);

  int prevNewEnd = newHeadEnd;
  int prevOldEnd = oldHeadEnd;
  for (const ChainSlot& f : followers) {
    const int gap = f.start - prevOldEnd;
    const bool far = gap > kFarGapMinutes;
    int candidate = far ? std::max(f.start, prevNewEnd + minGap) : prevNewEnd + gap;
    if (candidate > f.start) {
      candidate = jumpDown(candidate, f, far ? minGap : std::max(gap, minGap), hardSpans);
    } else if (candidate < f.start) {
      candidate = jumpUp(candidate, f, prevNewEnd + std::min(gap, 0), minGap, hardSpans);
    }
    result.append({f.id, candidate});
    placedById.insert(f.id, placed.size());
    placed.append({candidate, candidate + f.duration, f.end()});
    prevNewEnd = candidate + f.duration;
    prevOldEnd = f.end();
  }

  bool haveEarlier = false;
  int earlierNewEnd = 0;
  int earlierOldEnd = 0;
  for (const ChainSlot& d : dependents) {
    int candidate = d.start;
    if (haveEarlier) {
      const int gap = d.start - earlierOldEnd;
      candidate = std::max(d.start, earlierNewEnd + (gap > kFarGapMinutes ? minGap : gap));
    }
    if (const auto prereqs = prereqsOf.constFind(d.id); prereqs != prereqsOf.cend()) {
      for (const QString& id : *prereqs) {
        const auto at = placedById.constFind(id);
        if (at == placedById.cend()) continue;
        const PlacedSpan& p = placed[*at];
        // A dependent that began before its prerequisite ended was never behind it.
        if (d.start < p.oldEnd) continue;
        candidate = std::max(candidate, p.end + std::min(d.start - p.oldEnd, minGap));
      }
    }
    for (int pass = 0; pass < kMaxPasses; ++pass) {
      const int end = candidate + d.duration;
      int next = candidate;
      for (const PlacedSpan& p : placed) {
        if (intervalsOverlap(p.start, p.end, candidate, end)) next = std::max(next, p.end + minGap);
      }
      for (const HardSpan& h : hardSpans) {
        if (intervalsOverlap(h.start, h.end, d.start, d.end())) continue;
        if (intervalsOverlap(h.start, h.end, candidate, end)) next = std::max(next, h.end + minGap);
      }
      if (next == candidate) break;
      candidate = next;
    }
    if (candidate != d.start) result.append({d.id, candidate});
    haveEarlier = true;
    earlierNewEnd = candidate + d.duration;
    earlierOldEnd = d.end();
  }
  return result;
}

}  // namespace lumenfold
