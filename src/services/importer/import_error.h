// ImportError: the one error type of the statement importer. Its what() is
// the text the import commands show the user ("CSV error: ...", "Parse
// error: Could not parse date: 13/45/2024"); kind() tells the variants apart
// and detail() is the text after the variant's prefix. Every text the
// importer produces is made by the factories below, in import_error.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vk::services::importer {

class ImportError : public base::Error {
 public:
  enum class Kind {
    UnsupportedFormat,  // "Unsupported file format: {detail}"
    Csv,                // "CSV error: {detail}"
    Excel,              // "Excel error: {detail}"
    Parse,              // "Parse error: {detail}"
    Io,                 // "IO error: {detail}"
  };

  ImportError(Kind kind, std::string detail);

  Kind kind() const noexcept { return kind_; }
  const std::string& detail() const noexcept { return detail_; }

  // Format recognition.
  static ImportError no_extension();
  static ImportError unsupported_extension(std::string_view lowered_extension);

  // The operating system refused the file: "{description} (os error {errno})".
  static ImportError os_error(Kind kind, int error_number);
  // Statement files are read whole, so their size is capped (Io).
  static ImportError file_too_large(uint64_t limit_bytes);
  // OFX, QFX and QIF text that is not UTF-8 (Io).
  static ImportError not_utf8();

  // CSV records. A position is (record index, line, byte offset) of the
  // record's start as the reader counts them.
  static ImportError csv_unequal_lengths(uint64_t record, uint64_t line, uint64_t byte,
                                         uint64_t found, uint64_t expected);
  static ImportError csv_invalid_utf8(uint64_t record, uint64_t line, uint64_t byte, uint64_t field,
                                      uint64_t valid_up_to);

  // Workbooks. `zip_message` is the ZIP reader's own text.
  static ImportError excel_zip(std::string_view zip_message);
  static ImportError excel(std::string_view message);
  static ImportError excel_no_sheets();
  static ImportError excel_missing_part(std::string_view part);
  static ImportError excel_part_too_large(std::string_view part, uint64_t limit_bytes);
  static ImportError excel_bad_xml(std::string_view part, std::string_view reason);
  static ImportError excel_bad_cell_reference(std::string_view reference);
  static ImportError excel_bad_number(std::string_view cell, std::string_view text);
  static ImportError excel_bad_shared_string(std::string_view cell, std::string_view index);
  static ImportError excel_bad_error_value(std::string_view cell, std::string_view value);
  static ImportError excel_bad_cell_type(std::string_view cell, std::string_view type);
  static ImportError excel_text_not_utf8(std::string_view cell);

  // Mapping columns (Csv or Excel).
  static ImportError missing_column(Kind kind, std::string_view name);
  static ImportError same_debit_and_credit(Kind kind);
  // Workbooks past the reader's caps.
  static ImportError excel_too_many_cells(uint64_t limit);
  static ImportError excel_too_large(uint64_t limit_bytes);

  // Why a reader left a row out; `where` names its place ("line 7").
  static std::string no_date(std::string_view where);
  static std::string no_description(std::string_view where);
  static std::string no_amount(std::string_view where);
  static std::string unreadable_date(std::string_view date, std::string_view where);
  static std::string investment_skipped(std::string_view where);
  static std::string other_account_skipped(std::string_view account, std::string_view where);
  static std::string more_left_out(uint64_t count);

  // A file that gives no row at all, kept or left out (Parse): "No
  // transactions were found in this file.", then the first reason a row was
  // left out, when the caller has one.
  static ImportError no_transactions(std::string_view first_left_out = {});

  // Rows that do not become transactions (Parse).
  static ImportError bad_date(std::string_view trimmed_date);
  static ImportError bad_amount(std::string_view raw_amount);
  // More digits than the money forms accept: their own sentence.
  static ImportError amount_out_of_range(std::string_view raw_amount);

 private:
  Kind kind_;
  std::string detail_;
};

}  // namespace vk::services::importer
