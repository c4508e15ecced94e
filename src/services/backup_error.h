// BackupError: the one error type of the backup service. what() is the text
// the backup commands show; kind() tells the kinds apart. Every text lives
// in backup_error.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vk::services {

class BackupError : public base::Error {
 public:
  enum class Kind {
    Io,               // "IO error: {detail}"
    Database,         // "Database error: {detail}"
    VersionMismatch,  // "Version mismatch: expected {expected}, got {found}"
    Serialization,    // "Serialization error: {detail}"
  };

  // The system's text for an errno value, with " (os error N)".
  static BackupError os_error(int error_number);
  static BackupError not_utf8();
  // A file larger than any backup this program writes is not read.
  static BackupError file_too_large(uint64_t limit_bytes);
  // A file read in two passes no longer holds what the first one found.
  static BackupError changed_while_read();
  // An export that would write a file larger than a restore reads.
  static BackupError too_large_to_restore(uint64_t limit_bytes);
  // Carries only the display text of a DatabaseError.
  static BackupError database(std::string_view database_error_text);
  static BackupError version_mismatch(std::string_view expected, std::string_view found);
  static BackupError serialization(std::string_view description);

  Kind kind() const noexcept { return kind_; }

 private:
  BackupError(Kind kind, const std::string& text) : base::Error(text), kind_(kind) {}
  Kind kind_;
};

}  // namespace vk::services
