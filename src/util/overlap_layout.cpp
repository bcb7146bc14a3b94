/*
 * Places a day's overlapping events as tiles side by side or nested. The spans are sorted and cut
 * into clusters that share no time; layoutCluster then joins near starts into groups, splits each
 * group into columns and may put a group inside a tile of an earlier one. Every step relies on the
 * sort order, and the slots are collected in one hash by event id.
 */
#include "util/overlap_layout.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace lumenfold {

namespace {

struct Placed {
  int group = -1;
  double left = 0;
  double width = 1;
};

// Each step also links `i` to its grandparent, which shortens the path for later lookups.
int findRoot(std::vector<int>& parent, int i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

void layoutCluster(const std::vector<EventSpan>& c, int threshold, OverlapSlots& out) {
  const int n = static_cast<int>(c.size());
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  // Sorted by start: past the first span `threshold` or more after `i`,
  // none joins it.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n && c[j].start - c[i].start < threshold; ++j)
      if (spansOverlap(c[i], c[j])) parent[findRoot(parent, j)] = findRoot(parent, i);

  // Groups in order of their lowest index, members in index order.
  std::vector<std::vector<int>> groups;
  std::vector<int> groupOfRoot(n, -1);
  for (int i = 0; i < n; ++i) {
    const int r = findRoot(parent, i);
    if (groupOfRoot[r] < 0) {
      groupOfRoot[r] = static_cast<int>(groups.size());
      groups.emplace_back();
    }
    groups[groupOfRoot[r]].push_back(i);
  }

  std::vector<Placed> placed(n);
  std::vector<int> depth(groups.size(), 0);
  std::vector<int> column(n, 0);
  for (size_t g = 0; g < groups.size(); ++g) {
    const std::vector<int>& members = groups[g];
    int columns = 0;
    // Each member takes the lowest column free of earlier members it overlaps. With a threshold of
    // 60, spans 0–60, 10–30 and 40–50 get columns 0, 1 and 1, so two columns are enough.
    for (size_t k = 0; k < members.size(); ++k) {
      const int m = members[k];
      int col = 0;
      for (;;) {
        bool taken = false;
        for (size_t e = 0; e < k && !taken; ++e)
          taken = column[members[e]] == col && spansOverlap(c[members[e]], c[m]);
        if (!taken) break;
        ++col;
      }
      column[m] = col;
      columns = std::max(columns, col + 1);
    }

    // The parent: a placed event of an earlier group that a member starts
    // at least `threshold` after; the deepest wins, then the latest.
    int parentIndex = -1;
    // This group is not placed yet, so its own members still have group -1 and cannot be chosen.
    for (int m : members)
      for (int p = 0; p < m; ++p) {
        if (placed[p].group < 0 || !spansOverlap(c[m], c[p]) || c[m].start - c[p].start < threshold)
          continue;
        if (parentIndex < 0 || depth[placed[p].group] > depth[placed[parentIndex].group] ||
            (depth[placed[p].group] == depth[placed[parentIndex].group] && p > parentIndex))
          parentIndex = p;
      }
    // Without a parent the group has the full width. Inside a full-width parent it gets left 0.06
    // and width 0.94, keeping the right edges aligned.
    double regionLeft = 0;
    double regionWidth = 1;
    if (parentIndex >= 0) {
      const Placed& p = placed[parentIndex];
      depth[g] = depth[p.group] + 1;
      const double inset = 0.06 * p.width;
      regionLeft = p.left + inset;
      regionWidth = p.width - inset;
    }

    // A tile widens to the right up to the nearest column holding a member it overlaps, or to the
    // region's edge.
    for (int m : members) {
      int end = columns;
      for (int o : members)
        if (o != m && column[o] > column[m] && column[o] < end && spansOverlap(c[o], c[m]))
          end = column[o];
      const int span = std::max(1, end - column[m]);
      placed[m] = {static_cast<int>(g), regionLeft + double(column[m]) / columns * regionWidth,
                   double(span) / columns * regionWidth};
      out.insert(c[m].id, OverlapSlot{placed[m].left, placed[m].width});
    }
  }
}

}  // namespace

OverlapSlots computeOverlapLayout(const QList<EventSpan>& spans, int threshold) {
  OverlapSlots out;
  if (spans.isEmpty()) return out;
  std::vector<EventSpan> sorted(spans.begin(), spans.end());
  // On equal starts the longer span goes first and gets the lower column; the id makes the order
  // independent of the input.
  std::sort(sorted.begin(), sorted.end(), [](const EventSpan& a, const EventSpan& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end > b.end;
    return a.id < b.id;
  });
  out.reserve(spans.size());
  std::vector<EventSpan> cluster;
  int clusterEnd = 0;
  for (const EventSpan& s : sorted) {
    // A span starting exactly at the cluster's end does not overlap it, so it opens a new cluster.
    if (!cluster.empty() && s.start >= clusterEnd) {
      layoutCluster(cluster, threshold, out);
      cluster.clear();
    }
    if (cluster.empty()) clusterEnd = s.end;
    clusterEnd = std::max(clusterEnd, s.end);
    cluster.push_back(s);
  }
  // The loop lays out a cluster only when the next one begins, so the last is still waiting here.
  layoutCluster(cluster, threshold, out);
  return out;
}

}  // namespace lumenfold
