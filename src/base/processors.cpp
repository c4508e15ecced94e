/*
 * Takes the size of the affinity mask, or the hardware count failing that, and caps it with the
 * tightest cgroup v2 quota. The quota comes from picking the process's group path out of the
 * cgroup text, then walking the cpu.max files from that group's folder up towards the mount. An
 * absent cpu.max is passed over, while a malformed one ends the walk with no quota at all, leaving
 * the count uncapped.
 */
#include "base/processors.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

namespace vk::base {
namespace {

// The group's path from its "0::PATH" line, without its leading '/'.
std::optional<std::string> unified_group(std::string_view cgroup) {
  while (!cgroup.empty()) {
    const size_t end = cgroup.find('\n');
    std::string_view line = cgroup.substr(0, end);
    if (line.substr(0, 3) == "0::") {
      // The leading '/' must go too: an absolute path joined to root would replace it, and its
      // parent_path() would stay at "/" and never become empty, so the caller's walk would not
      // end.
      line.remove_prefix(3);
      while (!line.empty() && line.front() == '/') line.remove_prefix(1);
      return std::string(line);
    }
    if (end == std::string_view::npos) break;
    cgroup.remove_prefix(end + 1);
  }
  return std::nullopt;
}

bool read_number(std::string_view text, uint64_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be one number: empty text, a sign, trailing characters or a value past 64
  // bits all fail.
  return ec == std::errc() && end == text.data() + text.size();
}

enum class Quota { None, Set, Unreadable };

// One group's cpu.max: "max PERIOD" (no quota) or "QUOTA PERIOD".
Quota read_cpu_max(const std::filesystem::path& file, size_t& processors) {
  std::ifstream in(file);
  if (!in) return Quota::None;  // the cpu controller is not enabled for this group
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const size_t space = text.find(' ');
  if (space == std::string::npos) return Quota::Unreadable;
  const std::string_view quota = std::string_view(text).substr(0, space);
  uint64_t period = 0;
  // Checked before the quota, so even "max" with a bad period is Unreadable; a zero period would
  // also divide by zero below.
  if (!read_number(std::string_view(text).substr(space + 1), period) || period == 0)
    return Quota::Unreadable;
  if (quota == "max") return Quota::None;
  uint64_t q = 0;
  if (!read_number(quota, q) || q == 0) return Quota::Unreadable;
  // Rounds up: 150000 over 100000 becomes 249999 / 100000, so 2 processors.
  processors = static_cast<size_t>(std::max<uint64_t>(1, (q + period - 1) / period));
  return Quota::Set;
}

std::string read_small_file(const char* path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<size_t> cgroup_processor_quota(std::string_view cgroup,
                                             const std::filesystem::path& root) {
  const std::optional<std::string> group = unified_group(cgroup);
  if (!group) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_directory(root / *group, ec)) return std::nullopt;
  std::optional<size_t> least;
  // The root group has no cpu.max; every group below it may have one, and
  // the tightest on the way up is the one the scheduler keeps.
  for (std::filesystem::path dir = *group; !dir.empty(); dir = dir.parent_path()) {
    size_t processors = 0;
    switch (read_cpu_max(root / dir / "cpu.max", processors)) {
      case Quota::None:
        break;
      case Quota::Set:
        // value_or lets the first quota found stand as the minimum; 4 and then 2 give 2.
        least = std::min(least.value_or(processors), processors);
        break;
      case Quota::Unreadable:
        return std::nullopt;
    }
  }
  return least;
}

size_t processor_count() {
  size_t count = 0;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    count = static_cast<size_t>(CPU_COUNT(&mask));
  }
  if (count == 0) count = std::thread::hardware_concurrency();
  if (count == 0) return 0;
  // A cgroup file that cannot be opened reads as empty text, which names no group and so sets no
  // cap.
  if (const std::optional<size_t> quota =
          cgroup_processor_quota(read_small_file("/proc/self/cgroup"), "/sys/fs/cgroup"))
    count = std::min(count, *quota);
  return count;
}

}  // namespace vk::base
