/*
 * Adjusts glibc malloc's thresholds and pool count, trims its free memory, and gives madvise hints
 * over whole 2 MiB pages.
 */
#include "base/process_tuning.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace vk::base {

void tune_process_memory() {
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kFreshBlockBytes));
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_ARENA_MAX, kArenas);
}

void release_free_memory() { malloc_trim(0); }

void advise_huge_pages(const void* data, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  const auto begin = reinterpret_cast<uintptr_t>(data);
  // Rounds up where last rounds down: 3 MiB starting at 1 MiB leaves 2 to 4 MiB, one page.
  const uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t last = (begin + bytes) & ~(kHuge - 1);
  if (data == nullptr || last <= first) return;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace vk::base
