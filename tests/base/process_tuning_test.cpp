#include "base/process_tuning.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/sanitizer.h"

namespace vk::base {
namespace {

// The process's anonymous resident memory, in KiB.
long anonymous_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("RssAnon:")) return std::stol(line.substr(8));
  return -1;
}

// 64 MiB freed in the middle of the heap, each freed block held in place by
// a small one after it: the allocator keeps it all (it gives back only what
// lies past its top), and release_free_memory hands it back. (The
// sanitizer build's allocator is the sanitizer's own, which holds freed
// blocks in quarantine and which the C library's trim does not reach: there
// the figure means nothing.)
TEST(ReleaseFreeMemory, HandsBackFreeMemoryBetweenBlocksStillInUse) {
  if (vk::testing::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer's allocator is not the one handed back";
  }
  tune_process_memory();
  constexpr size_t kBlocks = 2048;
  constexpr size_t kBlockBytes = 32 << 10;
  std::vector<char*> freed, kept;
  for (size_t i = 0; i < kBlocks; ++i) {
    freed.push_back(static_cast<char*>(std::malloc(kBlockBytes)));
    kept.push_back(static_cast<char*>(std::malloc(64)));
    std::memset(freed.back(), static_cast<int>(i), kBlockBytes);
    std::memset(kept.back(), static_cast<int>(i), 64);
  }
  const long in_use = anonymous_kib();
  for (char* block : freed) std::free(block);
  const long freed_kept = anonymous_kib();
  release_free_memory();
  const long released = anonymous_kib();
  for (char* block : kept) std::free(block);

  ASSERT_GT(in_use, 0);
  EXPECT_GT(freed_kept, in_use - 16 * 1024) << "the allocator gave the blocks back by itself";
  EXPECT_LT(released, freed_kept - 48 * 1024);
}

}  // namespace
}  // namespace vk::base
