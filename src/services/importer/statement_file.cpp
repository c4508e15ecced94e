#include "services/importer/statement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vk::services::importer {

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string read_statement_file(const std::filesystem::path& path, ImportError::Kind os_error_kind,
                                uint64_t max_bytes) {
  Fd f;
  do {
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (f.fd < 0 && errno == EINTR);
  if (f.fd < 0) throw ImportError::os_error(os_error_kind, errno);

  struct stat st {};
  if (::fstat(f.fd, &st) != 0) throw ImportError::os_error(os_error_kind, errno);
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > max_bytes)
    throw ImportError::file_too_large(max_bytes);

  std::string out;
  if (S_ISREG(st.st_mode)) out.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ImportError::os_error(os_error_kind, errno);
    }
    if (n == 0) break;
    if (out.size() + static_cast<uint64_t>(n) > max_bytes) throw ImportError::file_too_large(max_bytes);
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace vk::services::importer
