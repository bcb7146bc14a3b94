/*
 * Compares the row height index with a simple linear walk over the same heights, through random
 * changes and several estimates for unmeasured rows. Both sides must agree on sums, row offsets
 * and the row found at a position.
 */
#include "util/height_index.h"

#include <gtest/gtest.h>

#include <random>

using namespace lumenfold;

namespace {

// The answers by a plain walk, which the index must match.
std::int64_t walkedOffset(const std::vector<int>& heights, std::size_t row, int unknown) {
  // A negative height means not measured and counts as the estimate. With row equal to the list
  // size the result is the total height.
  std::int64_t y = 0;
  for (std::size_t i = 0; i < row; ++i) y += heights[i] >= 0 ? heights[i] : unknown;
  return y;
}

std::size_t walkedRow(const std::vector<int>& heights, std::int64_t y, int unknown) {
  std::size_t row = 0;
  std::int64_t at = 0;
  while (row < heights.size()) {
    const int h = heights[row] >= 0 ? heights[row] : unknown;
    // A row owns the positions from its top up to, but not including, its bottom, so a row of
    // height 0 is passed over. A negative y gives row 0, and y at or past the total gives the list
    // size.
    if (at + h > y) break;
    at += h;
    ++row;
  }
  return row;
}

}  // namespace

// Random lists of measured, unmeasured and empty rows, changed row by row,
// against a plain walk at several estimates.
TEST(HeightIndex, MatchesAPlainWalkThroughChanges) {
  std::mt19937 rng(7);
  for (const std::size_t n : {0u, 1u, 2u, 7u, 64u, 1000u}) {
    SCOPED_TRACE(n);
    std::vector<int> heights(n);
    std::uniform_int_distribution<int> pick(-1, 90);
    // About one row in eight is drawn from -2 to 0, so unmeasured and empty rows turn up more
    // often than an even draw would give.
    for (int& h : heights) h = pick(rng) < 10 ? pick(rng) % 2 - 1 : pick(rng);
    HeightIndex index;
    index.assign(heights);
    for (int round = 0; round < 40; ++round) {
      // An empty list has no row to change, and the remainder by zero below would be undefined.
      if (n > 0) {
        const std::size_t row = std::size_t(rng()) % n;
        heights[row] = pick(rng);
        index.set(row, heights[row]);
      }
      std::int64_t sum = 0;
      int known = 0;
      for (const int h : heights)
        if (h >= 0) sum += h, ++known;
      ASSERT_EQ(index.knownSum(), sum);
      ASSERT_EQ(index.knownCount(), known);
      for (const int unknown : {0, 1, 48}) {
        const std::int64_t total = walkedOffset(heights, n, unknown);
        ASSERT_EQ(index.total(unknown), total);
        for (std::size_t row = 0; row <= n; row += 1 + n / 13)
          ASSERT_EQ(index.offsetOf(row, unknown), walkedOffset(heights, row, unknown)) << row;
        for (std::int64_t y : {std::int64_t(-5), std::int64_t(0), total / 3, total - 1, total,
                               total + 10})
          ASSERT_EQ(index.rowAt(y, unknown), walkedRow(heights, y, unknown)) << y;
      }
    }
  }
}

TEST(HeightIndex, ResetForgetsEveryMeasurement) {
  HeightIndex index;
  index.assign({10, 20, 30});
  index.reset(4);
  EXPECT_EQ(index.size(), 4u);
  EXPECT_EQ(index.height(0), HeightIndex::kUnknown);
  EXPECT_EQ(index.knownCount(), 0);
  EXPECT_EQ(index.total(25), 100);
  // With every row at 25, row 2 covers 50 to 74, which includes 60.
  EXPECT_EQ(index.rowAt(60, 25), 2u);
}
