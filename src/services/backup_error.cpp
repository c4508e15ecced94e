#include "services/backup_error.h"

#include <cstring>

namespace vk::services {

BackupError BackupError::os_error(int error_number) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(error_number, buf, sizeof buf);
  return BackupError(Kind::Io, "IO error: " + std::string(text) + " (os error " +
                                   std::to_string(error_number) + ")");
}

BackupError BackupError::not_utf8() {
  return BackupError(Kind::Io, "IO error: stream did not contain valid UTF-8");
}

BackupError BackupError::file_too_large(uint64_t limit_bytes) {
  std::string size = limit_bytes % (uint64_t(1) << 20) == 0
                         ? std::to_string(limit_bytes >> 20) + " MiB"
                         : std::to_string(limit_bytes) + " bytes";
  return BackupError(Kind::Io, "IO error: backup file is larger than " + size + " and is not read");
}

BackupError BackupError::database(std::string_view database_error_text) {
  return BackupError(Kind::Database, "Database error: " + std::string(database_error_text));
}

BackupError BackupError::version_mismatch(std::string_view expected, std::string_view found) {
  return BackupError(Kind::VersionMismatch, "Version mismatch: expected " + std::string(expected) +
                                                ", got " + std::string(found));
}

BackupError BackupError::serialization(std::string_view description) {
  return BackupError(Kind::Serialization, "Serialization error: " + std::string(description));
}

}  // namespace vk::services
