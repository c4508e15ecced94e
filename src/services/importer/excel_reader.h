// The XLSX workbook reader (libzip + pugixml). Only the first sheet is read.
//
// Rows and columns count from 0 at the top-left corner of the sheet's used
// area, the smallest rectangle holding every cell that has a value. The
// mapping's skip_rows passes over sheet rows; with has_header the next row
// names the columns (text and number cells only, matched after
// lower-casing). Date, description and amount columns fall back to 0, 1, 2;
// debit and credit columns are not used. A column beyond the used area
// gives an empty date or description and the amount "0".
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
};

// Rows of a workbook held in memory. Throws ImportError (Excel): "Zip
// error: ..." for data that is not a ZIP archive (an older XLS workbook among
// them), "No sheets found" for a workbook without sheets, and a message
// naming the part or cell for any other fault.
std::vector<RawTransaction> read_excel(std::string_view workbook, const ImportMapping& mapping,
                                       const XlsxLimits& limits = {});

// Reads the file whole first. A file the system refuses throws Excel; one
// above the statement size cap throws Io.
std::vector<RawTransaction> import_excel(const std::filesystem::path& path,
                                         const ImportMapping& mapping);

// The text of a number cell.
std::string format_cell_number(double v);

}  // namespace vk::services::importer
