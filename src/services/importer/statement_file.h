// Reading a statement file whole into memory.
//
// Statement files are read at once, so their size is capped: a file larger
// than kMaxStatementBytes is refused with ImportError::file_too_large (Io)
// before any of it is read, and a file that grows past the cap while it is
// read is refused the same way. Errors of the operating system become
// ImportError::os_error of the kind the caller names (the CSV reader reports
// them as Csv, the other readers as Io). Takes no lock; keeps nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "services/importer/import_error.h"

namespace vk::services::importer {

inline constexpr uint64_t kMaxStatementBytes = uint64_t(256) << 20;

std::string read_statement_file(const std::filesystem::path& path, ImportError::Kind os_error_kind,
                                uint64_t max_bytes = kMaxStatementBytes);

}  // namespace vk::services::importer
