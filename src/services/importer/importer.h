// The statement importer: what the import commands call.
//
//   detect_file_format(path)          -> "csv" | "excel" | "ofx" | "qif"
//   detect_csv_columns(path)          -> header names as written
//   import_file(path, mapping)        -> every row of the file, in file order
//   preview_import(path, mapping)     -> the first kPreviewRows of them
//   parse_transaction(row, account, date_format), disambiguate_import_ids(list)
//                                     -> the transactions to store (row_parser.h)
//
// Every failure is an ImportError whose what() is the text to show. Reading
// holds no lock and keeps nothing; statement files are read whole, and
// files above kMaxStatementBytes are refused before they are read. Rows
// without a date or a description are dropped by the readers without a
// message; a row that does not parse fails alone (parse_transaction).
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "services/importer/csv_reader.h"
#include "services/importer/excel_reader.h"
#include "services/importer/file_format.h"
#include "services/importer/import_error.h"
#include "services/importer/import_mapping.h"
#include "services/importer/import_result.h"
#include "services/importer/ofx_reader.h"
#include "services/importer/qif_reader.h"
#include "services/importer/raw_transaction.h"
#include "services/importer/row_parser.h"

namespace vk::services::importer {

inline constexpr size_t kPreviewRows = 10;

// Recognises the format by the extension, then runs its reader; the mapping
// serves the CSV and workbook readers only.
std::vector<RawTransaction> import_file(const std::filesystem::path& path,
                                        const ImportMapping& mapping);

// import_file, then the first kPreviewRows rows. The whole file is read.
std::vector<RawTransaction> preview_import(const std::filesystem::path& path,
                                           const ImportMapping& mapping);

}  // namespace vk::services::importer
