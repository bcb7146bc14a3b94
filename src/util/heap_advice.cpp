#include "util/heap_advice.h"

// Before the test below: it defines __GLIBC__.
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define LUMENFOLD_LARGE_PAGES 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#endif

namespace lumenfold {

// The sanitizer keeps its own heap.
#ifdef LUMENFOLD_LARGE_PAGES
namespace {

std::atomic<bool> advising{false};
// glibc keeps each thread's heap in a reservation of this size, aligned to it.
constexpr std::uintptr_t kThreadHeapSize = std::uintptr_t(64) << 20;
// Address space only: pages are backed when first touched.
constexpr std::size_t kMainHeapReserve = std::size_t(192) << 20;
constexpr int kTopPad = 16 << 20;
// The most the allocator's adaptive threshold would reach; setting the pad
// freezes that threshold, so it is set here.
constexpr int kMmapThreshold = 32 << 20;

}  // namespace

void adviseLargeHeapPages() {
  const auto from = reinterpret_cast<std::uintptr_t>(sbrk(0));
  // The heap grows once, by the whole reserve, and is advised once: a later
  // growth would be a mapping of its own without the advice, and a trim
  // would give the advised part back.
  mallopt(M_TOP_PAD, int(kMainHeapReserve));
  mallopt(M_TRIM_THRESHOLD, int(kMainHeapReserve));
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  // Larger than what is left at the top, so that the heap grows now;
  // volatile, or the pair is optimised away.
  void* volatile grown = std::malloc(std::size_t(1) << 20);
  std::free(grown);
  mallopt(M_TOP_PAD, kTopPad);
  const auto to = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  const std::uintptr_t start = (from + page - 1) & ~(page - 1);
  if (to > start) madvise(reinterpret_cast<void*>(start), to - start, MADV_HUGEPAGE);
  advising = true;
}

void adviseLargeThreadHeapPages() {
  if (!advising) return;
  thread_local bool advised = false;
  if (advised) return;
  advised = true;
  void* volatile probe = std::malloc(64);
  const auto at = reinterpret_cast<std::uintptr_t>(probe);
  std::free(probe);
  // Below the break lies the main heap, which is no thread heap.
  if (at < reinterpret_cast<std::uintptr_t>(sbrk(0))) return;
  madvise(reinterpret_cast<void*>(at & ~(kThreadHeapSize - 1)), kThreadHeapSize, MADV_HUGEPAGE);
}
#else
void adviseLargeHeapPages() {}
void adviseLargeThreadHeapPages() {}
#endif

}  // namespace lumenfold
