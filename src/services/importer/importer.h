// The statement importer: what the import commands call.
//
//   detect_file_format(path)          -> "csv" | "excel" | "ofx" | "qif"
//   detect_csv_columns(path)          -> header names as written
//   import_file(path, mapping)        -> every row of the file, in file order
//   preview_import(path, mapping)     -> the first kPreviewRows of them
//   parse_transaction(row, account, date_format), disambiguate_import_ids(list)
//                                     -> the transactions to store (row_parser.h)
//   import_rows_reply(connection, rows, account, date_format, forms)
//                                     -> the rows stored, and the reply (statement_import.h)
//
// Every failure is an ImportError whose what() is the text to show. Reading
// holds no lock and keeps nothing; statement files are read whole, and
// files above kMaxStatementBytes are refused before they are read. Rows a
// reader leaves out (no date, no description, a trailer line) are handed on
// for the import to report when asked for; a row that does not parse fails
// alone (parse_transaction).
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
inline constexpr uint64_t kPreviewFirstBytes = 64 * 1024;

// The single column name answered for statement kinds that describe their
// own fields (OFX, QFX, QIF): they need no column mapping.
inline constexpr const char* kSelfDescribing = "__AUTO__";

// Recognises the format by the extension, then runs its reader; the mapping
// serves the CSV and workbook readers, and its date_format the QIF reader.
// Under Dropped::Report the rows the reader left out come along, in file
// order, carrying their reason (reader_error). A file that gives no row at
// all throws ImportError::no_transactions.
RawRows import_file(const std::filesystem::path& path, const ImportMapping& mapping,
                    Dropped dropped = Dropped::Leave);

// The columns a file offers for mapping: a CSV file's header as written, a
// workbook's detected header row, or the single kSelfDescribing marker for
// the other kinds (whose file is not opened).
std::vector<std::string> detect_columns(const std::filesystem::path& path);

// The first kPreviewRows rows import_file would give. A text statement is
// read whole and its per-file choices (character set, a QIF file's
// day/month order, an OFX file's pass) made on all of it, as the import
// makes them; its rows are then read only as far as needed: from
// kPreviewFirstBytes of the text on, four times more each round, until
// there is a row more than is shown or the text ends. A workbook is read
// whole. No row throws ImportError::no_transactions, naming the first row
// left out when there is one.
std::vector<RawTransaction> preview_import(const std::filesystem::path& path,
                                           const ImportMapping& mapping);

}  // namespace vk::services::importer
