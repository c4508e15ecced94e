#include "services/importer/qif_reader.h"

#include "services/importer/amount_text.h"
#include "services/importer/import_error.h"
#include "services/importer/row_parser.h"
#include "services/importer/statement_file.h"
#include "services/importer/statement_text.h"
#include "services/importer/text.h"

namespace vk::services::importer {

namespace {

size_t utf8_length_at(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  return 2;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// What the records of a section are.
enum class Section { Cash, Investment, List };

Section section_of(std::string_view type) {
  std::string t = upper_ascii(text::trim(type));
  if (t == "BANK" || t == "CASH" || t == "CCARD" || t == "OTH A" || t == "OTH L" || t == "INVOICE")
    return Section::Cash;
  if (t == "INVST") return Section::Investment;
  return Section::List;
}

// A record as read, before its date is read.
struct Record {
  size_t line = 0;
  bool has_date = false, has_content = false;
  std::string date, description, amount = "0", check;
  std::optional<std::string> category;
  std::optional<std::string> reason;  // set when the record is left out
};

}  // namespace

std::string qif_date(std::string_view value) {
  std::string_view v = text::trim(value);
  // Parts and the separators between them; an apostrophe stands before a
  // year of this century.
  std::vector<std::string_view> parts;
  std::string seps;
  size_t start = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '/' || c == '-' || c == '.' || c == '\'') {
      parts.push_back(text::trim(v.substr(start, i - start)));
      seps.push_back(c);
      start = i + 1;
    }
  }
  parts.push_back(text::trim(v.substr(start)));
  if (parts.size() != 3 || !all_digits(parts[0]) || !all_digits(parts[1]) || !all_digits(parts[2]))
    return std::string(v);
  if (parts[0].size() == 4 && seps[1] != '\'')  // year first: 2024-01-15
    return std::string(parts[0]) + seps[0] + std::string(parts[1]) + seps[1] +
           std::string(parts[2]);
  std::string year(parts[2]);
  if (seps[1] == '\'') {
    if (year.size() <= 2) year = (year.size() == 1 ? "200" : "20") + year;
  } else if (year.size() == 2) {
    int y = (year[0] - '0') * 10 + (year[1] - '0');
    year = (y > 50 ? "19" : "20") + year;
  } else if (year.size() == 1) {
    year = "200" + year;
  }
  const char sep = seps[0] == '\'' ? '/' : seps[0];
  return std::string(parts[0]) + sep + std::string(parts[1]) + (seps[1] == '\'' ? '/' : seps[1]) +
         year;
}

namespace {

// Calls keep(Record&&) for every record of the text that holds anything, in
// file order, its reason set when it is left out.
template <class Keep>
void walk_records(std::string_view text, Keep keep) {
  Record record;
  Section section = Section::Cash;
  bool in_account_header = false;
  std::string account_name, header_name;  // current account; one being read
  std::optional<std::string> chosen;      // the account whose records are kept
  size_t line_number = 0;

  auto where = [](size_t line) { return "line " + std::to_string(line); };
  auto close = [&] {
    if (!record.has_content) {
      record = Record{};
      return;
    }
    if (section == Section::Investment) {
      record.reason = ImportError::investment_skipped(where(record.line));
    } else if (chosen && *chosen != account_name) {
      record.reason = ImportError::other_account_skipped(account_name, where(record.line));
    } else {
      if (!chosen && !account_name.empty()) chosen = account_name;
      if (!record.has_date || record.date.empty())
        record.reason = ImportError::no_date(where(record.line));
      else if (record.description.empty() && !record.check.empty())
        record.description = record.check;
      if (!record.reason && record.description.empty())
        record.reason = ImportError::no_description(where(record.line));
    }
    keep(std::move(record));
    record = Record{};
  };

  // A line ends at LF, CRLF or a lone CR: files written on old Macs end
  // their lines with CR alone. The next LF is looked for once and kept
  // while lines end at CRs before it, so a file of CRs alone is passed over
  // once; two single-byte searches cost 2.2 % more instructions than
  // LF alone, where one search for either byte cost 17 %.
  size_t nl = text.find('\n');
  for (size_t start = 0; start <= text.size();) {
    if (nl != std::string_view::npos && nl < start) nl = text.find('\n', start);
    const size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, end - start);
    const size_t cr = line.find('\r');
    if (cr != std::string_view::npos && cr + 1 < line.size()) {
      line = line.substr(0, cr);  // a lone CR
      start += cr + 1;
    } else {
      if (cr != std::string_view::npos) line.remove_suffix(1);  // CRLF, or CR at the end
      start = end + 1;
    }
    ++line_number;
    line = text::trim(line);
    if (line.empty()) continue;

    size_t code_len = utf8_length_at(line, 0);
    std::string_view code = line.substr(0, code_len);
    std::string_view value = line.substr(code_len);

    if (code == "!") {
      close();
      std::string header = upper_ascii(value);
      if (header.starts_with("TYPE:")) {
        section = section_of(value.substr(5));
        in_account_header = false;
      } else if (header == "ACCOUNT") {
        in_account_header = true;
        header_name.clear();
      }
      continue;
    }
    if (in_account_header) {
      if (code == "N")
        header_name = std::string(text::trim(value));
      else if (code == "^")
        account_name = header_name;
      continue;
    }
    if (section == Section::List) continue;
    if (code == "^") {
      close();
      continue;
    }
    if (!record.has_content) record.line = line_number;
    if (code == "D") {
      record.has_content = record.has_date = true;
      record.date = qif_date(value);
    } else if (code == "T" || code == "U") {
      record.has_content = true;
      std::string_view v = text::trim(value);
      auto resolved = resolve_commas(v);
      // Commas that fit no reading stay, so the row parser refuses them.
      record.amount = resolved ? std::move(*resolved) : std::string(v);
    } else if (code == "P") {
      record.has_content = true;
      record.description = std::string(text::trim(value));
    } else if (code == "M") {
      record.has_content = true;
      std::string_view memo = text::trim(value);
      if (record.description.empty())
        record.description = std::string(memo);
      else
        record.description += " - " + std::string(memo);
    } else if (code == "L") {
      record.has_content = true;
      record.category = std::string(text::trim(value));
    } else if (code == "N") {
      record.has_content = true;
      record.check = std::string(text::trim(value));
    }
  }
  close();
}

}  // namespace

RawRows read_qif(std::string_view text, std::string_view date_format, Dropped dropped,
                 std::optional<DateOrder> order) {
  text = without_bom(text);
  std::vector<Record> records;
  size_t left_out = 0;  // records left out
  walk_records(text, [&](Record&& record) {
    if (!record.reason)
      records.push_back(std::move(record));
    else if (dropped == Dropped::Report && left_out++ < LeftOutRows::kMaxLeftOutRows)
      records.push_back(std::move(record));
  });

  // The dates in one day/month order for the whole file, as in the file.
  if (!order) {
    std::vector<size_t> dated;
    for (size_t i = 0; i < records.size(); ++i)
      if (!records[i].reason) dated.push_back(i);
    order = choose_date_order(
        dated.size(), [&](size_t k) -> std::string_view { return records[dated[k]].date; },
        date_format);
  }

  RawRows rows;
  rows.reserve(records.size(), text.size());
  for (Record& r : records) {
    RawTransaction row;
    if (r.reason) {
      row.reader_error = std::move(r.reason);
    } else {
      // A date that reads is handed on as YYYY-MM-DD, one that does not as
      // the file has it, for the row parser to report.
      auto day = parse_statement_date(r.date, date_format, *order);
      row.date = day ? day->to_string() : std::move(r.date);
      row.description = std::move(r.description);
      row.amount = std::move(r.amount);
      row.category = std::move(r.category);
    }
    rows.push_back(row, static_cast<uint32_t>(r.line));
  }
  if (dropped == Dropped::Report && left_out > LeftOutRows::kMaxLeftOutRows) {
    RawTransaction row;
    row.reader_error = ImportError::more_left_out(left_out - LeftOutRows::kMaxLeftOutRows);
    rows.push_back(std::move(row));
  }
  return rows;
}

DateOrder qif_date_order(std::string_view text, std::string_view date_format) {
  std::vector<std::string> dates;
  walk_records(without_bom(text), [&](Record&& record) {
    if (!record.reason) dates.push_back(std::move(record.date));
  });
  return choose_date_order(
      dates.size(), [&](size_t k) -> std::string_view { return dates[k]; }, date_format);
}

RawRows import_qif(const std::filesystem::path& path, std::string_view date_format,
                   Dropped dropped) {
  return read_qif(decode_statement_text(read_statement_file(path, ImportError::Kind::Io)),
                  date_format, dropped);
}

}  // namespace vk::services::importer
