/*
 * Puts import failures into words. Most factories compose a detail and pass it with a Kind to the
 * constructor, which joins the Kind's prefix and the detail for the base error and keeps the bare
 * detail beside it. A second group returns plain strings: reasons for leaving out a single row,
 * which a reader can collect while it carries on. no_transactions links the two by quoting such a
 * reason inside an error. Nothing is thrown here; the caller throws the object it gets back.
 */
#include "services/importer/import_error.h"

#include <cstring>

namespace vk::services::importer {

namespace {

std::string prefix(ImportError::Kind kind) {
  using K = ImportError::Kind;
  // Without a default label, a compiler that warns about unhandled enumerators can point out a
  // Kind added without a prefix.
  switch (kind) {
    case K::UnsupportedFormat:
      return "Unsupported file format: ";
    case K::Csv:
      return "CSV error: ";
    case K::Excel:
      return "Excel error: ";
    case K::Parse:
      return "Parse error: ";
    case K::Io:
      return "IO error: ";
  }
  // Reached only when kind holds a value outside the enumerators, as a cast could make; the
  // function must still return a string.
  return "IO error: ";
}

// A string_view cannot be joined to a std::string with + in the standards before C++26, hence the
// explicit copy.
std::string str(std::string_view s) { return std::string(s); }
std::string num(uint64_t n) { return std::to_string(n); }

// "256 MiB", or the byte count when it is no whole number of MiB.
std::string size_text(uint64_t bytes) {
  // The shift divides by 1,048,576 and would drop a remainder, so it is used for whole multiples
  // alone: 67108864 gives "64 MiB", 1500000 gives "1500000 bytes". Zero counts as whole and gives
  // "0 MiB".
  if (bytes % (uint64_t(1) << 20) == 0) return num(bytes >> 20) + " MiB";
  return num(bytes) + " bytes";
}

}  // namespace

// The base is initialised before the members, so the full text is built from detail before detail
// is moved into detail_. Reading detail after that move would lose the text.
ImportError::ImportError(Kind kind, std::string detail)
    : base::Error(prefix(kind) + detail), kind_(kind), detail_(std::move(detail)) {}

ImportError ImportError::no_extension() {
  return ImportError(Kind::UnsupportedFormat, "No file extension");
}

ImportError ImportError::unsupported_extension(std::string_view lowered_extension) {
  return ImportError(Kind::UnsupportedFormat, str(lowered_extension));
}

// The error number is a parameter, so a later call that changes errno cannot alter the report. On
// Linux, Kind::Io with 2 ends as "IO error: No such file or directory (os error 2)".
ImportError ImportError::os_error(Kind kind, int error_number) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(error_number, buf, sizeof buf);
  // text may point into buf, which dies with this call, so it is copied into the message here.
  return ImportError(kind, str(text) + " (os error " + std::to_string(error_number) + ")");
}

ImportError ImportError::file_too_large(uint64_t limit_bytes) {
  return ImportError(
      Kind::Io, "statement file is larger than " + size_text(limit_bytes) + " and is not read");
}

ImportError ImportError::not_utf8() {
  return ImportError(Kind::Io, "stream did not contain valid UTF-8");
}

// The five numbers share one type, so swapped arguments compile; found comes before expected.
ImportError ImportError::csv_unequal_lengths(uint64_t record, uint64_t line, uint64_t byte,
                                             uint64_t found, uint64_t expected) {
  // The reader's own message begins with "CSV error: " as well, so the user
  // sees that prefix twice.
  return ImportError(Kind::Csv, "CSV error: record " + num(record) + " (line: " + num(line) +
                                    ", byte: " + num(byte) + "): found record with " + num(found) +
                                    " fields, but the previous record has " + num(expected) +
                                    " fields");
}

ImportError ImportError::csv_invalid_utf8(uint64_t record, uint64_t line, uint64_t byte,
                                          uint64_t field, uint64_t valid_up_to) {
  // The text names the field before the byte, while the parameters take byte first. The field
  // number appears twice: once in the position, once in the reason. valid_up_to is an index within
  // that field, whereas byte locates the record.
  return ImportError(Kind::Csv, "CSV parse error: record " + num(record) + " (line " + num(line) +
                                    ", field: " + num(field) + ", byte: " + num(byte) +
                                    "): invalid utf-8: invalid UTF-8 in field " + num(field) +
                                    " near byte index " + num(valid_up_to));
}

// Both prefixes reach the user: "Excel error: Zip error: ...".
ImportError ImportError::excel_zip(std::string_view zip_message) {
  return ImportError(Kind::Excel, "Zip error: " + str(zip_message));
}

ImportError ImportError::excel(std::string_view message) {
  return ImportError(Kind::Excel, str(message));
}

ImportError ImportError::excel_no_sheets() { return ImportError(Kind::Excel, "No sheets found"); }

ImportError ImportError::excel_missing_part(std::string_view part) {
  return ImportError(Kind::Excel, "workbook part not found: " + str(part));
}

ImportError ImportError::excel_part_too_large(std::string_view part, uint64_t limit_bytes) {
  return ImportError(Kind::Excel, "workbook part " + str(part) + " is larger than " +
                                      size_text(limit_bytes) + " uncompressed");
}

ImportError ImportError::excel_bad_xml(std::string_view part, std::string_view reason) {
  return ImportError(Kind::Excel, "XML error in " + str(part) + ": " + str(reason));
}

// The cell is named but its bytes are not quoted, which would put the invalid UTF-8 into the
// message.
ImportError ImportError::excel_text_not_utf8(std::string_view cell) {
  return ImportError(Kind::Excel, "Cell " + str(cell) + " holds text that is not valid UTF-8");
}

ImportError ImportError::excel_bad_cell_reference(std::string_view reference) {
  return ImportError(Kind::Excel, "invalid cell reference '" + str(reference) + "'");
}

// The quotes keep an empty or blank value visible, as in "cell B7: invalid number ''".
ImportError ImportError::excel_bad_number(std::string_view cell, std::string_view text) {
  return ImportError(Kind::Excel, "cell " + str(cell) + ": invalid number '" + str(text) + "'");
}

// The index is taken as text, so one that is no number can be quoted too.
ImportError ImportError::excel_bad_shared_string(std::string_view cell, std::string_view index) {
  return ImportError(Kind::Excel,
                     "cell " + str(cell) + ": no shared string at index '" + str(index) + "'");
}

ImportError ImportError::excel_bad_error_value(std::string_view cell, std::string_view value) {
  return ImportError(Kind::Excel,
                     "cell " + str(cell) + ": unsupported cell error value '" + str(value) + "'");
}

ImportError ImportError::excel_bad_cell_type(std::string_view cell, std::string_view type) {
  return ImportError(Kind::Excel, "cell " + str(cell) + ": unknown cell type '" + str(type) + "'");
}

// The caller passes the Kind because CSV files and workbooks share the column mapping; it decides
// whether the text opens with "CSV error: " or "Excel error: ".
ImportError ImportError::missing_column(Kind kind, std::string_view name) {
  return ImportError(kind, "the header has no column named '" + str(name) + "'");
}

ImportError ImportError::same_debit_and_credit(Kind kind) {
  return ImportError(kind, "the debit and credit columns must be two different columns");
}

ImportError ImportError::excel_too_many_cells(uint64_t limit) {
  return ImportError(Kind::Excel, "the first sheet holds more than " + num(limit) + " cells");
}

ImportError ImportError::excel_too_large(uint64_t limit_bytes) {
  return ImportError(Kind::Excel,
                     "the workbook is larger than " + size_text(limit_bytes) + " uncompressed");
}

// This and the reasons below carry no Kind prefix: no_date("transaction 3") is just "No date
// (transaction 3)".
std::string ImportError::no_date(std::string_view where) { return "No date (" + str(where) + ")"; }

std::string ImportError::no_description(std::string_view where) {
  return "No description (" + str(where) + ")";
}

std::string ImportError::no_amount(std::string_view where) {
  return "No amount (" + str(where) + ")";
}

// Opens with the same words as bad_date, but adds the place and is no error object.
std::string ImportError::unreadable_date(std::string_view date, std::string_view where) {
  return "Could not parse date: " + str(date) + " (" + str(where) + ")";
}

std::string ImportError::investment_skipped(std::string_view where) {
  return "Investment record skipped (" + str(where) + ")";
}

std::string ImportError::other_account_skipped(std::string_view account, std::string_view where) {
  return "Record of another account skipped: " + str(account) + " (" + str(where) + ")";
}

std::string ImportError::more_left_out(uint64_t count) {
  return num(count) + " more rows left out";
}

ImportError ImportError::no_transactions(std::string_view first_left_out) {
  std::string text = "No transactions were found in this file.";
  // The reason gets its full stop here, so it should come without one: "... The first row left
  // out: No date (transaction 1)."
  if (!first_left_out.empty()) text += " The first row left out: " + str(first_left_out) + ".";
  return ImportError(Kind::Parse, std::move(text));
}

ImportError ImportError::bad_date(std::string_view trimmed_date) {
  return ImportError(Kind::Parse, "Could not parse date: " + str(trimmed_date));
}

ImportError ImportError::bad_amount(std::string_view raw_amount) {
  // An empty cell would otherwise end the sentence in nothing.
  if (raw_amount.empty()) return ImportError(Kind::Parse, "Invalid amount: the amount is empty");
  return ImportError(Kind::Parse, "Invalid amount: " + str(raw_amount));
}

// The sentence of the screens' money forms (AMOUNT_RANGE_TEXT in
// ui/src/lib/ledger.ts), so that an import refuses in the same words.
ImportError ImportError::amount_out_of_range(std::string_view raw_amount) {
  // The amount follows in parentheses, leaving the shared sentence unbroken.
  return ImportError(Kind::Parse,
                     "This amount is outside the range of money amounts that can be kept and shown "
                     "exactly: use at most 15 digits. (" +
                         str(raw_amount) + ")");
}

}  // namespace vk::services::importer
