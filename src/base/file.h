// Files: the descriptor owner, capped reads and the one atomic owner-only
// write. Nothing here throws for a failing system call: each call answers
// the errno it failed with, and the caller turns it into its own module's
// error with that module's sentence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vk::base {

// Owns one open descriptor and closes it when it goes (a close failure is
// then lost: call close() where it matters).
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1);
  // Closes it now: 0, or the errno of close(2). Empty afterwards either way.
  int close();

 private:
  int fd_ = -1;
};

// Opens path read-only (close-on-exec), again when a signal interrupts the
// call. An empty Fd with errno set when it fails.
Fd open_for_reading(const std::filesystem::path& path);

// A second descriptor of the file open at fd (close-on-exec), for shutting a
// socket down from another thread, say. An empty Fd with errno set when it
// fails.
Fd duplicate(int fd);

// Writes all of text to fd, again after a short write or an interruption:
// 0, or the errno of write(2).
int write_all(int fd, std::string_view text);

// A whole file, or why it could not be had.
struct FileRead {
  std::string bytes;
  int error = 0;           // errno of the call that failed; 0 when none did
  bool too_large = false;  // the file holds more than the cap
};

// Reads the file at path whole, holding at most max_bytes: a regular file
// larger than that is refused before anything is read, anything else (a
// pipe, a device) as soon as it has given more.
FileRead read_file_capped(const std::filesystem::path& path, uint64_t max_bytes);

// The first bytes of a file.
struct FilePrefix {
  std::string bytes;
  bool whole = false;  // bytes is the whole file
  int error = 0;
};

// Reads at most `bytes` bytes from the start of the file at path, and
// whether the file ends there.
FilePrefix read_file_prefix(const std::filesystem::path& path, size_t bytes);

// Where an atomic write failed, and the errno it failed with.
struct WriteFailure {
  enum class Step { CreateTemporary, Fill, Sync, Close, Rename };
  Step step;
  int error;
};

// Puts a new file at target, whole or not at all: the content goes into a
// temporary file beside it (".<name>.tmp-XXXXXX", created owner-only, mode
// 0600 whatever the umask), which is flushed to disk, closed and then
// renamed over target; the folder is synced last, and a failure there is
// not the write's (the file is already in place). fill(fd) writes the
// content and answers 0 or an errno. On any failure the temporary file is
// removed and target is left as it was. nullopt when the file is in place.
// The folder must exist.
std::optional<WriteFailure> write_file_atomically(const std::filesystem::path& target,
                                                  const std::function<int(int fd)>& fill);
std::optional<WriteFailure> write_file_atomically(const std::filesystem::path& target,
                                                  std::string_view text);

}  // namespace vk::base
