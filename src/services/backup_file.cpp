#include "services/backup_file.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/file.h"
#include "base/utf8.h"
#include "services/backup_error.h"

namespace vk::services::backup {

std::string read_backup_text(const std::filesystem::path& path, uint64_t max_bytes) {
  base::FileRead read = base::read_file_capped(path, max_bytes);
  if (read.error != 0) throw BackupError::os_error(read.error);
  if (read.too_large) throw BackupError::file_too_large(max_bytes);
  if (!base::is_valid_utf8(read.bytes)) throw BackupError::not_utf8();
  return std::move(read.bytes);
}

namespace {

// How every backup document this program writes begins.
constexpr std::string_view kDocumentStart = "{\n  \"metadata\": {";

// ".<name>.tmp-" and six characters, as the atomic write names its
// temporaries.
bool temporary_name(const std::string& name) {
  constexpr std::string_view kMark = ".tmp-";
  if (name.size() < 1 + 1 + kMark.size() + 6 || name[0] != '.') return false;
  return std::string_view(name).substr(name.size() - 6 - kMark.size(), kMark.size()) == kMark;
}

}  // namespace

void write_backup_text(const std::filesystem::path& path, std::string_view text) {
  write_backup_text(path, {text});
}

void write_backup_text(const std::filesystem::path& path,
                       std::initializer_list<std::string_view> pieces) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  remove_abandoned_backup_writes(folder);
  auto failure = base::write_file_atomically(path, [pieces](int fd) {
    // Held until the descriptor closes or the process ends: a live write is
    // never taken for a left one.
    if (::flock(fd, LOCK_EX) != 0) return errno;
    for (std::string_view piece : pieces)
      if (int error = base::write_all(fd, piece); error != 0) return error;
    return 0;
  });
  if (failure) throw BackupError::os_error(failure->error);
}

size_t remove_abandoned_backup_writes(const std::filesystem::path& folder) {
  size_t removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::filesystem::path& p = it->path();
    if (!temporary_name(p.filename().string())) continue;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    base::Fd fd = base::open_for_reading(p);
    if (!fd) continue;
    // A writer that holds the lock is alive; one that was killed holds none.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    const base::FilePrefix head = base::read_file_prefix(p, kDocumentStart.size());
    if (head.error != 0 || head.bytes != kDocumentStart) continue;
    if (::unlink(p.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace vk::services::backup
