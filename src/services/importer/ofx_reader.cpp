#include "services/importer/ofx_reader.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "services/importer/import_error.h"
#include "services/importer/statement_file.h"
#include "services/importer/text.h"

namespace vk::services::importer {

namespace {

bool is_char_boundary(std::string_view s, size_t i) {
  return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// Decodes the code point at s[i] (valid UTF-8) and advances i.
UChar32 next_code_point(std::string_view s, size_t& i) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t k = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(p, k, static_cast<int32_t>(s.size()), c);
  i = static_cast<size_t>(k);
  return c;
}

// "<TAG>" then the shortest text up to "</TAG>" without a line feed between.
std::optional<std::string_view> closed_on_one_line(std::string_view block, std::string_view open,
                                                   std::string_view close) {
  for (size_t at = block.find(open); at != std::string_view::npos; at = block.find(open, at + 1)) {
    size_t start = at + open.size();
    size_t eol = block.find('\n', start);
    std::string_view line = block.substr(start, eol == std::string_view::npos ? eol : eol - start);
    size_t end = line.find(close);
    if (end != std::string_view::npos) return line.substr(0, end);
  }
  return std::nullopt;
}

// "<TAG>", white space (line feeds too), then a non-empty run of text up to a
// line feed or '<'. When nothing but '<' or the end follows the white space,
// a run of one white space character other than a line feed still matches,
// so the value is then empty.
std::optional<std::string_view> open_element(std::string_view block, std::string_view open) {
  for (size_t at = block.find(open); at != std::string_view::npos; at = block.find(open, at + 1)) {
    size_t i = at + open.size();
    bool other_space = false;  // white space other than a line feed
    while (i < block.size()) {
      size_t k = i;
      UChar32 c = next_code_point(block, k);
      if (c < 0 || !u_isUWhiteSpace(c)) break;
      if (c != '\n') other_space = true;
      i = k;
    }
    if (i < block.size() && block[i] != '<') {
      size_t end = block.find_first_of("\n<", i);
      return block.substr(i, end == std::string_view::npos ? end : end - i);
    }
    if (other_space) return std::string_view();
  }
  return std::nullopt;
}

std::optional<std::string> joined_description(const std::string& name, const std::string& memo) {
  if (memo.empty() || memo == name) {
    if (name.empty()) return std::nullopt;
    return name;
  }
  if (name.empty()) return memo;
  return name + " - " + memo;
}

// Records of a statement whose STMTTRN blocks are not closed.
std::vector<RawTransaction> line_pass(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t nl = text.find('\n', start);
    std::string_view line =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }

  auto value_of = [](std::string_view line, std::string_view tag) {
    std::string v;
    for (size_t i = 0; i < line.size();) {
      if (line.compare(i, tag.size(), tag) == 0) {
        i += tag.size();
      } else {
        v.push_back(line[i++]);
      }
    }
    return std::string(text::trim(v));
  };

  std::vector<RawTransaction> rows;
  size_t i = 0;
  while (i < lines.size()) {
    if (lines[i].find("<STMTTRN>") == std::string_view::npos) {
      ++i;
      continue;
    }
    std::string date, amount, name, memo;
    size_t j = i + 1;
    for (; j < lines.size(); ++j) {
      std::string_view l = lines[j];
      if (l.find("<STMTTRN>") != std::string_view::npos ||
          l.find("</STMTTRN>") != std::string_view::npos)
        break;
      std::string_view t = text::trim(l);
      if (t.starts_with("<DTPOSTED>")) date = value_of(t, "<DTPOSTED>");
      else if (t.starts_with("<TRNAMT>")) amount = value_of(t, "<TRNAMT>");
      else if (t.starts_with("<NAME>")) name = value_of(t, "<NAME>");
      else if (t.starts_with("<MEMO>")) memo = value_of(t, "<MEMO>");
    }
    i = j;  // the line that ended the record is looked at again
    if (date.empty() || amount.empty()) continue;
    auto day = parse_ofx_date(date);
    if (!day) continue;
    auto description = joined_description(name, memo);
    if (!description) continue;
    RawTransaction row;
    row.date = std::move(*day);
    row.description = std::move(*description);
    row.amount = std::move(amount);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::optional<std::string> parse_ofx_date(std::string_view text) {
  if (text.size() < 8) return std::nullopt;
  if (!is_char_boundary(text, 4) || !is_char_boundary(text, 6) || !is_char_boundary(text, 8))
    return std::nullopt;
  std::string out;
  out.reserve(10);
  out.append(text.substr(0, 4)).push_back('-');
  out.append(text.substr(4, 2)).push_back('-');
  out.append(text.substr(6, 2));
  return out;
}

std::optional<std::string> ParseOfxTransaction::inner(std::string_view block, std::string_view tag) {
  std::string open, close;
  open.append(1, '<').append(tag).append(1, '>');
  close.append("</", 2).append(tag).append(1, '>');
  if (auto v = closed_on_one_line(block, open, close)) return std::string(text::trim(*v));
  if (auto v = open_element(block, open)) return std::string(text::trim(*v));
  return std::nullopt;
}

std::optional<RawTransaction> ParseOfxTransaction::operator()(std::string_view block) const {
  auto posted = inner(block, "DTPOSTED");
  if (!posted) return std::nullopt;
  auto amount = inner(block, "TRNAMT");
  if (!amount) return std::nullopt;
  auto memo = inner(block, "MEMO");
  auto name = inner(block, "NAME");
  if (!name) name = memo;
  auto date = parse_ofx_date(*posted);
  if (!date) return std::nullopt;
  if (!name) return std::nullopt;
  RawTransaction row;
  row.date = std::move(*date);
  if (!memo || *memo == *name) row.description = *name;
  else row.description = *name + " - " + *memo;
  row.amount = std::move(*amount);
  return row;
}

std::vector<RawTransaction> read_ofx(std::string_view text) {
  // Version 1 files start with a plain header before the first tag.
  size_t lt = text.find('<');
  if (lt != std::string_view::npos) text.remove_prefix(lt);

  std::vector<RawTransaction> rows;
  constexpr std::string_view kOpen = "<STMTTRN>", kClose = "</STMTTRN>";
  size_t at = 0;
  for (;;) {
    size_t open = text.find(kOpen, at);
    if (open == std::string_view::npos) break;
    size_t start = open + kOpen.size();
    size_t close = text.find(kClose, start);
    if (close == std::string_view::npos) break;
    if (auto row = parse_ofx_transaction(text.substr(start, close - start)))
      rows.push_back(std::move(*row));
    at = close + kClose.size();
  }
  if (rows.empty()) rows = line_pass(text);
  return rows;
}

std::vector<RawTransaction> import_ofx(const std::filesystem::path& path) {
  std::string data = read_statement_file(path, ImportError::Kind::Io);
  if (!text::is_utf8(data)) throw ImportError::not_utf8();
  return read_ofx(data);
}

}  // namespace vk::services::importer
