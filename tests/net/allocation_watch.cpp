#include "allocation_watch.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool g_watching = false;
thread_local size_t g_largest = 0;
}  // namespace

namespace vk::net::testing {
void watch_allocations(bool on) {
  if (on) g_largest = 0;
  g_watching = on;
}
size_t largest_allocation() { return g_largest; }
}  // namespace vk::net::testing

// The program's allocator, with the watch added.
void* operator new(size_t size) {
  if (g_watching && size > g_largest) g_largest = size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
// The nothrow form too, so every form of new pairs with the delete above
// (the standard library's temporary buffers use it).
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (g_watching && size > g_largest) g_largest = size;
  return std::malloc(size ? size : 1);
}
