// Work run in parts over several threads: the caller's and helpers from the
// shared TaskThreads (task_threads.h).
//
// run_on_threads(n, body) runs body() on up to n threads at once counting
// the caller's, and returns when every run of it has ended. body takes its
// work from a source the runs share (a counter of parts), so a helper that
// starts late, or cannot be had at all, leaves its share to the others; one
// that starts after the caller's run has ended does not run body at all.
// body must not throw.
//
// run_in_parts(parts, threads, work) calls work(part) once for every part in
// [0, parts), each thread taking the next part not yet taken. A part that
// throws does not stop the others; when all have ended, the failure of the
// lowest-numbered part that failed is rethrown.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

namespace vk::base {

// Threads worth using for work in parts: the processors this process may
// run on (processor_count, processors.h), between 1 and 8.
size_t parallel_threads();

void run_on_threads(size_t threads, const std::function<void()>& body);

template <class Work>
void run_in_parts(size_t parts, size_t threads, const Work& work) {
  std::atomic<size_t> next{0};
  std::vector<std::exception_ptr> failures(parts);
  run_on_threads(std::min(threads, parts), [&] {
    for (size_t i = next++; i < parts; i = next++) {
      try {
        work(i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  });
  for (auto& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vk::base
