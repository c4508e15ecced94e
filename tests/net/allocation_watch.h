// Watches the allocations of the calling thread: the largest single one made
// while watching. Shows that a reader reserves memory for bytes that arrived,
// not for what a peer announced. Also counts the large blocks of the whole
// process.
#pragma once

#include <cstddef>

namespace vk::net::testing {

void watch_allocations(bool on);
size_t largest_allocation();

// Blocks of at least 1 MiB alive in the whole process (every thread), in
// bytes, and the most there have been since reset_large_peak. Replies and
// their copies are such blocks, so this is what a host holds for them.
size_t large_live();
size_t large_peak();
void reset_large_peak();

// Every block made by operator new alive in the whole process, at its most
// since reset_live_peak (which gives the bytes alive then): unlike the
// resident set, blind to what the allocator keeps of freed blocks, and it
// counts the many small blocks of a tree or of records.
size_t live_peak();
size_t reset_live_peak();

}  // namespace vk::net::testing
