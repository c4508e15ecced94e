// ImportMapping: which columns of a CSV file or workbook hold the date, the
// description and the amount, and how the rows are laid out. The OFX and QIF
// readers ignore it.
//
// JSON form (the interface sends it): an object whose keys are all optional,
// a missing key taking its default; unknown keys are ignored; null is
// accepted for the three optional columns. An array holding the values in
// declaration order is accepted too, missing trailing values defaulting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/record_codec.h"

namespace vk::services::importer {

struct ImportMapping {
  std::string date_column = "Date";
  std::string description_column = "Description";
  std::string amount_column = "Amount";        // one signed amount column
  std::optional<std::string> debit_column;     // money out
  std::optional<std::string> credit_column;    // money in
  std::optional<std::string> category_column;  // kept, never read
  std::string date_format = "%m/%d/%Y";        // first date pattern tried
  bool has_header = true;
  // CSV: data records after the header to pass over. Workbook: sheet rows
  // before the header (or the first data row) to pass over.
  uint64_t skip_rows = 0;

  static ImportMapping defaults() { return {}; }
  static const models::FieldTable<ImportMapping>& fields();
};

}  // namespace vk::services::importer
