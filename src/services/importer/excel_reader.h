// The XLSX workbook reader (libzip + pugixml). Only the first sheet is read.
//
// Rows and columns count from 0 at the top-left corner of the sheet's used
// area, the smallest rectangle holding every cell that has a value. The
// mapping's skip_rows passes over sheet rows; with has_header the next row
// (or the detected header) names the columns (text and number cells only,
// matched after lower-casing). Without a header date, description and
// amount are columns 0, 1, 2; debit and credit columns are not used. A
// column beyond the used area gives an empty date or description and the
// amount "0".
//
// Cell texts: text as it stands; numbers and date-time serials as the
// shortest decimal that reads back as the same double, never in exponent
// form (45306, -12.5); booleans "true"/"false"; ISO date cells as written;
// error cells as their code ("#DIV/0!"). Number formats play no part.
//
// Untrusted input: every part is read through a cap on its uncompressed
// size, and XML is parsed without document type declarations, so no entity
// beyond the five predefined ones and character references is expanded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "services/importer/import_mapping.h"
#include "services/importer/raw_transaction.h"
#include "services/importer/statement_file.h"

namespace vk::services::importer {

struct XlsxLimits {
  uint64_t max_part_bytes = kMaxStatementBytes;  // uncompressed, per ZIP entry
  // Uncompressed, all parts read together: a small archive can inflate to
  // gigabytes, and the sheet is held as a document tree.
  uint64_t max_total_bytes = uint64_t(64) << 20;
  uint64_t max_cells = 1'000'000;  // cells holding a value, first sheet
};

// Rows of a workbook held in memory. With has_header and skip_rows 0 the
// header is the row detect_excel_columns answers (rows above it, a title,
// are passed over); with skip_rows it is the row after the skipped ones.
// Every column the mapping needs must be named there. Rows without a date
// or a description are left out (handed on with their reason under
// Dropped::Report). Throws ImportError (Excel): "Zip error: ..." for data
// that is not a ZIP archive (an empty file and an older XLS workbook among
// them), "No sheets found" for a workbook without sheets, a missing mapping
// column by its name, the caps of XlsxLimits, and a message naming the part
// or cell for any other fault.
RawRows read_excel(std::string_view workbook, const ImportMapping& mapping,
                   const XlsxLimits& limits = {}, Dropped dropped = Dropped::Leave);

// The names of the workbook's header row in column order (text and number
// cells; a column without one is empty): among the first 50 rows of the
// used area, the first row when its cells are all texts or numbers (at
// least two texts) and it is at most one cell narrower than the widest of
// those rows, else the first later row of texts alone that is as wide, else
// the first row.
std::vector<std::string> read_excel_columns(std::string_view workbook,
                                            const XlsxLimits& limits = {});

// The file forms of the two above. A file the system refuses throws Excel;
// one above the statement size cap throws Io.
RawRows import_excel(const std::filesystem::path& path, const ImportMapping& mapping,
                     Dropped dropped = Dropped::Leave);
std::vector<std::string> detect_excel_columns(const std::filesystem::path& path);

// The text of a number cell.
std::string format_cell_number(double v);

}  // namespace vk::services::importer
