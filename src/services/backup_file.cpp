#include "services/backup_file.h"

#include "base/file.h"
#include "base/utf8.h"
#include "services/backup_error.h"

namespace vk::services::backup {

std::string read_backup_text(const std::filesystem::path& path, uint64_t max_bytes) {
  base::FileRead read = base::read_file_capped(path, max_bytes);
  if (read.error != 0) throw BackupError::os_error(read.error);
  if (read.too_large) throw BackupError::file_too_large(max_bytes);
  if (!base::is_valid_utf8(read.bytes)) throw BackupError::not_utf8();
  return std::move(read.bytes);
}

void write_backup_text(const std::filesystem::path& path, std::string_view text) {
  if (auto failure = base::write_file_atomically(path, text))
    throw BackupError::os_error(failure->error);
}

}  // namespace vk::services::backup
