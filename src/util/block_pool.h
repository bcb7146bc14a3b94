#pragma once

#include <cstddef>
#include <mutex>
#include <new>

namespace lumenfold {

// Blocks of one size, carved from large chunks whose pages are committed in
// one call when the chunk is mapped. A fresh process otherwise takes a page
// fault for every 4 KiB it first touches, and loading a planner of tens of
// thousands of records touches about a hundred megabytes. Freed blocks are
// kept for reuse, never handed back to the system. Safe from any thread.
class BlockPool {
 public:
  BlockPool(std::size_t blockSize, std::size_t alignment);
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  void* take();
  void give(void* block) noexcept;

  // The pool of blocks for T; it outlives every static, so a record freed
  // late in the exit still has somewhere to go.
  template <std::size_t Size, std::size_t Align>
  static BlockPool& of() {
    static BlockPool* const pool = new BlockPool(Size, Align);
    return *pool;
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };

  void addChunk();

  std::mutex mutex_;
  const std::size_t blockSize_;
  FreeBlock* free_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t chunkSize_;
};

// An allocator for std::allocate_shared: the shared object and its count
// share one pooled block.
template <typename T>
struct PooledAllocator {
  using value_type = T;

  PooledAllocator() = default;
  template <typename U>
  PooledAllocator(const PooledAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
#ifdef LUMENFOLD_NO_POOLS
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
#else
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    return static_cast<T*>(BlockPool::of<sizeof(T), alignof(T)>().take());
#endif
  }
  void deallocate(T* p, std::size_t n) noexcept {
#ifdef LUMENFOLD_NO_POOLS
    ::operator delete(p, n * sizeof(T), std::align_val_t(alignof(T)));
#else
    if (n != 1) {
      ::operator delete(p, n * sizeof(T), std::align_val_t(alignof(T)));
      return;
    }
    BlockPool::of<sizeof(T), alignof(T)>().give(p);
#endif
  }

  template <typename U>
  bool operator==(const PooledAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace lumenfold
