#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumenfold {

// The heights of a long list's rows, some measured and some not, answering
// the offset of a row and the row at an offset in logarithmic time, so a
// list that shows only the rows in view pays for those and not for its
// length. A row not measured yet counts as the `unknown` height each query
// is given: an estimate that moves with every measurement costs nothing to
// apply.
class HeightIndex {
 public:
  static constexpr int kUnknown = -1;

  // `heights`, one a row, kUnknown where a row is not measured.
  void assign(std::vector<int> heights) {
    heights_ = std::move(heights);
    const std::size_t n = heights_.size();
    sums_.assign(n + 1, 0);
    counts_.assign(n + 1, 0);
    knownSum_ = 0;
    knownCount_ = 0;
    for (std::size_t i = 1; i <= n; ++i) {
      const int h = heights_[i - 1];
      if (h >= 0) {
        sums_[i] += h;
        counts_[i] += 1;
        knownSum_ += h;
        ++knownCount_;
      }
      // Each node hands its range on to the node that covers it next.
      const std::size_t up = i + (i & (~i + 1));
      if (up <= n) {
        sums_[up] += sums_[i];
        counts_[up] += counts_[i];
      }
    }
  }
  // `count` rows, none measured.
  void reset(std::size_t count) { assign(std::vector<int>(count, kUnknown)); }

  std::size_t size() const { return heights_.size(); }
  // The measured height, or kUnknown.
  int height(std::size_t row) const { return heights_[row]; }
  std::int64_t knownSum() const { return knownSum_; }
  int knownCount() const { return knownCount_; }

  void set(std::size_t row, int height) {
    const int old = heights_[row];
    if (height < 0) height = kUnknown;
    if (old == height) return;
    const std::int64_t dSum = (height >= 0 ? height : 0) - (old >= 0 ? old : 0);
    const int dCount = (height >= 0 ? 1 : 0) - (old >= 0 ? 1 : 0);
    heights_[row] = height;
    knownSum_ += dSum;
    knownCount_ += dCount;
    for (std::size_t i = row + 1; i < sums_.size(); i += i & (~i + 1)) {
      sums_[i] += dSum;
      counts_[i] += dCount;
    }
  }

  // The summed heights of the rows before `row`.
  std::int64_t offsetOf(std::size_t row, int unknown) const {
    std::int64_t sum = 0;
    std::int64_t known = 0;
    for (std::size_t i = row; i > 0; i -= i & (~i + 1)) {
      sum += sums_[i];
      known += counts_[i];
    }
    return sum + (std::int64_t(row) - known) * unknown;
  }
  std::int64_t total(int unknown) const {
    return knownSum_ + (std::int64_t(size()) - knownCount_) * unknown;
  }

  // The row that covers offset `y`: the last row whose offset is at most
  // `y` among those with a height; size() past the end, 0 before the start.
  std::size_t rowAt(std::int64_t y, int unknown) const {
    const std::size_t n = size();
    std::size_t step = 1;
    while (step * 2 <= n) step *= 2;
    std::size_t row = 0;
    std::int64_t at = 0;
    for (; step > 0; step /= 2) {
      const std::size_t next = row + step;
      if (next > n) continue;
      const std::int64_t span = sums_[next] + (std::int64_t(step) - counts_[next]) * unknown;
      if (at + span <= y) {
        row = next;
        at += span;
      }
    }
    return row;
  }

 private:
  std::vector<int> heights_;
  // Fenwick trees, 1-based, of the measured heights and of how many rows
  // are measured.
  std::vector<std::int64_t> sums_;
  std::vector<int> counts_;
  std::int64_t knownSum_ = 0;
  int knownCount_ = 0;
};

}  // namespace lumenfold
