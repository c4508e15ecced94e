// Watches the allocations of the calling thread: the largest single one made
// while watching. Shows that a reader reserves memory for bytes that arrived,
// not for what a peer announced.
#pragma once

#include <cstddef>

namespace vk::net::testing {

void watch_allocations(bool on);
size_t largest_allocation();

}  // namespace vk::net::testing
