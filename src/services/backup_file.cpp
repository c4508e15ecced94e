#include "services/backup_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "database/utf8.h"
#include "services/backup_error.h"

namespace vk::services::backup {

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string read_backup_text(const std::filesystem::path& path, uint64_t max_bytes) {
  Fd f;
  do {
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (f.fd < 0 && errno == EINTR);
  if (f.fd < 0) throw BackupError::os_error(errno);

  struct stat st {};
  if (::fstat(f.fd, &st) != 0) throw BackupError::os_error(errno);
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > max_bytes)
    throw BackupError::file_too_large(max_bytes);

  std::string out;
  if (S_ISREG(st.st_mode)) out.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw BackupError::os_error(errno);
    }
    if (n == 0) break;
    if (out.size() + static_cast<uint64_t>(n) > max_bytes)
      throw BackupError::file_too_large(max_bytes);
    out.append(buf, static_cast<size_t>(n));
  }
  if (!database::is_valid_utf8(out)) throw BackupError::not_utf8();
  return out;
}

void write_backup_text(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path dir = path.parent_path();
  std::string tmp = ((dir.empty() ? std::filesystem::path(".") : dir) /
                     ("." + path.filename().string() + ".tmp-XXXXXX"))
                        .string();
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // created with mode 0600
  if (fd < 0) throw BackupError::os_error(errno);
  try {
    while (!text.empty()) {
      ssize_t n = ::write(fd, text.data(), text.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        throw BackupError::os_error(errno);
      }
      text.remove_prefix(static_cast<size_t>(n));
    }
    if (::fsync(fd) != 0) throw BackupError::os_error(errno);
    int rc = ::close(fd);
    fd = -1;
    if (rc != 0) throw BackupError::os_error(errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) throw BackupError::os_error(errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  // The file is in place; syncing the folder only makes the rename survive
  // a power loss, so a failure here is not the export's failure.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace vk::services::backup
