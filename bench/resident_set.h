// The process's resident set, read from /proc/self/status, for the
// benchmarks that measure a call's peak memory.
#pragma once

#include <fstream>
#include <string>

namespace vk::bench {

// A "Vm...:" line of /proc/self/status in KiB, or -1.
inline long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return -1;
}
// The high-water mark, reset by reset_peak().
inline long peak_kib() { return status_kib("VmHWM:"); }
inline long current_kib() { return status_kib("VmRSS:"); }
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace vk::bench
