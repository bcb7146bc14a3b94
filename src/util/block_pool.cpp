#include "util/block_pool.h"

#include <sys/mman.h>

#include <algorithm>

namespace lumenfold {

namespace {

// Chunks start small, so a small planner stays small, and double up to this.
constexpr std::size_t kFirstChunk = std::size_t(64) << 10;
constexpr std::size_t kLargestChunk = std::size_t(4) << 20;

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

BlockPool::BlockPool(std::size_t blockSize, std::size_t alignment)
    : blockSize_(roundUp(std::max(blockSize, sizeof(FreeBlock)),
                         std::max(alignment, alignof(FreeBlock)))),
      chunkSize_(kFirstChunk) {}

void* BlockPool::take() {
  const std::lock_guard lock(mutex_);
  if (free_) {
    FreeBlock* block = free_;
    free_ = block->next;
    return block;
  }
  if (std::size_t(end_ - next_) < blockSize_) addChunk();
  void* block = next_;
  next_ += blockSize_;
  return block;
}

void BlockPool::give(void* block) noexcept {
  if (!block) return;
  const std::lock_guard lock(mutex_);
  free_ = new (block) FreeBlock{free_};
}

void BlockPool::addChunk() {
  const std::size_t size = std::max(chunkSize_, roundUp(blockSize_, 4096));
  // Populated as it is mapped: one call instead of a fault a page.
  void* chunk = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (chunk == MAP_FAILED) throw std::bad_alloc();
  next_ = static_cast<char*>(chunk);
  end_ = next_ + size;
  chunkSize_ = std::min(chunkSize_ * 2, kLargestChunk);
}

}  // namespace lumenfold
