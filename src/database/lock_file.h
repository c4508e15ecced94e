// LockFile: the single-instance lock beside the database file.
//
// acquire() opens the file (creating it owner-only, 0600, when missing; never
// truncating it) and takes an exclusive whole-file advisory lock without
// waiting. A lock held by any other open of the file, in another process or
// in this one, is refused at once with DatabaseError::AlreadyOpen; any other
// failure is DatabaseError::Io. The lock lasts until the LockFile is
// destroyed or the process ends. The file holds no content and is never
// deleted, so a later instance simply reuses it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <utility>

#include "base/file.h"

namespace vk::database {

class LockFile {
 public:
  static LockFile acquire(const std::filesystem::path& path);

  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&& other) noexcept;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile();

  // Closes the file, which releases the lock.
  void release() noexcept;
  bool held() const { return static_cast<bool>(fd_); }

 private:
  LockFile(base::Fd fd, dev_t dev, ino_t ino) : fd_(std::move(fd)), dev_(dev), ino_(ino) {}
  base::Fd fd_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

}  // namespace vk::database
