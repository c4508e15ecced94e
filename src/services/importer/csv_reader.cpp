#include "services/importer/csv_reader.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "base/utf8.h"
#include "services/importer/statement_file.h"
#include "services/importer/statement_text.h"
#include "services/importer/text.h"

namespace vk::services::importer {

namespace {

// Bytes that end a run of unquoted field text, and of quoted field text (a
// line feed inside quotes is data but is counted as a line).
constexpr std::array<bool, 256> make_table(std::string_view bytes) {
  std::array<bool, 256> t{};
  for (char c : bytes) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr auto kQuotedStop = make_table("\"\n");

inline size_t scan(const char* d, size_t i, size_t n, const std::array<bool, 256>& stop) {
  while (i < n && !stop[static_cast<unsigned char>(d[i])]) ++i;
  return i;
}

}  // namespace

CsvRecordReader::CsvRecordReader(std::string_view data, char delimiter)
    : data_(data), data_is_utf8_(text::is_utf8(data)), delimiter_(delimiter) {
  unquoted_stop_[static_cast<unsigned char>(delimiter)] = true;
  unquoted_stop_['\r'] = true;
  unquoted_stop_['\n'] = true;
}

char detect_csv_separator(std::string_view data) {
  size_t counts[3] = {0, 0, 0};  // ',', ';', '\t'
  bool quoted = false;
  for (char c : data) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      if (c == '\n' || c == '\r') {
        if (counts[0] + counts[1] + counts[2] > 0) break;
      } else if (c == ',') {
        ++counts[0];
      } else if (c == ';') {
        ++counts[1];
      } else if (c == '\t') {
        ++counts[2];
      }
    }
  }
  if (counts[1] > counts[0] && counts[1] >= counts[2]) return ';';
  if (counts[2] > counts[0] && counts[2] > counts[1]) return '\t';
  return ',';
}

bool CsvRecordReader::next() {
  error_.reset();
  unequal_ = false;
  scratch_.clear();
  fields_.clear();
  const char* d = data_.data();
  const size_t n = data_.size();
  size_t i = pos_;

  // Where this record begins, as error texts report it.
  const uint64_t at_record = records_, at_line = line_, at_byte = pos_;

  if (after_cr_ && i < n && d[i] == '\n') {
    ++line_;
    ++i;
  }
  after_cr_ = false;
  while (i < n && (d[i] == '\n' || d[i] == '\r')) {
    if (d[i] == '\n') ++line_;
    ++i;
  }
  if (i >= n) {
    pos_ = i;
    return false;
  }
  record_line_ = line_;

  for (;;) {  // one field per turn
    // The field's text lies in data_[begin, ...) while it is in one piece;
    // from the first doubled quote or text after a closing quote on, it is
    // collected in scratch_ from scratch_begin.
    size_t begin = i;
    bool in_scratch = false;
    const size_t scratch_begin = scratch_.size();
    if (d[i] == '"') {
      begin = ++i;
      size_t end = n;  // end of the quoted text in data_
      for (;;) {
        size_t j = scan(d, i, n, kQuotedStop);
        if (in_scratch) scratch_.append(d + i, j - i);
        i = j;
        if (i >= n) break;  // an unclosed quote ends with the data
        if (d[i] == '\n') {
          if (in_scratch) scratch_.push_back('\n');
          ++line_;
          ++i;
          continue;
        }
        if (i + 1 < n && d[i + 1] == '"') {  // "" stands for one quote
          if (in_scratch) {
            scratch_.push_back('"');
          } else {
            scratch_.append(d + begin, i + 1 - begin);
            in_scratch = true;
          }
          i += 2;
          continue;
        }
        end = i++;  // the closing quote
        break;
      }
      if (i < n && !unquoted_stop_[static_cast<unsigned char>(d[i])]) {
        // Text after the closing quote joins the field unquoted.
        if (!in_scratch) {
          scratch_.append(d + begin, end - begin);
          in_scratch = true;
        }
      } else {
        if (in_scratch)
          fields_.push_back({scratch_begin, scratch_.size() - scratch_begin, true});
        else
          fields_.push_back({begin, end - begin, false});
        goto field_done;
      }
    }
    {
      size_t j = scan(d, i, n, unquoted_stop_);
      if (in_scratch) {
        scratch_.append(d + i, j - i);
        fields_.push_back({scratch_begin, scratch_.size() - scratch_begin, true});
      } else {
        fields_.push_back({begin, j - begin, false});
      }
      i = j;
    }
  field_done:
    if (i >= n) break;
    char c = d[i++];
    if (c == delimiter_) {
      if (i >= n) {  // a trailing comma leaves one more, empty field
        fields_.push_back({0, 0, false});
        break;
      }
      continue;
    }
    if (c == '\n')
      ++line_;
    else
      after_cr_ = true;
    break;
  }
  pos_ = i;
  ++records_;

  if (at_record == 0 && !fields_.empty() && field(0).starts_with("\xEF\xBB\xBF")) {
    fields_[0].begin += 3;
    fields_[0].size -= 3;
  }

  if (!first_count_) {
    first_count_ = fields_.size();
  } else if (fields_.size() != *first_count_) {
    unequal_at_[0] = at_record, unequal_at_[1] = at_line, unequal_at_[2] = at_byte;
    unequal_at_[3] = fields_.size(), unequal_at_[4] = *first_count_;
    unequal_ = true;
    return true;
  }
  if (!data_is_utf8_) {
    for (size_t f = 0; f < fields_.size(); ++f) {
      size_t valid = 0;
      if (!text::is_utf8(field(f), &valid)) {
        error_ = ImportError::csv_invalid_utf8(at_record, at_line, at_byte, f, valid);
        return true;
      }
    }
  }
  return true;
}

namespace {

struct Columns {
  size_t date = 0, description = 1, amount = 2;
  std::optional<size_t> debit, credit;
};

// With a header, every column the mapping needs must be in it; debit and
// credit columns serve only when both are found, and then no amount column
// is needed. Without a header the columns are 0, 1 and 2.
Columns resolve_columns(const std::unordered_map<std::string, size_t>& lookup, bool header,
                        const ImportMapping& m, ImportError::Kind kind) {
  auto find = [&](const std::string& name) -> std::optional<size_t> {
    auto it = lookup.find(base::full_lower_case(name));
    if (it == lookup.end()) return std::nullopt;
    return it->second;
  };
  Columns c;
  if (!header) return c;
  if (m.debit_column) c.debit = find(*m.debit_column);
  if (m.credit_column) c.credit = find(*m.credit_column);
  const bool debit_credit = c.debit && c.credit;
  if (debit_credit && *c.debit == *c.credit) throw ImportError::same_debit_and_credit(kind);
  auto need = [&](const std::string& name) {
    auto at = find(name);
    if (!at) throw ImportError::missing_column(kind, name);
    return *at;
  };
  c.date = need(m.date_column);
  c.description = need(m.description_column);
  if (!debit_credit) c.amount = need(m.amount_column);
  return c;
}

// A debit or credit cell that holds no money.
bool counts_as_empty(std::string_view v) {
  return v.empty() || v == "0" || v == "0.00" || v == "0,00";
}

bool all_blank(const CsvRecordReader& reader) {
  for (size_t i = 0; i < reader.size(); ++i)
    if (!text::trim(reader.field(i)).empty()) return false;
  return true;
}

}  // namespace

RawRows read_csv(std::string_view data, const ImportMapping& mapping, Dropped dropped) {
  data = without_bom(data);
  CsvRecordReader reader(data, detect_csv_separator(data));
  std::unordered_map<std::string, size_t> lookup;
  bool header = false;
  if (mapping.has_header && reader.next()) {
    if (reader.error()) throw *reader.error();
    header = true;
    for (size_t i = 0; i < reader.size(); ++i)
      lookup.insert_or_assign(base::full_lower_case(reader.field(i)), i);
  }
  const Columns col = resolve_columns(lookup, header, mapping, ImportError::Kind::Csv);
  const bool debit_credit = col.debit && col.credit;

  RawRows rows;
  // One row per line at most; counting is far cheaper than regrowing. The
  // reservation of rows is capped, since a file of mostly empty lines keeps
  // few rows; the texts are parts of the lines.
  constexpr size_t kMaxReserve = size_t(1) << 17;
  rows.reserve(
      std::min(static_cast<size_t>(std::count(data.begin(), data.end(), '\n')) + 1, kMaxReserve),
      data.size());
  auto get = [&](size_t i) -> std::optional<std::string_view> {
    if (i < reader.size()) return reader.field(i);
    return std::nullopt;
  };
  LeftOutRows left_out(dropped);
  auto where = [&] { return "line " + std::to_string(reader.record_line()); };
  std::string amount;
  for (uint64_t index = 0; reader.next(); ++index) {
    if (index < mapping.skip_rows) continue;
    if (reader.unequal_lengths()) {
      // A trailer or a note line: the row is left out, the file read on.
      if (!all_blank(reader)) left_out.add(rows, [&] { return reader.error()->detail(); });
      continue;
    }
    if (reader.error()) throw *reader.error();

    std::string_view date = get(col.date).value_or("");
    std::string_view description = get(col.description).value_or("");
    if (date.empty() || description.empty()) {
      if (!all_blank(reader))
        left_out.add(rows, [&] {
          return date.empty() ? ImportError::no_date(where())
                              : ImportError::no_description(where());
        });
      continue;
    }

    RawRowView row;
    row.date = date;
    row.description = description;
    if (debit_credit) {
      std::string_view dv = text::trim(get(*col.debit).value_or(""));
      std::string_view cv = text::trim(get(*col.credit).value_or(""));
      if (!counts_as_empty(dv))
        amount = "-" + text::clean_amount(dv);
      else if (!counts_as_empty(cv))
        amount = text::clean_amount(cv);
      else
        amount = "0";
    } else if (auto a = get(col.amount)) {
      amount = text::clean_amount(*a);
    } else {
      amount = "0";
    }
    row.amount = amount;
    if (col.debit) row.debit = get(*col.debit);
    if (col.credit) row.credit = get(*col.credit);
    rows.push_back(row, static_cast<uint32_t>(reader.record_line()));
  }
  left_out.finish(rows);
  return rows;
}

std::vector<std::string> read_csv_columns(std::string_view data) {
  data = without_bom(data);
  CsvRecordReader reader(data, detect_csv_separator(data));
  std::vector<std::string> names;
  if (!reader.next()) return names;
  if (reader.error()) throw *reader.error();
  names.reserve(reader.size());
  for (size_t i = 0; i < reader.size(); ++i) names.emplace_back(reader.field(i));
  return names;
}

RawRows import_csv(const std::filesystem::path& path, const ImportMapping& mapping,
                   Dropped dropped) {
  return read_csv(decode_statement_text(read_statement_file(path, ImportError::Kind::Csv)), mapping,
                  dropped);
}

std::vector<std::string> detect_csv_columns(const std::filesystem::path& path) {
  return read_csv_columns(decode_statement_text(read_statement_file(path, ImportError::Kind::Csv)));
}

}  // namespace vk::services::importer
