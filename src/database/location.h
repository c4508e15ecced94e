// Judging whether the data folder is a risky place for a SQLite file: on a
// network file system, or inside a folder that a sync service copies between
// computers (either can copy the file while it is being written). The
// judgement changes nothing about where the data lives and never fails:
// every error of the file system or the environment counts as nothing found
// at that place.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/environment.h"

namespace vk::database::location {

// Storage reached over a network; kind names it ("NFS", "SMB", ...).
struct Network {
  std::string kind;
  bool operator==(const Network&) const = default;
};
// A folder a sync service keeps in step; service is its display name.
struct CloudSync {
  std::string service;
  bool operator==(const CloudSync&) const = default;
};
using Risk = std::variant<Network, CloudSync>;

// One-line text form, used in dismissal keys: Network { kind: "NFS" },
// CloudSync { service: "Dropbox" }.
std::string to_string(const Risk& risk);

// What the judgement reads besides the file system.
struct Surroundings {
  base::Environment environment = base::process_environment();
  std::filesystem::path mount_table = "/proc/self/mountinfo";
};

// Judges the database file's path (which need not exist yet), in this order,
// the first finding winning: a Windows shared-folder form or a sync-service
// folder name on the given path, then the same on the resolved path (the
// nearest existing ancestor, made canonical); marker entries of sync tools in
// the resolved path's folders up to the root; the OneDrive variables; the
// mount table's file-system type for the resolved path.
std::optional<Risk> assess(const std::filesystem::path& path);
std::optional<Risk> assess(const std::filesystem::path& path, const Surroundings& surroundings);

// The warning the interface shows for a risk at that path.
std::string warning(const std::filesystem::path& path, const Risk& risk);

// The file-system type of the mount that holds the path, from the text of a
// Linux mountinfo table: the longest mount point whose components lead the
// path's (the later line on a tie); nullopt when none holds it.
std::optional<std::string> mount_type_for(const std::filesystem::path& path,
                                          std::string_view mountinfo);

// The network kind of a file-system type (exact, case-sensitive), or nullopt.
std::optional<std::string> linux_network_kind(std::string_view fs_type);

namespace platform {
// The network kind of the mount that holds the path, read from the mount
// table file; nullopt when the table cannot be read or the type is local.
std::optional<std::string> network_file_system(const std::filesystem::path& path);
std::optional<std::string> network_file_system(const std::filesystem::path& path,
                                               const std::filesystem::path& mount_table);
}  // namespace platform

}  // namespace vk::database::location
