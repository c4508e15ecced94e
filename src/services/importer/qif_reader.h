// The QIF reader. A record is the lines up to "^" (or the end of the text);
// D gives its date, T or U the amount (commas resolved as amount_text.h
// says), P the description, M appends a memo ("P - M"), L the category and
// N the check number, which is the description of a record without P or M.
// Other lines are ignored.
//
// Sections: "!Type:Bank" and the other cash types hold transactions;
// records of "!Type:Invst" are left out as investment records, and list
// sections (categories, classes, memorised items...) give nothing. In a file
// of several accounts ("!Account" headers) the records of the first account
// that has any are kept and those of every other account are left out.
// A record without a date or a description is left out as well.
//
// Dates are read in the order the file writes them: the mapping's pattern,
// then the fallbacks, in one day/month order for the whole file (see
// row_parser.h); a year after an apostrophe is of this century (1/10'24,
// 12/21' 7), a two-digit year after '/' above 50 is 19xx, else 20xx. A date
// that reads is handed on as YYYY-MM-DD, one that does not as written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/importer/raw_transaction.h"
#include "services/importer/row_parser.h"

namespace vk::services::importer {

// The date of a D line in the order the file writes it, with its parts
// trimmed and a year of one or two digits made four ("1/5'24" ->
// "1/5/2024"); a value that is not three numbers is returned trimmed.
std::string qif_date(std::string_view value);

// Rows of a QIF text that must be valid UTF-8 (a byte order mark is passed
// over). Under Dropped::Report the records left out are handed on with
// their reason. The dates are read in the order given, else in the order
// qif_date_order chooses for this text.
RawRows read_qif(std::string_view text, std::string_view date_format = "%m/%d/%Y",
                 Dropped dropped = Dropped::Leave, std::optional<DateOrder> order = std::nullopt);

// The day/month order read_qif chooses for a whole text, from the dates of
// the records it keeps, without keeping the rows: so that a part of the
// text can then be read as the whole is.
DateOrder qif_date_order(std::string_view text, std::string_view date_format = "%m/%d/%Y");

// Reads the file whole and decodes it (statement_text.h). A file the system
// refuses or one above the statement size cap throws ImportError (Io).
RawRows import_qif(const std::filesystem::path& path, std::string_view date_format = "%m/%d/%Y",
                   Dropped dropped = Dropped::Leave);

}  // namespace vk::services::importer
