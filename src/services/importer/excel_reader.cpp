/*
 * Turns the first sheet of a zipped workbook into raw transactions, or into the list of its header
 * names. Both read functions go through load_sheet, which opens the archive, follows the
 * workbook's relationship to the sheet, and reads shared strings and styles before the cells,
 * because a cell may hold only an index into those tables. The cells are then sorted, grouped into
 * row spans and measured against the used area. detect_header_row works on that form for both
 * callers, so the names listed and the header an import finds with skip_rows 0 agree. Faults leave
 * as ImportError exceptions.
 */
#include "services/importer/excel_reader.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <unordered_map>

#include "base/utf8.h"
#include "services/importer/import_error.h"
#include "services/importer/text.h"

namespace vk::services::importer {

namespace {

// Counts, not last indexes: one-based numbers are compared with >, zero-based ones with >=. The
// last column, 16384, is XFD.
constexpr uint32_t kMaxRows = 1048576;
constexpr uint32_t kMaxColumns = 16384;

// ---------------------------------------------------------------- archive

class Archive {
 public:
  // The bytes are not copied and stay the caller's (the 0 passed to libzip), so the buffer must
  // outlive the Archive.
  Archive(std::string_view bytes, const XlsxLimits& limits) : limits_(limits) {
    // An empty file is no archive (libzip would open it as an empty one).
    if (bytes.empty()) throw ImportError::excel_zip("Not a zip archive");
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (src) {
      // An opened archive takes over src, and zip_discard frees it later. When opening fails src
      // is still owned here and has to be freed by hand.
      zip_ = zip_open_from_source(src, ZIP_RDONLY, &err);
      if (!zip_) zip_source_free(src);
    }
    if (!zip_) {
      // The message is copied first, because its text may belong to err and go away with
      // zip_error_fini.
      std::string message = zip_error_strerror(&err);
      zip_error_fini(&err);
      throw ImportError::excel_zip(message);
    }
    zip_error_fini(&err);
  }
  ~Archive() {
    if (zip_) zip_discard(zip_);
  }
  // A copy would hold the same zip_ handle and discard it a second time.
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // The part's bytes, or nullopt when the archive has no such entry. Entry
  // names are compared without case, as the package format asks.
  std::optional<std::string> read(const std::string& name) {
    zip_int64_t index = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    // The stated size is checked before anything is inflated, so an entry that admits to being too
    // large is refused before the reserve below allocates memory for it.
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_SIZE)) {
      if (st.size > limits_.max_part_bytes)
        throw ImportError::excel_part_too_large(name, limits_.max_part_bytes);
      if (total_ + st.size > limits_.max_total_bytes)
        throw ImportError::excel_too_large(limits_.max_total_bytes);
    }
    // The unique_ptr closes the entry on every way out, including the throws inside the loop.
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(
        zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0), &zip_fclose);
    if (!f) throw ImportError::excel_zip(zip_strerror(zip_));
    std::string out;
    if (st.valid & ZIP_STAT_SIZE) out.reserve(static_cast<size_t>(st.size));
    char buf[1 << 16];
    // The stated size is not trusted: the cap holds for what inflates.
    for (;;) {
      zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
      if (n < 0) throw ImportError::excel_zip(zip_file_strerror(f.get()));
      if (n == 0) break;
      // Both caps are tested before the append, so out never grows past them; at most one buffer
      // of 65536 bytes is inflated in vain.
      if (out.size() + static_cast<uint64_t>(n) > limits_.max_part_bytes)
        throw ImportError::excel_part_too_large(name, limits_.max_part_bytes);
      if (total_ + static_cast<uint64_t>(n) > limits_.max_total_bytes)
        throw ImportError::excel_too_large(limits_.max_total_bytes);
      // The count never goes down, even when a part's string is freed, so reading one part twice
      // counts it twice.
      total_ += static_cast<uint64_t>(n);
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  // For parts an import cannot do without. Shared strings and styles are optional and go through
  // read instead, where absence is no error.
  std::string require(const std::string& name) {
    auto part = read(name);
    if (!part) throw ImportError::excel_missing_part(name);
    return std::move(*part);
  }

 private:
  XlsxLimits limits_;
  uint64_t total_ = 0;  // bytes inflated so far, all parts
  zip_t* zip_ = nullptr;
};

// ---------------------------------------------------------------- XML

// Predefined entities and character references are expanded; a document
// type declaration is skipped whole (parse_doctype is off), so its entities
// are never defined, and a reference to one stays literal text.
constexpr unsigned kXmlOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol |
                                 pugi::parse_wconv_attribute | pugi::parse_ws_pcdata;

// Parses in place: pugixml may write into data, and the nodes may point into it. The string must
// therefore outlive the document and stay unchanged, which is why callers declare it before the
// document.
void load_xml(pugi::xml_document& doc, std::string& data, const std::string& part) {
  pugi::xml_parse_result r =
      doc.load_buffer_inplace(data.data(), data.size(), kXmlOptions, pugi::encoding_auto);
  if (!r) throw ImportError::excel_bad_xml(part, r.description());
}

// Drops a namespace prefix, so "x:row" and "row" compare alike whatever prefix the writer chose.
// The view points into name's own memory.
std::string_view local_name(const char* name) {
  std::string_view n(name);
  size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Gives a null node when nothing matches. Null nodes answer every lookup with another empty
// result, so calls can be nested and only the last result needs a test.
pugi::xml_node child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && local_name(c.name()) == name) return c;
  return {};
}

template <class F>
void each_child(pugi::xml_node node, std::string_view name, F&& f) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && local_name(c.name()) == name) f(c);
}

pugi::xml_node root(const pugi::xml_document& doc, std::string_view name) {
  return child(doc, name);
}

// ---------------------------------------------------------------- workbook

std::string resolve_target(std::string_view base_dir, std::string_view target) {
  // A leading slash counts from the package root; any other target is joined to base_dir, which
  // must end in a slash. "xl/" with "../xl/./worksheets/sheet1.xml" becomes
  // "xl/worksheets/sheet1.xml".
  std::string path = target.starts_with('/') ? std::string(target.substr(1))
                                             : std::string(base_dir) + std::string(target);
  std::vector<std::string> parts;
  size_t start = 0;
  // After a trailing slash start equals path.size(); substr allows that, and the empty segment is
  // dropped.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string seg =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg == "..") {
      // A ".." at the root has nothing to remove and is ignored, so the result never climbs out of
      // the package.
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

struct FirstSheet {
  std::string path;
};

// Goes from the workbook's first sheet element to its relationship id, and from there to the
// target path. First means first listed in the workbook, not the lowest numbered file name.
FirstSheet first_sheet(Archive& zip) {
  const std::string wb_name = "xl/workbook.xml";
  std::string wb_data = zip.require(wb_name);
  pugi::xml_document wb;
  load_xml(wb, wb_data, wb_name);
  pugi::xml_node sheets = child(root(wb, "workbook"), "sheets");
  pugi::xml_node sheet = child(sheets, "sheet");
  if (!sheet) throw ImportError::excel_no_sheets();

  std::string rid;
  // The prefix of the id attribute (often r:id) is up to the writer, so any prefixed "id" is
  // taken. The colon test keeps out a plain id attribute, and sheetId has another local name.
  for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
    std::string_view n(a.name());
    if (n.find(':') != std::string_view::npos && local_name(a.name()) == "id") rid = a.value();
  }

  const std::string rels_name = "xl/_rels/workbook.xml.rels";
  std::string rels_data = zip.require(rels_name);
  pugi::xml_document rels;
  load_xml(rels, rels_data, rels_name);
  std::string target;
  each_child(root(rels, "Relationships"), "Relationship", [&](pugi::xml_node rel) {
    if (target.empty() && rid == rel.attribute("Id").value())
      target = rel.attribute("Target").value();
  });
  if (target.empty())
    throw ImportError::excel_missing_part("worksheet of sheet '" +
                                          std::string(sheet.attribute("name").value()) + "'");
  return {resolve_target("xl/", target)};
}

// A string's index is its position among the si elements, so an empty si must still add an entry
// or all later indexes would shift. Without the part the table is empty, and a cell that refers to
// it fails in read_cell.
std::vector<std::string> shared_strings(Archive& zip) {
  const std::string name = "xl/sharedStrings.xml";
  std::vector<std::string> out;
  auto data = zip.read(name);
  if (!data) return out;
  pugi::xml_document doc;
  load_xml(doc, *data, name);
  each_child(root(doc, "sst"), "si", [&](pugi::xml_node si) {
    std::string s;
    // Plain text, or rich text runs; phonetic runs (rPh) are not the text.
    for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      std::string_view n = local_name(c.name());
      if (n == "t")
        s += c.child_value();
      else if (n == "r")
        s += child(c, "t").child_value();
    }
    out.push_back(std::move(s));
  });
  return out;
}

// Whether a custom number format shows a date or a time: a d, m, y, h or s
// in its first section outside quoted text, escapes and [colour/locale]
// brackets, or an elapsed-time bracket such as [h].
bool is_date_format_code(std::string_view code) {
  // "yyyy-mm-dd" is a date at its first letter and "[h]:mm" at its bracket. "[Red]0.00" and
  // "0.00\" days\"" are not, because the bracket and the quoted text are jumped over whole.
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    switch (c) {
      case ';':
        return false;
      case '"': {
        size_t end = code.find('"', i + 1);
        if (end == std::string_view::npos) return false;
        i = end;
        break;
      }
      case '\\':
      case '_':
      case '*':
        // Each of these three takes the next character as a literal, a width or a fill, so a
        // letter there says nothing about dates.
        ++i;
        break;
      case '[': {
        size_t end = code.find(']', i + 1);
        if (end == std::string_view::npos) return false;
        std::string_view inside = code.substr(i + 1, end - i - 1);
        if (!inside.empty() && std::all_of(inside.begin(), inside.end(), [](char x) {
              return x == 'h' || x == 'H' || x == 'm' || x == 'M' || x == 's' || x == 'S';
            }))
          return true;
        i = end;
        break;
      }
      default:
        // Setting bit 0x20 folds an ASCII capital to its small letter: 'D' (0x44) becomes 'd'
        // (0x64).
        switch (c | 0x20) {
          case 'd':
          case 'm':
          case 'y':
          case 'h':
          case 's':
            return true;
          default:
            break;
        }
    }
  }
  return false;
}

// Ids that stand for date and time formats without a numFmt entry in the styles part. date_styles
// asks here only when the workbook defines no format of its own under the id.
bool is_builtin_date_format(unsigned id) {
  return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

// For each cell style index: whether it shows numbers as dates or times.
std::vector<bool> date_styles(Archive& zip) {
  // The result is indexed by a cell's s attribute, which counts the xf elements of cellXfs, so
  // each xf must add exactly one entry. The custom formats are gathered first because the xf loop
  // looks them up. Without a styles part the list is empty and numbers stay plain numbers.
  const std::string name = "xl/styles.xml";
  std::vector<bool> out;
  auto data = zip.read(name);
  if (!data) return out;
  pugi::xml_document doc;
  load_xml(doc, *data, name);
  pugi::xml_node sheet = root(doc, "styleSheet");
  std::unordered_map<unsigned, bool> custom;
  each_child(child(sheet, "numFmts"), "numFmt", [&](pugi::xml_node f) {
    custom[f.attribute("numFmtId").as_uint()] =
        is_date_format_code(f.attribute("formatCode").value());
  });
  each_child(child(sheet, "cellXfs"), "xf", [&](pugi::xml_node xf) {
    unsigned id = xf.attribute("numFmtId").as_uint();
    auto it = custom.find(id);
    out.push_back(it != custom.end() ? it->second : is_builtin_date_format(id));
  });
  return out;
}

// ---------------------------------------------------------------- cells

enum class CellKind { String, Number, Bool, DateTime, DateTimeIso, Error };

// Row and column count from 0 at the sheet's own corner, not the used area's. The text is a copy,
// so a cell outlives the XML document and the string table.
struct Cell {
  uint32_t row;
  uint32_t col;
  CellKind kind;
  std::string text;
};

// "B3" -> (row 2, column 1). nullopt when malformed or beyond the sheet.
std::optional<std::pair<uint32_t, uint32_t>> parse_reference(std::string_view ref) {
  // Letters are digits of base 26 with A as 1: "AB3" gives 1 * 26 + 2 = 28, returned as column 27,
  // with row 2.
  size_t i = 0;
  uint64_t col = 0, row = 0;
  for (; i < ref.size(); ++i) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    col = col * 26 + static_cast<uint64_t>(c - 'A' + 1);
    // Testing inside the loop also keeps col from overflowing, however many letters follow; the
    // row loop does the same.
    if (col > kMaxColumns) return std::nullopt;
  }
  if (i == 0 || i == ref.size()) return std::nullopt;
  for (; i < ref.size(); ++i) {
    char c = ref[i];
    if (c < '0' || c > '9') return std::nullopt;
    row = row * 10 + static_cast<uint64_t>(c - '0');
    if (row > kMaxRows) return std::nullopt;
  }
  // Row 0 would wrap around when 1 is subtracted below.
  if (row == 0) return std::nullopt;
  return std::make_pair(static_cast<uint32_t>(row - 1), static_cast<uint32_t>(col - 1));
}

std::string reference_text(uint32_t row, uint32_t col) {
  std::string letters;
  // These letters have no zero digit, hence the c - 1 in both places. Column 27 starts as c = 28:
  // 27 % 26 gives 'B', then c = 27 / 26 = 1 gives 'A', so "AB".
  for (uint64_t c = uint64_t(col) + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(uint64_t(row) + 1);
}

// A number as a spreadsheet writes it: optional sign, digits, point,
// exponent, or inf / infinity / nan in any case.
std::optional<double> parse_number(std::string_view s) {
  // from_chars takes no leading plus, so it is removed here. A second sign is refused, since "+-5"
  // would otherwise read as -5.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-') || s.starts_with('+')) return std::nullopt;
  }
  // from_chars would accept the form "nan(...)", which is not wanted as a cell number.
  if (s.empty() || s.find('(') != std::string_view::npos) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the nearest is infinity or zero.
    bool neg = s.starts_with('-');
    // from_chars leaves v untouched on this error, so the sign of the exponent decides: "1e999"
    // becomes infinity and "-1e-999" negative zero.
    size_t e = s.find_first_of("eE");
    bool tiny = e != std::string_view::npos && s.substr(e + 1).starts_with('-');
    return tiny ? (neg ? -0.0 : 0.0) : (neg ? -HUGE_VAL : HUGE_VAL);
  }
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

bool is_error_code(std::string_view v) { return v.size() >= 2 && v.front() == '#'; }

// Holds references only; the two tables in load_sheet must live until read_cells returns.
struct SheetContext {
  const std::vector<std::string>& strings;
  const std::vector<bool>& date_style;
};

std::optional<Cell> read_cell(pugi::xml_node c, uint32_t row, uint32_t col,
                              const SheetContext& ctx) {
  // nullopt means the cell holds no value, as with a blank cell that only carries a style. Such
  // cells neither widen the used area nor count towards max_cells. The position is passed in
  // because the element itself may not state it.
  std::string_view type = c.attribute("t").value();
  pugi::xml_node v = child(c, "v");
  std::string_view value = v ? v.child_value() : "";
  auto ref = [&] { return reference_text(row, col); };
  Cell cell{row, col, CellKind::String, {}};

  if (type.empty() || type == "n") {
    if (!v || value.empty()) return std::nullopt;
    auto x = parse_number(value);
    if (!x) throw ImportError::excel_bad_number(ref(), value);
    // A missing s attribute reads as 0, the first style. An index beyond the table leaves the cell
    // a plain number.
    unsigned style = c.attribute("s").as_uint();
    bool is_date = style < ctx.date_style.size() && ctx.date_style[style];
    // The style changes the kind, not the text: 45306 in a date style still reads "45306". The
    // kind matters for headers, where a DateTime cell is never taken as a column name.
    cell.kind = is_date ? CellKind::DateTime : CellKind::Number;
    cell.text = format_cell_number(*x);
  } else if (type == "s") {
    if (!v) return std::nullopt;
    uint64_t index = 0;
    // Parsing into an unsigned type refuses a minus sign, and the test of p refuses trailing
    // characters, so the index is either a whole number inside the table or an error.
    auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
    if (ec != std::errc() || p != value.data() + value.size() || index >= ctx.strings.size())
      throw ImportError::excel_bad_shared_string(ref(), value);
    cell.text = ctx.strings[index];
  } else if (type == "str") {
    if (!v) return std::nullopt;
    cell.text = value;
  } else if (type == "inlineStr") {
    pugi::xml_node is = child(c, "is");
    if (!is) return std::nullopt;
    for (pugi::xml_node k = is.first_child(); k; k = k.next_sibling()) {
      if (k.type() != pugi::node_element) continue;
      std::string_view n = local_name(k.name());
      if (n == "t")
        cell.text += k.child_value();
      else if (n == "r")
        cell.text += child(k, "t").child_value();
    }
  } else if (type == "b") {
    if (!v) return std::nullopt;
    cell.kind = CellKind::Bool;
    cell.text = value == "0" ? "false" : "true";
  } else if (type == "e") {
    if (!v) return std::nullopt;
    if (!is_error_code(value)) throw ImportError::excel_bad_error_value(ref(), value);
    cell.kind = CellKind::Error;
    cell.text = value;
  } else if (type == "d") {
    if (!v) return std::nullopt;
    cell.kind = CellKind::DateTimeIso;
    cell.text = value;
  } else {
    throw ImportError::excel_bad_cell_type(ref(), type);
  }
  // The XML parser passes bytes of a UTF-8 document through unchecked; a cell
  // that is not UTF-8 would be stored and then break every backup.
  if (!text::is_utf8(cell.text)) throw ImportError::excel_text_not_utf8(ref());
  return cell;
}

std::vector<Cell> read_cells(Archive& zip, const std::string& sheet_path, const SheetContext& ctx,
                             uint64_t max_cells) {
  // The r attributes of rows and cells may be absent; a position then follows on from the one
  // before. A row without r after row 5 is row 6. Cells come back in document order, which need
  // not be sheet order.
  std::string data = zip.require(sheet_path);
  pugi::xml_document doc;
  load_xml(doc, data, sheet_path);
  pugi::xml_node sheet_data = child(root(doc, "worksheet"), "sheetData");

  std::vector<Cell> cells;
  // Starts one before the sheet, so a first row without r becomes row 0; col does the same for
  // each row.
  int64_t row = -1;
  each_child(sheet_data, "row", [&](pugi::xml_node r) {
    if (pugi::xml_attribute ra = r.attribute("r")) {
      // Text that does not start with a number reads as 0 and is refused together with a real 0.
      uint64_t n = ra.as_ullong();
      if (n == 0 || n > kMaxRows) throw ImportError::excel_bad_cell_reference(ra.value());
      row = static_cast<int64_t>(n - 1);
    } else {
      ++row;
      if (row >= int64_t(kMaxRows))
        throw ImportError::excel_bad_cell_reference(reference_text(kMaxRows, 0));
    }
    int64_t col = -1;
    each_child(r, "c", [&](pugi::xml_node c) {
      uint32_t cell_row = static_cast<uint32_t>(row);
      if (pugi::xml_attribute ca = c.attribute("r")) {
        auto pos = parse_reference(ca.value());
        if (!pos) throw ImportError::excel_bad_cell_reference(ca.value());
        // A cell's own reference outranks the number of its row element, but for that cell only:
        // cell_row starts again from row for the next one, while col carries on.
        cell_row = pos->first;
        col = pos->second;
      } else {
        ++col;
        if (col >= int64_t(kMaxColumns))
          throw ImportError::excel_bad_cell_reference(reference_text(cell_row, kMaxColumns));
      }
      if (auto cell = read_cell(c, cell_row, static_cast<uint32_t>(col), ctx)) {
        // Tested before the push, so exactly max_cells cells are accepted and one more throws.
        if (cells.size() >= max_cells) throw ImportError::excel_too_many_cells(max_cells);
        cells.push_back(std::move(*cell));
      }
    });
  });
  return cells;
}

}  // namespace

// to_chars without a precision gives the shortest digits that read back as the same double. They
// are taken apart and laid out again without an exponent: -12.5 arrives as "-1.25e+01", so digits
// "125", exponent 1, point 2, and "-12.5" comes out.
std::string format_cell_number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // The longest double in this form takes 24 characters, so the conversion cannot run out of room.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));  // "-1.25e+01"
  bool negative = sci.starts_with('-');
  if (negative) sci.remove_prefix(1);
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  std::string_view exp_text = sci.substr(e + 1);
  // from_chars reads a minus sign but not a plus.
  if (exp_text.starts_with('+')) exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  std::string out = negative ? "-" : "";
  // The shortest form has no trailing zeros, so "0" alone means zero; negative zero gives "-0".
  if (digits == "0") return out + "0";
  int point = exponent + 1;  // digits before the decimal point
  int n = static_cast<int>(digits.size());
  // 0.00125 has digits "125" and exponent -3, so point is -2 and two zeros go in after "0.".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    // 120000 has digits "12" and point 6, so four zeros are added.
    out += digits;
    out.append(static_cast<size_t>(point - n), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

namespace {

// The first sheet's cells in row and column order, with its used area.
struct Sheet {
  std::vector<Cell> cells;
  // The used area's top-left corner in sheet positions. Subtracting it gives the relative rows and
  // columns that the mapping counts in.
  uint32_t min_row = 0, min_col = 0;
  uint64_t width = 0;
  // [begin, end) of each row's cells, in row order.
  std::vector<std::pair<size_t, size_t>> rows;
};

// The archive and the XML are gone on return; the Sheet owns all it holds.
Sheet load_sheet(std::string_view workbook, const XlsxLimits& limits) {
  Archive zip(workbook, limits);
  FirstSheet first = first_sheet(zip);
  std::vector<std::string> strings = shared_strings(zip);
  std::vector<bool> styles = date_styles(zip);
  Sheet sheet;
  sheet.cells = read_cells(zip, first.path, SheetContext{strings, styles}, limits.max_cells);
  auto& cells = sheet.cells;
  if (cells.empty()) return sheet;
  // A later cell at the same position replaces an earlier one.
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
    // Cells at one position compare equal and both stay in the list, in document order. Code that
    // looks up a position must therefore scan on to the last match.
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  uint32_t min_col = UINT32_MAX, max_col = 0;
  for (const Cell& c : cells) {
    min_col = std::min(min_col, c.col);
    max_col = std::max(max_col, c.col);
  }
  sheet.min_row = cells.front().row;
  sheet.min_col = min_col;
  sheet.width = uint64_t(max_col) - min_col + 1;
  // Sheet rows without cells get no span, so an index into rows is not a row number. Cells in rows
  // 0, 0 and 2 give the spans (0, 2) and (2, 3).
  for (size_t i = 0; i < cells.size();) {
    size_t end = i;
    while (end < cells.size() && cells[end].row == cells[i].row) ++end;
    sheet.rows.emplace_back(i, end);
    i = end;
  }
  return sheet;
}

// The row (index into sheet.rows) that names the columns when the mapping
// places no row before it: the first row when its cells all hold names
// (texts or numbers, at least two texts) and it is at most one cell
// narrower than the widest of the first rows; else the first later row of
// texts alone that is as wide; title and account lines above a statement's
// table hold fewer cells. The first row when none is.
size_t detect_header_row(const Sheet& sheet) {
  // Suppose two title rows of one text each stand above a row of four names and data rows of four
  // cells. widest is 4, the titles fail the two-text test, and the answer is index 2. All the rows
  // looked at are counted before any is chosen, because widest may come from a data row further
  // down.
  constexpr size_t kRowsLooked = 50;
  const size_t n = std::min(sheet.rows.size(), kRowsLooked);
  std::vector<size_t> filled(n, 0), texts(n, 0);
  std::vector<bool> names_only(n, true);
  size_t widest = 0;
  for (size_t r = 0; r < n; ++r) {
    for (size_t k = sheet.rows[r].first; k < sheet.rows[r].second; ++k) {
      const Cell& c = sheet.cells[k];
      if (c.text.empty()) continue;
      ++filled[r];
      if (c.kind == CellKind::String)
        ++texts[r];
      else if (c.kind != CellKind::Number)
        names_only[r] = false;
    }
    widest = std::max(widest, filled[r]);
  }
  // One missing name is allowed: with five columns a header of four texts passes and one of three
  // does not.
  auto wide = [&](size_t r) { return texts[r] >= 2 && filled[r] + 1 >= widest; };
  // The first row may name a column by a number; a later one must hold
  // text only, or a data row of texts and amounts could pass for it.
  if (n == 0 || (names_only[0] && wide(0))) return 0;
  for (size_t r = 1; r < n; ++r)
    if (texts[r] == filled[r] && wide(r)) return r;
  return 0;
}

}  // namespace

RawRows read_excel(std::string_view workbook, const ImportMapping& mapping,
                   const XlsxLimits& limits, Dropped dropped) {
  const Sheet sheet = load_sheet(workbook, limits);
  const auto& cells = sheet.cells;
  RawRows rows;
  rows.set_place_word("row");
  if (cells.empty()) return rows;
  const uint64_t width = sheet.width;
  const uint32_t min_row = sheet.min_row, min_col = sheet.min_col;

  // With the default skip_rows the header is found; rows above it are the
  // statement's title, not rows.
  uint64_t header_row = mapping.skip_rows;
  // The answer is an index into rows, while header_row counts relative sheet rows, blank ones
  // included. With a title in row 1, nothing in row 2 and the header in row 3, index 1 becomes
  // header_row 2.
  if (mapping.has_header && mapping.skip_rows == 0 && !sheet.rows.empty())
    header_row = cells[sheet.rows[detect_header_row(sheet)].first].row - min_row;

  std::unordered_map<std::string, uint64_t> lookup;
  auto column = [&](const std::string& name) {
    auto it = lookup.find(base::full_lower_case(name));
    if (it == lookup.end()) throw ImportError::missing_column(ImportError::Kind::Excel, name);
    return it->second;
  };
  // Resolved at the first data row, once the header (if any) has been seen.
  std::optional<std::array<uint64_t, 3>> cols;
  LeftOutRows left_out(dropped);

  for (const auto& span : sheet.rows) {
    // Plain names: a lambda below captures them, which older compilers refuse
    // for structured bindings.
    const auto i = span.first;
    const auto end = span.second;
    const uint64_t r = cells[i].row - min_row;
    // The cell of this row at column c (relative), last one written winning.
    auto at = [&](uint64_t c) -> std::optional<std::string_view> {
      // A column outside the used area gives nullopt, a blank cell inside it an empty view. The
      // amount depends on this: only nullopt turns into "0", while an empty text goes to
      // clean_amount.
      if (c >= width) return std::nullopt;
      std::string_view found;
      for (size_t k = i; k < end; ++k)
        if (cells[k].col - min_col == c) found = cells[k].text;
      return found;
    };

    // Without a header, header_row equals skip_rows, so both tests then ask the same.
    if (r < header_row && (mapping.has_header || r < mapping.skip_rows)) {
      // passed over
    } else if (mapping.has_header && r == header_row) {
      for (size_t k = i; k < end; ++k) {
        const Cell& c = cells[k];
        // When two columns share a name, the one further right wins.
        if (c.kind == CellKind::String || c.kind == CellKind::Number)
          lookup.insert_or_assign(base::full_lower_case(c.text), uint64_t(c.col - min_col));
      }
    } else {
      // Spans come in ascending order, so the header has been read by now if it has any cells. The
      // names are looked up in the order date, description, amount, and the first one missing is
      // the one reported.
      if (!cols) {
        if (mapping.has_header)
          cols = {column(mapping.date_column), column(mapping.description_column),
                  column(mapping.amount_column)};
        else
          cols = {0, 1, 2};
      }
      std::string_view date = at((*cols)[0]).value_or("");
      std::string_view description = at((*cols)[1]).value_or("");
      if (!date.empty() && !description.empty()) {
        RawTransaction row;
        row.date = date;
        row.description = description;
        auto amount = at((*cols)[2]);
        row.amount = amount ? text::clean_amount(*amount) : "0";
        // The one-based row of the sheet itself, not the relative r, so that the place matches the
        // number a spreadsheet program shows.
        rows.push_back(row, static_cast<uint32_t>(cells[i].row + 1));
      } else {
        // A row lacking both is reported for its date, which is tested first.
        left_out.add(rows, [&] {
          const std::string where = "row " + std::to_string(uint64_t(cells[i].row) + 1);
          return date.empty() ? ImportError::no_date(where) : ImportError::no_description(where);
        });
      }
    }
  }
  left_out.finish(rows);
  return rows;
}

std::vector<std::string> read_excel_columns(std::string_view workbook, const XlsxLimits& limits) {
  const Sheet sheet = load_sheet(workbook, limits);
  std::vector<std::string> names;
  if (sheet.rows.empty()) return names;
  auto [begin, end] = sheet.rows[detect_header_row(sheet)];
  // One slot for each used column, so a name's index is its relative column. Blank names between
  // others keep their slot; only those at the end are cut.
  names.assign(sheet.width, std::string());
  for (size_t k = begin; k < end; ++k) {
    const Cell& c = sheet.cells[k];
    if (c.kind == CellKind::String || c.kind == CellKind::Number)
      names[c.col - sheet.min_col] = c.text;
  }
  while (!names.empty() && names.back().empty()) names.pop_back();
  return names;
}

RawRows import_excel(const std::filesystem::path& path, const ImportMapping& mapping,
                     Dropped dropped) {
  // The empty braces stand for the default XlsxLimits. The result of read_statement_file lives
  // until the whole expression ends, so the bytes stay valid throughout the read.
  return read_excel(read_statement_file(path, ImportError::Kind::Excel), mapping, {}, dropped);
}

std::vector<std::string> detect_excel_columns(const std::filesystem::path& path) {
  return read_excel_columns(read_statement_file(path, ImportError::Kind::Excel));
}

}  // namespace vk::services::importer
