#include "services/importer/statement_file.h"

#include <algorithm>

#include "base/file.h"

namespace vk::services::importer {

std::string read_statement_file(const std::filesystem::path& path, ImportError::Kind os_error_kind,
                                uint64_t max_bytes) {
  base::FileRead read = base::read_file_capped(path, max_bytes);
  if (read.error != 0) throw ImportError::os_error(os_error_kind, read.error);
  if (read.too_large) throw ImportError::file_too_large(max_bytes);
  return std::move(read.bytes);
}

StatementPrefix read_statement_prefix(const std::filesystem::path& path,
                                      ImportError::Kind os_error_kind, uint64_t bytes) {
  base::FilePrefix read =
      base::read_file_prefix(path, static_cast<size_t>(std::min(bytes, kMaxStatementBytes)));
  if (read.error != 0) throw ImportError::os_error(os_error_kind, read.error);
  StatementPrefix out;
  out.bytes = std::move(read.bytes);
  out.whole = read.whole;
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
