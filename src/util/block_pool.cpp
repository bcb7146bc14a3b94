#include "util/block_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace lumenfold {

namespace {

// Chunks start small, so a small planner stays small, and double up to this.
constexpr std::size_t kFirstChunk = std::size_t(64) << 10;
constexpr std::size_t kLargestChunk = std::size_t(4) << 20;

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

void* mapSmall(std::size_t size) {
  // Populated as it is mapped: one call instead of a fault a page.
  void* chunk = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (chunk == MAP_FAILED) throw std::bad_alloc();
  return chunk;
}

// Large chunks ask for huge pages: a large planner's records then cost a
// fault per 2 MiB rather than per 4 KiB, which is most of a cold load.
void* mapHuge(std::size_t size) {
  const std::size_t reserved = size + kHugePage;
  void* mapped =
      mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* const start = static_cast<char*>(mapped);
  char* const chunk =
      reinterpret_cast<char*>(roundUp(reinterpret_cast<std::uintptr_t>(start), kHugePage));
  if (chunk > start) munmap(start, std::size_t(chunk - start));
  char* const end = chunk + size;
  if (end < start + reserved) munmap(end, std::size_t(start + reserved - end));
#ifdef MADV_HUGEPAGE
  madvise(chunk, size, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(chunk, size, MADV_POPULATE_WRITE);
#endif
  return chunk;
}

}  // namespace

BlockPool::BlockPool(std::size_t blockSize, std::size_t alignment)
    : blockSize_(
          roundUp(std::max(blockSize, sizeof(FreeBlock)), std::max(alignment, alignof(FreeBlock)))),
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
  next_ = static_cast<char*>(size >= kHugePage ? mapHuge(size) : mapSmall(size));
  end_ = next_ + size;
  chunkSize_ = std::min(chunkSize_ * 2, kLargestChunk);
}

}  // namespace lumenfold
