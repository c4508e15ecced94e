/*
 * Builds errors whose kind and message prefix agree, so code can branch on one while users read
 * the other. The functions return the error and leave throwing to the caller. Text passed as a
 * view is copied into the message, so it need not outlive the call.
 */
#include "services/backup_error.h"

#include <cstring>

namespace vk::services {

BackupError BackupError::os_error(int error_number) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(error_number, buf, sizeof buf);
  // The text is copied before buf goes out of scope; on Linux, 2 ends in "(os error 2)".
  return BackupError(Kind::Io, "IO error: " + std::string(text) + " (os error " +
                                   std::to_string(error_number) + ")");
}

BackupError BackupError::not_utf8() {
  return BackupError(Kind::Io, "IO error: stream did not contain valid UTF-8");
}

namespace {

std::string size_text(uint64_t bytes) {
  // GiB is tested first because its multiples also divide by a MiB: 64 GiB would otherwise read
  // "65536 MiB". Only exact multiples are shortened, so no limit is rounded.
  if (bytes % (uint64_t(1) << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes % (uint64_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

BackupError BackupError::file_too_large(uint64_t limit_bytes) {
  return BackupError(Kind::Io, "IO error: backup file is larger than " + size_text(limit_bytes) +
                                   " and is not read");
}

// Being Io, it passes through BackupReader::element unchanged.
BackupError BackupError::changed_while_read() {
  return BackupError(Kind::Io, "IO error: the backup file was changed while it was read");
}

BackupError BackupError::too_large_to_restore(uint64_t limit_bytes) {
  return BackupError(Kind::Io, "IO error: the backup would be larger than " +
                                   size_text(limit_bytes) +
                                   ", more than a restore reads; nothing was written");
}

BackupError BackupError::database(std::string_view database_error_text) {
  return BackupError(Kind::Database, "Database error: " + std::string(database_error_text));
}

BackupError BackupError::version_mismatch(std::string_view expected, std::string_view found) {
  return BackupError(Kind::VersionMismatch, "Version mismatch: expected " + std::string(expected) +
                                                ", got " + std::string(found));
}

// BackupReader::element turns this kind into changed_while_read.
BackupError BackupError::serialization(std::string_view description) {
  return BackupError(Kind::Serialization, "Serialization error: " + std::string(description));
}

}  // namespace vk::services
