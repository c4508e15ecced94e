/*
 * Turns the outcome of one capped read into either the file's bytes or an ImportError.
 */
#include "services/importer/statement_file.h"

#include "base/file.h"

namespace vk::services::importer {

std::string read_statement_file(const std::filesystem::path& path, ImportError::Kind os_error_kind,
                                uint64_t max_bytes) {
  base::FileRead read = base::read_file_capped(path, max_bytes);
  if (read.error != 0) throw ImportError::os_error(os_error_kind, read.error);
  if (read.too_large) throw ImportError::file_too_large(max_bytes);
  // A member is not moved implicitly on return; plain read.bytes would be copied.
  return std::move(read.bytes);
}

}  // namespace vk::services::importer
