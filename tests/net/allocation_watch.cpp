#include "allocation_watch.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local bool g_watching = false;
thread_local size_t g_largest = 0;

constexpr size_t kLarge = size_t{1} << 20;
std::atomic<size_t> g_large_live{0};
std::atomic<size_t> g_large_peak{0};
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_live_peak{0};

void raise(std::atomic<size_t>& peak, size_t live) {
  size_t seen = peak.load();
  while (live > seen && !peak.compare_exchange_weak(seen, live)) {
  }
}

void* counted(void* p) {
  if (!p) return p;
  const size_t n = malloc_usable_size(p);
  raise(g_live_peak, g_live.fetch_add(n) + n);
  if (n >= kLarge) raise(g_large_peak, g_large_live.fetch_add(n) + n);
  return p;
}
void uncounted(void* p) {
  if (!p) return;
  const size_t n = malloc_usable_size(p);
  g_live.fetch_sub(n);
  if (n >= kLarge) g_large_live.fetch_sub(n);
}
}  // namespace

namespace vk::net::testing {
void watch_allocations(bool on) {
  if (on) g_largest = 0;
  g_watching = on;
}
size_t largest_allocation() { return g_largest; }
size_t large_live() { return g_large_live.load(); }
size_t large_peak() { return g_large_peak.load(); }
void reset_large_peak() { g_large_peak.store(g_large_live.load()); }
size_t live_peak() { return g_live_peak.load(); }
size_t reset_live_peak() {
  const size_t live = g_live.load();
  g_live_peak.store(live);
  return live;
}
}  // namespace vk::net::testing

// The program's allocator, with the watch added.
void* operator new(size_t size) {
  if (g_watching && size > g_largest) g_largest = size;
  if (void* p = counted(std::malloc(size ? size : 1))) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  uncounted(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  uncounted(p);
  std::free(p);
}
// The nothrow form too, so every form of new pairs with the delete above
// (the standard library's temporary buffers use it).
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (g_watching && size > g_largest) g_largest = size;
  return counted(std::malloc(size ? size : 1));
}
