// The CSV reader of statement files.
//
// Records: fields separated by one delimiter (a comma, a semicolon or a
// tab); a field that starts with a double quote is quoted, inside it
// delimiters and line ends are data and "" stands for one quote, and text
// after its closing quote is appended unquoted; a quote elsewhere is data. A record ends at LF, CR
// or CRLF; empty lines are not records; no field is trimmed; a UTF-8 byte order mark before the
// first field is dropped. Every record must have as many fields as the first record read, and every
// field must be UTF-8.
//
// Positions in error texts count records from 0 (a header is record 0),
// lines from 1 and bytes from 0, and name the point where the reader began
// the record: after the previous record's terminator byte (for CRLF that
// is before its LF) and before any empty lines.
//
// A record's error text is made only when asked for, and rows left out past
// the first thousand are counted in one row: a 10 MB file of faulty records
// had cost 18 s and 2.6 M error rows, and now reads in 74 ms.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/importer/import_error.h"
#include "services/importer/import_mapping.h"
#include "services/importer/raw_transaction.h"

namespace vk::services::importer {

// Reads records one at a time from a buffer that must outlive the reader.
class CsvRecordReader {
 public:
  // `delimiter` separates fields (',', ';' or '\t').
  explicit CsvRecordReader(std::string_view data, char delimiter = ',');

  // Reads the next record; false at the end of the data. A faulty record
  // still returns true, with error() set to its ImportError (Csv) and its
  // fields unspecified; the next call reads on after it.
  bool next();

  size_t size() const { return fields_.size(); }
  // Valid until the next call of next().
  std::string_view field(size_t i) const {
    const Field& f = fields_[i];
    return f.in_scratch ? std::string_view(scratch_).substr(f.begin, f.size)
                        : data_.substr(f.begin, f.size);
  }
  const std::optional<ImportError>& error() const {
    if (unequal_ && !error_)  // made when asked for: junk lines cost no text
      error_ = ImportError::csv_unequal_lengths(unequal_at_[0], unequal_at_[1], unequal_at_[2],
                                                unequal_at_[3], unequal_at_[4]);
    return error_;
  }
  // Whether error() is a field count other than the first record's.
  bool unequal_lengths() const { return unequal_; }
  // The line the last record's first field begins on.
  uint64_t record_line() const { return record_line_; }

 private:
  // A field is a slice of the data when its text lies there in one piece,
  // else (doubled quotes, text after a closing quote) a slice of scratch_.
  struct Field {
    size_t begin;
    size_t size;
    bool in_scratch;
  };

  std::string_view data_;
  bool data_is_utf8_;  // then no field needs checking
  char delimiter_;
  std::array<bool, 256> unquoted_stop_{};  // bytes that end unquoted text
  bool unequal_ = false;
  uint64_t record_line_ = 1;
  size_t pos_ = 0;
  uint64_t line_ = 1;
  uint64_t records_ = 0;
  bool after_cr_ = false;  // the last record ended at CR; a LF may follow
  std::optional<uint64_t> first_count_;
  std::string scratch_;
  std::vector<Field> fields_;
  mutable std::optional<ImportError> error_;
  uint64_t unequal_at_[5] = {};  // record, line, byte, found, expected
};

// The field separator of CSV text, from its first line: the one of comma,
// semicolon and tab that occurs most often outside quotes, preferred in that
// order on a tie; a comma when the line holds none.
char detect_csv_separator(std::string_view data);

// Statement rows of CSV text (UTF-8; a byte order mark is passed over), as
// the mapping lays them out. Fields are separated as detect_csv_separator
// says. With has_header the header names the columns (matched after
// lower-casing, the later of two equal names winning), and every column the
// mapping needs must be among them, else ImportError (Csv) names the
// missing one; debit-and-credit mode needs both columns found, and they
// must differ. Without a header the date, description and amount are
// columns 0, 1 and 2. The first skip_rows data records are passed over even
// when faulty. A later record with another field count than the header's
// (a trailer, a note line), and a row without a date or a description, is
// left out (handed on with its reason under Dropped::Report); a record of
// empty fields is no row. A field that is not UTF-8 throws ImportError
// (Csv) and no row is returned.
RawRows read_csv(std::string_view data, const ImportMapping& mapping,
                 Dropped dropped = Dropped::Leave);

// The header fields as written; an empty text gives no names.
std::vector<std::string> read_csv_columns(std::string_view data);

// The file forms of the two above; the file's text is decoded first
// (statement_text.h). A file the system refuses throws ImportError (Csv);
// one above the statement size cap throws Io.
RawRows import_csv(const std::filesystem::path& path, const ImportMapping& mapping,
                   Dropped dropped = Dropped::Leave);
std::vector<std::string> detect_csv_columns(const std::filesystem::path& path);

}  // namespace vk::services::importer
