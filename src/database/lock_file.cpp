#include "database/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <tuple>
#include <utility>

#include "base/mutex.h"
#include "database/data_file_links.h"
#include "database/database_error.h"

namespace vk::database {
namespace {

// Files this process holds locked. flock() already refuses a second open of
// the same file within one process on local file systems, but where the
// kernel emulates it with record locks (NFS) a process never conflicts with
// itself; this table keeps the one-handle-per-process rule there too. The
// pid keeps a forked child from taking its parent's entries for its own.
struct Held {
  base::Mutex mutex;
  std::set<std::tuple<pid_t, dev_t, ino_t>> files VK_GUARDED_BY(mutex);
};

Held& held_files() {
  static Held h;
  return h;
}

}  // namespace

LockFile LockFile::acquire(const std::filesystem::path& path) {
  base::Fd fd;
  do {
    // Never through a link: the lock must be the file beside the budget.
    fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  } while (!fd && errno == EINTR);
  if (!fd) {
    const int err = errno;
    struct stat link {};
    if (err == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      throw data_file_is_link(path.string());
    throw DatabaseError::io_errno(err);
  }

  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    const int err = errno;
    fd.reset();
    throw DatabaseError::io_errno(err);
  }

  Held& held = held_files();
  base::MutexLock guard(held.mutex);
  const auto key = std::make_tuple(::getpid(), st.st_dev, st.st_ino);
  if (held.files.count(key) != 0) {
    fd.reset();
    throw DatabaseError::already_open();
  }
  int rc;
  do {
    rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    fd.reset();
    if (err == EWOULDBLOCK) throw DatabaseError::already_open();
    throw DatabaseError::io_errno(err);
  }
  held.files.insert(key);
  return LockFile(std::move(fd), st.st_dev, st.st_ino);
}

LockFile::LockFile(LockFile&& other) noexcept
    : fd_(std::move(other.fd_)), dev_(other.dev_), ino_(other.ino_) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::move(other.fd_);
    dev_ = other.dev_;
    ino_ = other.ino_;
  }
  return *this;
}

LockFile::~LockFile() { release(); }

void LockFile::release() noexcept {
  if (!fd_) return;
  Held& held = held_files();
  base::MutexLock guard(held.mutex);
  held.files.erase(std::make_tuple(::getpid(), dev_, ino_));
  fd_.reset();  // closing the last descriptor of the open file drops the flock
}

}  // namespace vk::database
