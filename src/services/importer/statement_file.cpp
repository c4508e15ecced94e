#include "services/importer/statement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    if (out.size() + static_cast<uint64_t>(n) > max_bytes)
      throw ImportError::file_too_large(max_bytes);
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

StatementPrefix read_statement_prefix(const std::filesystem::path& path,
                                      ImportError::Kind os_error_kind, uint64_t bytes) {
  Fd f;
  do {
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (f.fd < 0 && errno == EINTR);
  if (f.fd < 0) throw ImportError::os_error(os_error_kind, errno);
  StatementPrefix out;
  out.bytes.resize(static_cast<size_t>(std::min(bytes, kMaxStatementBytes)) + 1);
  size_t got = 0;
  while (got < out.bytes.size()) {
    ssize_t n = ::read(f.fd, out.bytes.data() + got, out.bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ImportError::os_error(os_error_kind, errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // One byte more than asked for tells whether the file goes on.
  out.whole = got < out.bytes.size();
  out.bytes.resize(std::min<size_t>(got, out.bytes.size() - 1));
  if (!out.whole) {
    // Drop a character cut at the end: a lead byte and fewer continuation
    // bytes than it announces.
    size_t n = out.bytes.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
      unsigned char c = static_cast<unsigned char>(out.bytes[n - back]);
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte
      size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (len > back) out.bytes.erase(n - back);
      break;
    }
  }
  return out;
}

}  // namespace vk::services::importer
