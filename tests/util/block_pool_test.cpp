/*
 * Checks BlockPool as a raw allocator, from one thread and from several, then through
 * PooledAllocator as the storage behind a shared_ptr. The first two tests judge the pool by the
 * addresses that take hands out.
 */
#include "util/block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace lumenfold {
namespace {

struct alignas(32) Wide {
  char bytes[200];
};

TEST(BlockPool, BlocksAreDistinctAlignedAndReusedOnceGiven) {
  BlockPool pool(sizeof(Wide), alignof(Wide));
  std::vector<void*> taken;
  // Enough for several chunks, the large ones mapped for huge pages too;
  // each block is written, so every chunk must be usable memory.
  for (int i = 0; i < 20000; ++i) {
    taken.push_back(pool.take());
    static_cast<Wide*>(taken.back())->bytes[i % sizeof(Wide)] = char(i);
  }
  // The set drops duplicates, so equal sizes prove the blocks distinct. It also sorts them, so
  // comparing neighbours is enough to rule out overlap.
  std::set<std::uintptr_t> starts;
  for (void* block : taken) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    EXPECT_EQ(at % alignof(Wide), 0u);
    starts.insert(at);
  }
  ASSERT_EQ(starts.size(), taken.size());
  for (auto a = starts.begin(), b = std::next(a); b != starts.end(); ++a, ++b)
    EXPECT_GE(*b - *a, sizeof(Wide)) << "blocks overlap";

  // On a single thread the block given last is the next one taken.
  pool.give(taken[7]);
  EXPECT_EQ(pool.take(), taken[7]);
}

TEST(BlockPool, ThreadsTakeAndGiveAtOnce) {
  BlockPool pool(48, 8);
  constexpr int kThreads = 6, kRounds = 20000;
  std::vector<std::vector<std::uintptr_t>> held(kThreads);
  {
    // held has its full size already, so each thread's reference stays valid. The jthreads join at
    // the closing brace, before held is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&pool, &mine = held[t]] {
        std::vector<void*> live;
        for (int i = 0; i < kRounds; ++i) {
          live.push_back(pool.take());
          // Every third round returns the oldest block, so each thread ends up holding 20000 -
          // 6666 = 13334.
          if (i % 3 == 2) {
            pool.give(live.front());
            live.erase(live.begin());
          }
        }
        for (void* block : live) mine.push_back(reinterpret_cast<std::uintptr_t>(block));
      });
    }
  }
  std::vector<std::uintptr_t> all;
  for (const auto& mine : held) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a block held twice";
}

TEST(BlockPool, SharedObjectsLiveAndDieInPooledBlocks) {
  std::weak_ptr<Wide> watch;
  {
    auto shared = std::allocate_shared<Wide>(PooledAllocator<Wide>());
    std::fill(std::begin(shared->bytes), std::end(shared->bytes), 'x');
    watch = shared;
    EXPECT_FALSE(watch.expired());
  }
  // The weak pointer keeps only the control block alive, not the object.
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace lumenfold
