// How many processors this process may keep busy at once: the number every
// set of worker threads is sized by.
//
// The machine's count (std::thread::hardware_concurrency) is the wrong one
// wherever the process is given less than the whole machine: under
// `taskset -c 2-3` it still says 8, and eight threads then share two
// processors, each part of a shared-out read waiting for the others' time
// slices. The process's own CPU affinity mask says which processors the
// scheduler will run it on; a cgroup v2 quota (cpu.max, "QUOTA PERIOD") on
// its group or any group above it caps how much processor time they may
// give, QUOTA/PERIOD processors' worth, rounded up.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vk::base {

// The smaller of the processors in the calling thread's affinity mask and
// the cgroup v2 quota of the process's group (read from /proc/self/cgroup
// and /sys/fs/cgroup); the machine's count when the mask cannot be read;
// 0 when nothing can tell. Reads the system on every call: callers that
// size threads often keep the answer.
size_t processor_count();

// The cgroup v2 processor quota that applies to a group: `cgroup` is the
// text of /proc/<pid>/cgroup (only its "0::PATH" line is read), `root` the
// folder the cgroup v2 hierarchy is mounted at. Walks from the group up to
// the root and answers the smallest quota set on the way (at least 1), or
// nullopt when none is set ("max"), the group is not found, or a cpu.max
// cannot be read as a quota and a period.
std::optional<size_t> cgroup_processor_quota(std::string_view cgroup,
                                             const std::filesystem::path& root);

}  // namespace vk::base
