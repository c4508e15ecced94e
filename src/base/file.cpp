/*
 * Wraps the POSIX file calls so that Fd closes the descriptor on every return path and errno
 * travels back as a plain value. Both readers open through open_for_reading and loop on read until
 * the end or their limit, going on after a signal. The text form of write_file_atomically passes
 * write_all to the general form as its fill step.
 */
#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vk::base {

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int Fd::close() {
  if (fd_ < 0) return 0;
  // Emptied before the result is known: the number may be reused by another thread once close(2)
  // has run, so neither the destructor nor a second call may close it again.
  const int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : errno;
}

Fd open_for_reading(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return Fd(fd);
}

Fd duplicate(int fd) { return Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

FileRead read_file_capped(const std::filesystem::path& path, uint64_t max_bytes) {
  FileRead out;
  Fd f = open_for_reading(path);
  if (!f) {
    out.error = errno;
    return out;
  }
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) {
    out.error = errno;
    return out;
  }
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > max_bytes) {
    out.too_large = true;
    return out;
  }
  if (S_ISREG(st.st_mode)) out.bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(f.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.error = errno;
      out.bytes.clear();
      return out;
    }
    if (n == 0) break;
    // Counts what was really read, for inputs without a usable size and for a file that grew after
    // fstat. Exactly max_bytes is still accepted, and the check comes before the append.
    if (out.bytes.size() + static_cast<uint64_t>(n) > max_bytes) {
      out.too_large = true;
      out.bytes.clear();
      return out;
    }
    out.bytes.append(buf, static_cast<size_t>(n));
  }
  return out;
}

FilePrefix read_file_prefix(const std::filesystem::path& path, size_t bytes) {
  FilePrefix out;
  Fd f = open_for_reading(path);
  if (!f) {
    out.error = errno;
    return out;
  }
  // One byte more than asked for tells whether the file goes on.
  out.bytes.resize(bytes + 1);
  size_t got = 0;
  while (got < out.bytes.size()) {
    const ssize_t n = ::read(f.get(), out.bytes.data() + got, out.bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.error = errno;
      out.bytes.clear();
      return out;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // With bytes = 4 the buffer holds 5: a 4-byte file leaves it unfilled, so whole is true, while a
  // 6-byte file fills it, so whole is false and the fifth byte is cut off.
  out.whole = got < out.bytes.size();
  out.bytes.resize(std::min(got, bytes));
  return out;
}

std::optional<WriteFailure> write_file_atomically(const std::filesystem::path& target,
                                                  const std::function<int(int fd)>& fill) {
  using Step = WriteFailure::Step;
  const std::filesystem::path dir = target.parent_path();
  // Kept in the target's own folder because rename replaces atomically only within one file
  // system. mkostemp writes the chosen name back into tmp, which the unlink and the rename rely
  // on.
  std::string tmp = ((dir.empty() ? std::filesystem::path(".") : dir) /
                     ("." + target.filename().string() + ".tmp-XXXXXX"))
                        .string();
  Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));  // created with mode 0600
  if (!fd) return WriteFailure{Step::CreateTemporary, errno};
  // Takes the errno as an argument, read before the close and unlink here can change it.
  auto fail = [&](Step step, int error) {
    fd.reset();
    ::unlink(tmp.c_str());
    return WriteFailure{step, error};
  };
  // The umask may have taken bits from 0600; the owner gets both back.
  if (::fchmod(fd.get(), 0600) != 0) return fail(Step::CreateTemporary, errno);
  if (const int err = fill(fd.get()); err != 0) return fail(Step::Fill, err);
  // Must come before the rename, or a power loss could leave target naming a file whose content
  // never reached the disk.
  if (::fsync(fd.get()) != 0) return fail(Step::Sync, errno);
  // Checked because some file systems report a failed write only at close.
  if (const int err = fd.close(); err != 0) return fail(Step::Close, err);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(Step::Rename, errno);
  // The file is in place; syncing the folder only makes the rename survive
  // a power loss, so a failure here is not the write's failure.
  Fd folder(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
  return std::nullopt;
}

std::optional<WriteFailure> write_file_atomically(const std::filesystem::path& target,
                                                  std::string_view text) {
  return write_file_atomically(target, [text](int fd) { return write_all(fd, text); });
}

}  // namespace vk::base
