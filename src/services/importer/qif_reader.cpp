#include "services/importer/qif_reader.h"

#include "services/importer/import_error.h"
#include "services/importer/statement_file.h"
#include "services/importer/text.h"

namespace vk::services::importer {

namespace {

// Left-pads to two characters with '0', counting characters, not bytes.
std::string pad2(std::string_view s) {
  size_t chars = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  std::string out;
  if (chars < 2) out.assign(2 - chars, '0');
  out.append(s);
  return out;
}

size_t utf8_length_at(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  return 2;
}

}  // namespace

std::string qif_date(std::string_view value) {
  std::string changed(value);
  for (char& c : changed)
    if (c == '\'' || c == '-') c = '/';
  std::vector<std::string_view> parts;
  std::string_view rest = changed;
  for (;;) {
    size_t slash = rest.find('/');
    parts.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (parts.size() < 3) return changed;
  std::string_view month = text::trim(parts[0]);
  std::string_view day = text::trim(parts[1]);
  std::string year(text::trim(parts[2]));
  if (year.size() == 2) {
    bool digits = year[0] >= '0' && year[0] <= '9' && year[1] >= '0' && year[1] <= '9';
    int v = digits ? (year[0] - '0') * 10 + (year[1] - '0') : 0;
    year = (digits && v > 50 ? "19" : "20") + year;
  }
  return year + "-" + pad2(month) + "-" + pad2(day);
}

std::vector<RawTransaction> read_qif(std::string_view text) {
  std::vector<RawTransaction> rows;
  RawTransaction record;  // the open record, when is_open
  bool is_open = false;
  auto close = [&] {
    if (is_open && !record.date.empty() && !record.description.empty())
      rows.push_back(std::move(record));
    is_open = false;
  };

  for (size_t start = 0; start <= text.size();) {
    size_t nl = text.find('\n', start);
    std::string_view line =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = text::trim(line);
    if (line.empty()) continue;

    size_t code_len = utf8_length_at(line, 0);
    std::string_view code = line.substr(0, code_len);
    std::string_view value = line.substr(code_len);

    if (code == "D") {
      if (!is_open) {
        record = RawTransaction{};
        record.amount.assign(1, '0');
        is_open = true;
      }
      record.date = qif_date(value);
    } else if (code == "^") {
      close();
    } else if (!is_open) {
      continue;
    } else if (code == "T" || code == "U") {
      record.amount = std::string(text::trim(text::remove_bytes(value, ",")));
    } else if (code == "P") {
      record.description = std::string(text::trim(value));
    } else if (code == "M") {
      std::string_view memo = text::trim(value);
      if (record.description.empty()) record.description = std::string(memo);
      else record.description += " - " + std::string(memo);
    } else if (code == "L") {
      record.category = std::string(text::trim(value));
    }
  }
  close();
  return rows;
}

std::vector<RawTransaction> import_qif(const std::filesystem::path& path) {
  std::string data = read_statement_file(path, ImportError::Kind::Io);
  if (!text::is_utf8(data)) throw ImportError::not_utf8();
  return read_qif(data);
}

}  // namespace vk::services::importer
