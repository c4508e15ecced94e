// Every scan of the reader is linear in the text. A reference's ';' is
// looked for only within its longest form, twelve bytes; blocks are found
// in one pass over the text's tags that steps over CDATA sections and
// comments (BlockTags), and a search for the end of a CDATA section or a
// comment that found it (or found none) serves every later opening before
// that point (NextMatch).
// When each '&' looked for ';' to the end of the value, a name of nothing
// but '&' took 15 s at 1.28 MB and 68 s at 2.56 MB; when each CDATA opening
// looked for "]]>" to the end of the block, 10 MB of "<NAME><![CDATA["
// never closed took 97 s. Each such input of about 10 MB now reads in at
// most 1.5 times a normal statement of that size.
#include "services/importer/ofx_reader.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "base/utf8.h"
#include "services/importer/import_error.h"
#include "services/importer/statement_file.h"
#include "services/importer/statement_text.h"
#include "services/importer/text.h"

namespace vk::services::importer {

namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[", kCdataClose = "]]>";

// Appends the UTF-8 form of a code point; false for one that is no
// character (a surrogate, above U+10FFFF, NUL).
bool append_code_point(std::string& out, uint32_t c) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  base::append_utf8(out, static_cast<char32_t>(c));
  return true;
}

// The character of the reference at s[i] ('&'), appended to out; the length
// of the reference, or 0 when it is none (then the '&' stands as written).
size_t decode_reference(std::string_view s, size_t i, std::string& out) {
  // A reference is at most twelve bytes long: the ';' is looked for only
  // that far, so a run of '&' costs no search to the end of the text each.
  const size_t near = s.substr(i + 1, 12).find(';');
  if (near == std::string_view::npos) return 0;
  const size_t semi = i + 1 + near;
  std::string_view name = s.substr(i + 1, semi - i - 1);
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
  for (const auto& [n, v] : kNamed)
    if (name == n) {
      out.append(v);
      return semi - i + 1;
    }
  if (name.size() < 2 || name[0] != '#') return 0;
  bool hex = name[1] == 'x' || name[1] == 'X';
  std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  uint32_t c = 0;
  for (char d : digits) {
    uint32_t v;
    if (d >= '0' && d <= '9')
      v = static_cast<uint32_t>(d - '0');
    else if (hex && d >= 'a' && d <= 'f')
      v = static_cast<uint32_t>(d - 'a' + 10);
    else if (hex && d >= 'A' && d <= 'F')
      v = static_cast<uint32_t>(d - 'A' + 10);
    else
      return 0;
    c = c * (hex ? 16 : 10) + v;
    if (c > 0x10FFFF) return 0;
  }
  size_t before = out.size();
  if (!append_code_point(out, c)) {
    out.resize(before);
    return 0;
  }
  return semi - i + 1;
}

// An element's text: CDATA sections as they stand, character and entity
// references outside them decoded.
std::string element_text(std::string_view v) {
  if (v.find('&') == std::string_view::npos && v.find(kCdataOpen) == std::string_view::npos)
    return std::string(v);
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size();) {
    if (v.compare(i, kCdataOpen.size(), kCdataOpen) == 0) {
      size_t end = v.find(kCdataClose, i + kCdataOpen.size());
      size_t stop = end == std::string_view::npos ? v.size() : end;
      out.append(v.substr(i + kCdataOpen.size(), stop - i - kCdataOpen.size()));
      i = end == std::string_view::npos ? v.size() : end + kCdataClose.size();
      continue;
    }
    if (v[i] == '&') {
      if (size_t n = decode_reference(v, i, out)) {
        i += n;
        continue;
      }
    }
    out.push_back(v[i++]);
  }
  return out;
}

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
// When a line holds no closing tag after an opening one, no later opening
// tag on that line can be closed either: the search goes on at the next
// line, so a long line is looked at once.
std::optional<std::string_view> closed_on_one_line(std::string_view block, std::string_view open,
                                                   std::string_view close) {
  for (size_t at = block.find(open); at != std::string_view::npos;) {
    size_t start = at + open.size();
    size_t eol = block.find('\n', start);
    std::string_view line = block.substr(start, eol == std::string_view::npos ? eol : eol - start);
    size_t end = line.find(close);
    if (end != std::string_view::npos) return line.substr(0, end);
    if (eol == std::string_view::npos) break;
    at = block.find(open, eol);
  }
  return std::nullopt;
}

// The first match of a needle at or after a position, for positions that
// only grow: a match found (or found missing) once serves every later
// position before it, so a text of many openings without a close is
// searched once, not once per opening.
class NextMatch {
 public:
  NextMatch(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}
  size_t from(size_t at) {
    if (!searched_ || (found_ != std::string_view::npos && found_ < at)) {
      found_ = text_.find(needle_, at);
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_, needle_;
  bool searched_ = false;
  size_t found_ = std::string_view::npos;
};

// "<TAG>", white space (line feeds too), then a non-empty run of text up to a
// line feed or '<'. When nothing but '<' or the end follows the white space,
// a run of one white space character other than a line feed still matches,
// so the value is then empty.
std::optional<std::string_view> open_element(std::string_view block, std::string_view open) {
  NextMatch cdata_close(block, kCdataClose);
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
    if (block.compare(i, kCdataOpen.size(), kCdataOpen) == 0) {
      // A CDATA section is the value, '<' and line ends inside it included.
      size_t end = cdata_close.from(i + kCdataOpen.size());
      if (end != std::string_view::npos) return block.substr(i, end + kCdataClose.size() - i);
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

// A description for a transaction without NAME or MEMO, as the statement
// examples of the format have: its type and check number ("CHECK 1042").
std::optional<std::string> type_and_check(const std::optional<std::string>& type,
                                          const std::optional<std::string>& check) {
  std::string out;
  if (type && !type->empty()) out = *type;
  if (check && !check->empty()) out += (out.empty() ? "" : " ") + *check;
  if (out.empty()) return std::nullopt;
  return out;
}

std::string transaction_place(size_t n) { return "transaction " + std::to_string(n); }

RawTransaction left_out(std::string reason) {
  RawTransaction row;
  row.reader_error = std::move(reason);
  return row;
}

constexpr std::string_view kOpen = "<STMTTRN>", kClose = "</STMTTRN>";
constexpr std::string_view kCommentOpen = "<!--", kCommentClose = "-->";

// Version 1 files start with a plain header before the first tag.
std::string_view after_header(std::string_view text) {
  size_t lt = text.find('<');
  if (lt != std::string_view::npos) text.remove_prefix(lt);
  return text;
}

// The STMTTRN tags of a text that are markup, in order: a tag inside a CDATA
// section or a comment is text ("<NAME><![CDATA[Second <STMTTRN> shop]]>"
// names a shop, it opens no block). An opening "<![CDATA[" or "<!--" that
// nothing closes is no section, so one stray opening does not swallow the
// rest of a statement. Each close is searched for once however many
// openings share it (NextMatch), so the scan is linear.
class BlockTags {
 public:
  struct Tag {
    size_t at;
    bool closing;
  };
  explicit BlockTags(std::string_view text)
      : text_(text), cdata_close_(text, kCdataClose), comment_close_(text, kCommentClose) {}

  std::optional<Tag> next() {
    while (at_ < text_.size()) {
      const size_t lt = text_.find('<', at_);
      if (lt == std::string_view::npos) break;
      at_ = lt + 1;
      // Most tags are other elements: the byte after '<' tells them apart.
      const char after = lt + 1 < text_.size() ? text_[lt + 1] : '\0';
      if (after == '!') {
        if (!skip(lt, kCdataOpen, cdata_close_, kCdataClose))
          skip(lt, kCommentOpen, comment_close_, kCommentClose);
      } else if (after == 'S' && text_.compare(lt, kOpen.size(), kOpen) == 0) {
        at_ = lt + kOpen.size();
        return Tag{lt, false};
      } else if (after == '/' && text_.compare(lt, kClose.size(), kClose) == 0) {
        at_ = lt + kClose.size();
        return Tag{lt, true};
      }
    }
    at_ = text_.size();
    return std::nullopt;
  }

 private:
  // Passes over the section that opens at `lt`, when one does and is closed.
  bool skip(size_t lt, std::string_view open, NextMatch& close, std::string_view close_text) {
    if (text_.compare(lt, open.size(), open) != 0) return false;
    const size_t end = close.from(lt + open.size());
    if (end == std::string_view::npos) return false;
    at_ = end + close_text.size();
    return true;
  }

  std::string_view text_;
  NextMatch cdata_close_, comment_close_;
  size_t at_ = 0;
};

// Records of a statement whose STMTTRN blocks are not closed.
RawRows line_pass(std::string_view text, Dropped dropped) {
  auto value_of = [](std::string_view line, std::string_view tag) {
    std::string v;
    for (size_t i = 0; i < line.size();) {
      if (line.compare(i, tag.size(), tag) == 0) {
        i += tag.size();
      } else {
        v.push_back(line[i++]);
      }
    }
    return element_text(text::trim(v));
  };

  RawRows rows;
  rows.set_place_word("transaction");
  LeftOutRows left_out(dropped);
  bool open = false;
  size_t count = 0;
  std::string date, amount, name, memo, type, check;
  auto close = [&] {
    if (!open) return;
    open = false;
    auto where = [count] { return transaction_place(count); };
    auto report = [&](std::string reason) { left_out.add(rows, [&] { return reason; }); };
    if (date.empty()) return report(ImportError::no_date(where()));
    if (amount.empty()) return report(ImportError::no_amount(where()));
    auto day = parse_ofx_date(date);
    if (!day) return report(ImportError::unreadable_date(date, where()));
    auto description = joined_description(name, memo);
    if (!description) description = type_and_check(type, check);
    if (!description) return report(ImportError::no_description(where()));
    RawTransaction row;
    row.date = std::move(*day);
    row.description = std::move(*description);
    row.amount = std::move(amount);
    rows.push_back(row, static_cast<uint32_t>(count));
  };
  for (size_t start = 0; start <= text.size();) {
    size_t nl = text.find('\n', start);
    std::string_view line =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only markup on the line counts: a tag inside a CDATA section or a
    // comment is part of a value.
    bool opens = false, closes = false;
    if (line.find("STMTTRN>") != std::string_view::npos) {
      BlockTags tags(line);
      while (auto tag = tags.next()) (tag->closing ? closes : opens) = true;
    }
    if (opens) {
      close();
      open = true;
      ++count;
      date.clear(), amount.clear(), name.clear(), memo.clear(), type.clear(), check.clear();
      continue;
    }
    if (closes) {
      close();
      continue;
    }
    if (!open) continue;
    std::string_view t = text::trim(line);
    if (t.starts_with("<DTPOSTED>"))
      date = value_of(t, "<DTPOSTED>");
    else if (t.starts_with("<TRNAMT>"))
      amount = value_of(t, "<TRNAMT>");
    else if (t.starts_with("<NAME>"))
      name = value_of(t, "<NAME>");
    else if (t.starts_with("<MEMO>"))
      memo = value_of(t, "<MEMO>");
    else if (t.starts_with("<TRNTYPE>"))
      type = value_of(t, "<TRNTYPE>");
    else if (t.starts_with("<CHECKNUM>"))
      check = value_of(t, "<CHECKNUM>");
  }
  close();
  left_out.finish(rows);
  return rows;
}

// One block to a row, or the reason it gives none.
RawTransaction block_row(std::string_view block, size_t number) {
  // Named only in a refusal: most rows need no place.
  auto where = [number] { return transaction_place(number); };
  auto posted = ParseOfxTransaction::inner(block, "DTPOSTED");
  if (!posted) return left_out(ImportError::no_date(where()));
  auto amount = ParseOfxTransaction::inner(block, "TRNAMT");
  if (!amount) return left_out(ImportError::no_amount(where()));
  auto memo = ParseOfxTransaction::inner(block, "MEMO");
  auto name = ParseOfxTransaction::inner(block, "NAME");
  // An empty element names nothing.
  if (memo && memo->empty()) memo.reset();
  if (name && name->empty()) name.reset();
  if (!name) name = memo;
  auto date = parse_ofx_date(*posted);
  if (!date) return left_out(ImportError::unreadable_date(*posted, where()));
  std::optional<std::string> description;
  if (name)
    description = !memo || *memo == *name ? *name : *name + " - " + *memo;
  else
    description = type_and_check(ParseOfxTransaction::inner(block, "TRNTYPE"),
                                 ParseOfxTransaction::inner(block, "CHECKNUM"));
  if (!description) return left_out(ImportError::no_description(where()));
  RawTransaction row;
  row.date = std::move(*date);
  row.description = std::move(*description);
  row.amount = std::move(*amount);
  return row;
}

// Whether some STMTTRN block is closed: a closing tag follows an opening one.
bool has_closed_block(std::string_view text) {
  BlockTags tags(text);
  bool opened = false;
  while (auto tag = tags.next()) {
    if (tag->closing && opened) return true;
    opened |= !tag->closing;
  }
  return false;
}

// Calls each(block, number) for the text of every STMTTRN block in order,
// numbered from 1, until it returns false. A block ends at its closing tag,
// or at the next opening tag or the end of the text when that comes first:
// a statement may close some blocks and leave others open, and each is a
// transaction of its own. Only markup counts (BlockTags).
template <class Each>
void for_each_block(std::string_view text, Each each) {
  BlockTags tags(text);
  size_t number = 0;
  std::optional<BlockTags::Tag> tag = tags.next();
  while (tag) {
    if (tag->closing) {
      tag = tags.next();
      continue;
    }
    const size_t start = tag->at + kOpen.size();
    tag = tags.next();
    const size_t end = tag ? tag->at : text.size();
    if (!each(text.substr(start, end - start), ++number)) return;
  }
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

std::optional<std::string> ParseOfxTransaction::inner(std::string_view block,
                                                      std::string_view tag) {
  std::string open, close;
  open.append(1, '<').append(tag).append(1, '>');
  close.append("</", 2).append(tag).append(1, '>');
  if (auto v = closed_on_one_line(block, open, close)) return element_text(text::trim(*v));
  if (auto v = open_element(block, open)) return element_text(text::trim(*v));
  return std::nullopt;
}

std::optional<RawTransaction> ParseOfxTransaction::operator()(std::string_view block) const {
  RawTransaction row = block_row(block, 1);
  if (row.reader_error) return std::nullopt;
  return row;
}

RawRows read_ofx(std::string_view text, Dropped dropped, std::optional<OfxPass> pass) {
  text = after_header(text);
  if (!pass && !has_closed_block(text)) pass = OfxPass::Lines;
  if (pass == OfxPass::Lines) return line_pass(text, dropped);

  RawRows rows;
  rows.set_place_word("transaction");
  LeftOutRows left_out(dropped);
  bool any = false;
  for_each_block(text, [&](std::string_view block, size_t number) {
    RawTransaction row = block_row(block, number);
    any |= !row.reader_error;
    if (row.reader_error)
      left_out.add(rows, [&] { return std::move(*row.reader_error); });
    else
      rows.push_back(row, static_cast<uint32_t>(number));
    return true;
  });
  if (!any && !pass) return line_pass(text, dropped);
  left_out.finish(rows);
  return rows;
}

OfxPass choose_ofx_pass(std::string_view text) {
  text = after_header(text);
  if (!has_closed_block(text)) return OfxPass::Lines;
  bool any = false;
  for_each_block(text, [&](std::string_view block, size_t number) {
    any = !block_row(block, number).reader_error;
    return !any;
  });
  return any ? OfxPass::Blocks : OfxPass::Lines;
}

std::string_view ofx_blocks_part(std::string_view text, size_t bytes) {
  if (bytes >= text.size()) return text;
  BlockTags tags(text);
  while (auto tag = tags.next())
    if (!tag->closing && tag->at >= bytes) return text.substr(0, tag->at);
  return text;
}

RawRows import_ofx(const std::filesystem::path& path, Dropped dropped) {
  std::string data = read_statement_file(path, ImportError::Kind::Io);
  std::string charset = ofx_declared_charset(data);
  return read_ofx(decode_statement_text(std::move(data), charset), dropped);
}

}  // namespace vk::services::importer
