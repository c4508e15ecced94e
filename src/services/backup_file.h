// Reading and writing backup files whole.
//
// kMaxBackupBytes is the most a restore reads. Files are read as they
// arrive (backup_reader.h), so the cap guards against nothing but a file
// that is no backup of this program: a 1,000,000-transaction budget writes
// about 600 MiB, so 64 GiB is a hundred times that. The export refuses,
// before it writes anything, a document past the cap.
//
// read_backup_text reads a file whole (for what cannot be read twice, a
// pipe); it refuses a file larger than the cap before reading any of it
// (and one that grows past the cap while it is read), and text that is not
// UTF-8. write_backup_text replaces the file atomically: the text
// goes to a temporary file beside the target (owner-only, mode 0600), which
// is synced and then renamed over the target, so a failed write leaves the
// previous file, or none, and never a partial one. No folder is created.
// Failures are BackupError (Io).
//
// A write killed part way (the process ended) leaves its temporary file
// behind, up to the size of the backup. So the writer holds an advisory
// lock (flock) on its temporary file while it fills it, which ends with
// the process, and each write first removes from the target's folder the
// temporaries of earlier writes that were left: hidden files named
// ".<name>.tmp-XXXXXX", regular, owned by this user, beginning as a backup
// document does, and locked by no live writer. Nothing else is removed,
// and a failure to remove one is no failure of the write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vk::services::backup {

inline constexpr uint64_t kMaxBackupBytes = uint64_t(64) << 30;

std::string read_backup_text(const std::filesystem::path& path,
                             uint64_t max_bytes = kMaxBackupBytes);

void write_backup_text(const std::filesystem::path& path, std::string_view text);
// The same for a text in pieces, written one after the other.
void write_backup_text(const std::filesystem::path& path,
                       std::initializer_list<std::string_view> pieces);

// Removes the temporaries of killed writes from `folder` (see above); the
// number removed.
size_t remove_abandoned_backup_writes(const std::filesystem::path& folder);

}  // namespace vk::services::backup
