// The QIF reader. A record opens at its D (date) line and closes at "^" or
// at the end of the text; it is kept when it has a date and a description.
// T or U gives the amount (commas removed), P the description, M appends a
// memo ("P - M"), L the category; other lines, and lines before a record's
// D, are ignored. Dates M/D/Y (also with ' or - between the parts) become
// "YYYY-MM-DD"; a two-digit year above 50 is 19xx, any other 20xx. Parts
// are not checked to be numbers; the row parser judges the date.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "services/importer/raw_transaction.h"

namespace vk::services::importer {

// The date text of a D line's value.
std::string qif_date(std::string_view value);

// Rows of a QIF text that must be valid UTF-8.
std::vector<RawTransaction> read_qif(std::string_view text);

// Reads the file whole. A file the system refuses, one above the statement
// size cap, or one that is not UTF-8 throws ImportError (Io).
std::vector<RawTransaction> import_qif(const std::filesystem::path& path);

}  // namespace vk::services::importer
