// The whole listing's packed text is written column by column, from records
// taken one at a time (a listing read from another computer is never held
// as records), each kept as its texts' numbers among its column's own: every
// distinct text once, and each text column as a string of fixed-width codes
// into them. Of about 1.7 million text fields 355,000 distinct texts remain,
// so the listing crosses to the page in 15.6 MB instead of 29.5 MB as row
// tables, and the page's parse and unpacking together fell by about 350 ms
// for about 80 ms more here. The texts are numbered through an open-addressed
// table, each column first looking among the texts it met last: with a
// node-based map the writing took about twice as long. The columns with the
// fewest distinct texts (counted over the first 4,096 rows) are numbered
// first, so most codes are one or two digits wide: 15.62 MB against 17.10 MB;
// exact counts and a second pass gave 15.52 MB for about 100 ms more. The
// texts JSON must escape go into a second string, so that the long one holds
// none: WebKit's parser reads a string character by character from its first
// escape on (110–200 ms for the 10.3 MB string with 5,033 escapes, 1–2 ms
// without).
#include "models/transaction_list.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "models/transaction_field_names.h"
#include "models/written_json.h"

namespace vk::models {
namespace {

using Serializer = nlohmann::detail::serializer<OrderedJson>;

// Appends JSON to a written value's text. Texts that need no escape
// (printable ASCII without quote or backslash: nearly every stored text) are
// copied as they are; any other goes through the JSON library's own writer,
// so escapes and replaced bytes are exactly its own. The packed form keeps
// its text ASCII.
class Out {
 public:
  explicit Out(std::shared_ptr<nlohmann::detail::output_adapter_protocol<char>> text)
      : text_(*text), serializer_(std::move(text), ' ', OrderedJson::error_handler_t::replace) {}

  void set_ascii(bool ascii) { ascii_ = ascii; }
  void raw(std::string_view s) { text_.write_characters(s.data(), s.size()); }
  void raw(char c) { text_.write_character(c); }

  void text(std::string_view s) {
    const bool plain = std::all_of(
        s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (plain) {
      raw('"');
      raw(s);
      raw('"');
    } else {
      serializer_.dump(OrderedJson(std::string(s)), false, ascii_, 0);
    }
  }
  void boolean(bool b) { raw(b ? "true" : "false"); }
  void integer(int64_t i) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, i).ptr;
    raw(std::string_view(buf, static_cast<size_t>(end - buf)));
  }

 private:
  nlohmann::detail::output_adapter_protocol<char>& text_;
  Serializer serializer_;
  bool ascii_ = false;
};

// A text for Out to write into (a column's values, kept until the table is
// written).
class StringText final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  void write_character(char c) override { text.push_back(c); }
  void write_characters(const char* s, std::size_t length) override { text.append(s, length); }
  std::string text;
};

// The text a text column holds for a record, or nothing for null. A text
// made on the fly (a number, a date) is made in `scratch`.
using TextOf = std::optional<std::string_view> (*)(const Transaction& t, std::string& scratch);

// A text column has its text; any other column writes its value itself.
struct Column {
  std::string_view name;
  void (*write)(const Transaction& t, Out& out);  // null for text columns
  TextOf text = nullptr;                          // null for the others
};

void write_value(const Column& c, const Transaction& t, Out& out, std::string& scratch) {
  if (!c.text) return c.write(t, out);
  if (const std::optional<std::string_view> text = c.text(t, scratch))
    out.text(*text);
  else
    out.raw("null");
}

std::optional<std::string_view> maybe(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

// In declaration order: held to the record's field names when compiling,
// and to its field table (which of them it writes) once, at run time.
constexpr std::array<Column, 19> kColumns{{
    {"id", nullptr,
     [](const Transaction& t, std::string&) -> std::optional<std::string_view> { return t.id; }},
    {"account_id", nullptr,
     [](const Transaction& t, std::string&) -> std::optional<std::string_view> {
       return t.account_id;
     }},
    {"transaction_type", nullptr,
     [](const Transaction& t, std::string&) -> std::optional<std::string_view> {
       return to_str(t.transaction_type);
     }},
    {"amount", nullptr,
     [](const Transaction& t, std::string& s) -> std::optional<std::string_view> {
       return s = t.amount.to_string();
     }},
    {"date", nullptr,
     [](const Transaction& t, std::string& s) -> std::optional<std::string_view> {
       return s = t.date.to_string();
     }},
    {"description", nullptr,
     [](const Transaction& t, std::string&) -> std::optional<std::string_view> {
       return t.description;
     }},
    {"category_id", nullptr,
     [](const Transaction& t, std::string&) { return maybe(t.category_id); }},
    {"payee", nullptr, [](const Transaction& t, std::string&) { return maybe(t.payee); }},
    {"notes", nullptr, [](const Transaction& t, std::string&) { return maybe(t.notes); }},
    {"status", nullptr,
     [](const Transaction& t, std::string&) -> std::optional<std::string_view> {
       return to_str(t.status);
     }},
    {"is_split", [](const Transaction& t, Out& o) { o.boolean(t.is_split); }},
    {"parent_transaction_id", nullptr,
     [](const Transaction& t, std::string&) { return maybe(t.parent_transaction_id); }},
    {"recurring_id", nullptr,
     [](const Transaction& t, std::string&) { return maybe(t.recurring_id); }},
    {"transfer_account_id", nullptr,
     [](const Transaction& t, std::string&) { return maybe(t.transfer_account_id); }},
    {"transfer_pair_id", nullptr,
     [](const Transaction& t, std::string&) { return maybe(t.transfer_pair_id); }},
    {"imported_id", nullptr,
     [](const Transaction& t, std::string&) { return maybe(t.imported_id); }},
    {"created_at", nullptr,
     [](const Transaction& t, std::string& s) -> std::optional<std::string_view> {
       return s = t.created_at.to_json_string();
     }},
    {"updated_at", nullptr,
     [](const Transaction& t, std::string& s) -> std::optional<std::string_view> {
       return s = t.updated_at.to_json_string();
     }},
    {"row_version", [](const Transaction& t, Out& o) { o.integer(t.row_version); }},
}};

constexpr bool columns_are_the_fields() {
  if (kColumns.size() != kTransactionFieldNames.size()) return false;
  for (size_t i = 0; i < kColumns.size(); ++i)
    if (kColumns[i].name != kTransactionFieldNames[i]) return false;
  return true;
}
static_assert(columns_are_the_fields(),
              "the transaction listing's columns differ from the record's fields");

// The columns in the order of the given key order. The names must be the
// record's own, in its order: a field added to the record and not here
// would silently go missing from every listing.
const std::vector<const Column*>& columns(KeyOrder order) {
  static const std::array<std::vector<const Column*>, 2> orders = [] {
    const auto& defs = Transaction::fields().defs();
    std::vector<std::string_view> written;
    for (const auto& d : defs)
      if (d.write) written.push_back(d.name);
    if (written.size() != kColumns.size() ||
        !std::equal(written.begin(), written.end(), kColumns.begin(),
                    [](std::string_view a, const Column& c) { return a == c.name; }))
      throw std::logic_error("the transaction listing's columns differ from the record's fields");
    std::vector<const Column*> declared;
    for (const auto& c : kColumns) declared.push_back(&c);
    std::vector<const Column*> sorted = declared;
    std::sort(sorted.begin(), sorted.end(),
              [](const Column* a, const Column* b) { return a->name < b->name; });
    return std::array<std::vector<const Column*>, 2>{declared, sorted};
  }();
  return orders[order == KeyOrder::Sorted ? 1 : 0];
}

void write_record(const Transaction& t, const std::vector<const Column*>& cols, Out& out,
                  std::string& scratch) {
  out.raw('{');
  bool first = true;
  for (const Column* c : cols) {
    if (!first) out.raw(',');
    first = false;
    out.text(c->name);
    out.raw(':');
    write_value(*c, t, out, scratch);
  }
  out.raw('}');
}

void write_plain(const std::vector<Transaction>& rows, const std::vector<const Column*>& cols,
                 Out& out) {
  out.set_ascii(false);
  out.raw('[');
  std::string scratch;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out.raw(',');
    write_record(rows[i], cols, out, scratch);
  }
  out.raw(']');
}

// Numbers in the packed form's code strings: fixed-width groups of base-64
// digits, written with 64 characters that JSON strings carry unescaped.
char code_digit(uint64_t d) { return static_cast<char>(d < 44 ? '0' + d : ']' + (d - 44)); }

// A code string, quoted: its width (one digit), then each number in that
// many digits, most significant first.
std::string code_string(const std::vector<uint64_t>& numbers) {
  uint64_t largest = 0;
  for (uint64_t n : numbers) largest = std::max(largest, n);
  int width = 1;
  while (width < 10 && (largest >> (6 * width)) != 0) ++width;
  std::string text;
  text.reserve(2 + numbers.size() * static_cast<size_t>(width) + 1);
  text.push_back('"');
  text.push_back(code_digit(static_cast<uint64_t>(width)));
  for (uint64_t n : numbers)
    for (int d = width - 1; d >= 0; --d) text.push_back(code_digit((n >> (6 * d)) & 63));
  text.push_back('"');
  return text;
}

void write_codes(const std::vector<uint64_t>& numbers, Out& out) { out.raw(code_string(numbers)); }

// One text column's texts as the records came: each distinct text once
// (in one string), with its hash, and each record's number of its text
// among them (0 for null). The records need not be kept meanwhile.
class ColumnTexts {
 public:
  void add(std::optional<std::string_view> text) {
    if (!text) {
      ids_.push_back(0);
      return;
    }
    const uint64_t h = std::hash<std::string_view>{}(*text);
    // Most columns repeat a few texts, met again here without a probe.
    Seen& last = seen_[h & 255];
    if (last.id != 0 && last.hash == h && this->text(last.id) == *text) {
      ids_.push_back(last.id);
      return;
    }
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      uint32_t n = slots_[i];
      if (n == 0) {
        entries_.push_back({h, bytes_.size(), text->size()});
        bytes_.append(*text);
        n = slots_[i] = static_cast<uint32_t>(entries_.size());
      } else if (entries_[n - 1].hash != h || this->text(n) != *text) {
        continue;
      }
      last = {h, n};
      ids_.push_back(n);
      return;
    }
  }
  size_t distinct() const { return entries_.size(); }
  // Valid while nothing is added.
  std::string_view text(uint32_t id) const {
    const Entry& e = entries_[id - 1];
    return std::string_view(bytes_).substr(e.at, e.size);
  }
  uint64_t hash(uint32_t id) const { return entries_[id - 1].hash; }
  const std::vector<uint32_t>& ids() const { return ids_; }

 private:
  struct Entry {
    uint64_t hash;
    size_t at, size;
  };
  struct Seen {
    uint64_t hash = 0;
    uint32_t id = 0;
  };
  void grow() {
    const size_t size = std::max<size_t>(64, slots_.size() * 2);
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (uint32_t n = 1; n <= entries_.size(); ++n) {
      size_t i = entries_[n - 1].hash & mask_;
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = n;
    }
  }
  std::string bytes_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;
  size_t mask_ = 0;
  std::array<Seen, 256> seen_{};
  std::vector<uint32_t> ids_;
};

// The order in which a table's text columns are numbered: those with the
// fewest distinct texts first (ties in key order), as estimated from the
// first rows. A code string is as wide as its largest number, and a
// listing's columns range from a handful of texts (types, states,
// accounts) to one per row (ids, instants): numbered in key order, most
// columns would need the widest codes. Any order reads back the same.
// One stretch of a listing's records as PackedColumns holds them: each text
// column's texts and the others' values, as written, each after a comma.
struct ColumnsPart {
  size_t rows = 0;
  std::vector<Transaction> first;                   // while there are fewer than three
  std::vector<ColumnTexts> texts;                   // by column; empty for the others
  std::vector<std::shared_ptr<StringText>> values;  // by column; null for text columns
  std::vector<std::unique_ptr<Out>> value_out;
  std::string scratch;
};

std::vector<size_t> numbering_order(const std::vector<ColumnsPart>& parts,
                                    const std::vector<const Column*>& cols) {
  constexpr size_t kSampledRows = 4096;
  std::vector<std::pair<size_t, size_t>> by_distinct;  // distinct texts, column
  std::vector<uint64_t> hashes;
  for (size_t k = 0; k < cols.size(); ++k) {
    if (!cols[k]->text) continue;
    hashes.clear();
    size_t sampled = 0;
    for (const ColumnsPart& part : parts)
      for (size_t r = 0; r < part.rows && sampled < kSampledRows; ++r, ++sampled)
        if (const uint32_t id = part.texts[k].ids()[r]; id != 0)
          hashes.push_back(part.texts[k].hash(id));
    std::sort(hashes.begin(), hashes.end());
    by_distinct.emplace_back(std::unique(hashes.begin(), hashes.end()) - hashes.begin(), k);
  }
  std::stable_sort(by_distinct.begin(), by_distinct.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<size_t> order;
  for (const auto& [distinct, k] : by_distinct) order.push_back(k);
  return order;
}

// The distinct texts of a table, numbered from 1 as first met (the
// columns taken in their numbering order, above), and each
// one's length in UTF-16 code units (what the page slices by). Texts that
// JSON writes as they stand are kept in one string, the others (escaped:
// quotes, backslashes, controls, anything outside ASCII) in a second one
// with their numbers: the page's JSON reader takes a string without
// escapes at the speed of a copy and one with escapes character by
// character from the first escape on, and the listing's few escaped texts
// would otherwise put nearly all of the first string on that slow road.
class TextTable {
 public:
  explicit TextTable(size_t rows)
      : serializer_(nlohmann::detail::output_adapter<char>(scratch_), ' ',
                    OrderedJson::error_handler_t::replace) {
    all_.reserve(rows * 110);
  }

  // The text's number, given its hash (std::hash); `kept` is false when the
  // text lives only as long as the caller's scratch, and is then copied. An
  // open-addressed table of numbers, probed by the texts' hashes: a listing
  // looks up some 1.7 million texts, and a node-based map's allocations and
  // scattered nodes cost several times as much.
  uint64_t number(std::string_view text, uint64_t h, bool kept) {
    if (2 * (views_.size() + 1) > slots_.size()) grow();
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const uint32_t n = slots_[i];
      if (n == 0) {
        if (!kept) text = made_.emplace_back(text);
        views_.push_back(text);
        hashes_.push_back(h);
        lengths_.push_back(append(text, views_.size()));
        slots_[i] = static_cast<uint32_t>(views_.size());
        return views_.size();
      }
      if (hashes_[n - 1] == h && views_[n - 1] == text) return n;
    }
  }
  // The text of a number, as long as the table lives.
  std::string_view text(uint64_t number) const { return views_[number - 1]; }
  const std::string& all() const { return all_; }
  const std::vector<uint64_t>& lengths() const { return lengths_; }
  const std::string& escaped() const { return escaped_; }
  const std::vector<uint64_t>& escaped_numbers() const { return escaped_numbers_; }

 private:
  size_t append(std::string_view s, uint64_t number) {
    const bool plain = std::all_of(
        s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (plain) {
      all_.append(s);
      return s.size();
    }
    scratch_.clear();
    serializer_.dump(OrderedJson(std::string(s)), false, true, 0);
    const std::string_view body(scratch_.data() + 1, scratch_.size() - 2);
    escaped_.append(body);
    escaped_numbers_.push_back(number);
    // Every escape stands for one code unit (a character outside the BMP
    // is written as two \u escapes).
    size_t units = 0;
    for (size_t i = 0; i < body.size(); ++i, ++units)
      if (body[i] == '\\') i += body[i + 1] == 'u' ? 5 : 1;
    return units;
  }

  void grow() {
    const size_t size = std::max<size_t>(1024, slots_.size() * 2);
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (size_t n = 1; n <= views_.size(); ++n) {
      size_t i = hashes_[n - 1] & mask_;
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = static_cast<uint32_t>(n);
    }
  }

  std::string scratch_;
  Serializer serializer_;
  std::vector<uint32_t> slots_;  // 0 for an empty slot, else a number
  size_t mask_ = 0;
  std::vector<std::string_view> views_;  // by number - 1
  std::vector<uint64_t> hashes_;         // by number - 1
  std::deque<std::string> made_;
  std::vector<uint64_t> lengths_;
  std::string all_;
  std::string escaped_;
  std::vector<uint64_t> escaped_numbers_;
};

// The bridge's packed form: two or more records as a table written column
// by column (bridge.h), fewer as a plain list. Most texts of a listing
// repeat (accounts, categories, payees, dates, amounts; a record's update
// instant is mostly its creation's), and the page makes one string for each
// distinct text instead of one per field, and reads the numbers of a text
// column from one string. The records are taken one at a time and each is
// held only as its columns' numbers (and the values of the others), so a
// listing read from elsewhere is never held as records.
class PackedColumns {
 public:
  PackedColumns(const std::vector<const Column*>& cols, size_t parts)
      : cols_(cols), parts_(std::max<size_t>(parts, 1)) {}

  // Parts may be added to on threads of their own, each part by one.
  void add(const Transaction& t, size_t part_number) {
    ColumnsPart& part = parts_[part_number];
    if (part.texts.empty()) make_ready(part);
    if (part.rows < 2) part.first.push_back(t);
    if (part.rows == 2) part.first.clear();
    ++part.rows;
    for (size_t k = 0; k < cols_.size(); ++k) {
      if (cols_[k]->text) {
        part.texts[k].add(cols_[k]->text(t, part.scratch));
      } else {
        part.value_out[k]->raw(',');
        cols_[k]->write(t, *part.value_out[k]);
      }
    }
  }

  size_t rows() const {
    size_t n = 0;
    for (const ColumnsPart& part : parts_) n += part.rows;
    return n;
  }

  // The records of every part, part after part.
  void write(Out& out) {
    std::erase_if(parts_, [](const ColumnsPart& part) { return part.rows == 0; });
    out.set_ascii(true);
    const size_t rows = this->rows();
    std::string scratch;
    if (rows < 2) {
      out.raw("[0");
      for (const ColumnsPart& part : parts_)
        for (const auto& t : part.first) {
          out.raw(',');
          write_record(t, cols_, out, scratch);
        }
      out.raw(']');
      return;
    }
    out.raw("[2,[");
    for (size_t k = 0; k < cols_.size(); ++k) {
      if (k > 0) out.raw(',');
      out.text(cols_[k]->name);
    }
    out.raw("],");
    out.integer(static_cast<int64_t>(rows));
    TextTable table(rows);
    std::vector<uint64_t> numbers(rows);
    // The text columns' code strings, made in numbering order and written
    // in key order.
    std::vector<std::string> coded(cols_.size());
    for (size_t k : numbering_order(parts_, cols_)) {
      size_t r = 0;
      for (const ColumnsPart& part : parts_) {
        const ColumnTexts& texts = part.texts[k];
        std::vector<uint64_t> in_table(texts.distinct() + 1, 0);
        for (const uint32_t id : texts.ids()) {
          if (id != 0 && in_table[id] == 0)
            in_table[id] = table.number(texts.text(id), texts.hash(id), true);
          numbers[r++] = in_table[id];
        }
      }
      coded[k] = code_string(numbers);
    }
    for (size_t k = 0; k < cols_.size(); ++k) {
      out.raw(',');
      if (cols_[k]->text) {
        out.raw(coded[k]);
        continue;
      }
      out.raw("[0");
      for (const ColumnsPart& part : parts_) out.raw(part.values[k]->text);
      out.raw(']');
    }
    out.raw(",\"");
    out.raw(table.all());
    out.raw("\",");
    write_codes(table.lengths(), out);
    out.raw(",\"");
    out.raw(table.escaped());
    out.raw("\",");
    write_codes(table.escaped_numbers(), out);
    out.raw(']');
  }

 private:
  void make_ready(ColumnsPart& part) const {
    part.texts.resize(cols_.size());
    part.values.resize(cols_.size());
    part.value_out.resize(cols_.size());
    for (size_t k = 0; k < cols_.size(); ++k)
      if (!cols_[k]->text) {
        part.values[k] = std::make_shared<StringText>();
        part.value_out[k] = std::make_unique<Out>(part.values[k]);
        part.value_out[k]->set_ascii(true);
      }
  }

  const std::vector<const Column*>& cols_;
  std::vector<ColumnsPart> parts_;
};

// About what a generated record takes in each form, so that the text is
// rarely moved as it grows.
constexpr size_t kPlainBytesPerRow = 600;
constexpr size_t kPackedBytesPerRow = 200;

}  // namespace

std::vector<std::pair<std::string_view, bool>> transaction_listing_columns() {
  std::vector<std::pair<std::string_view, bool>> out;
  for (const Column& c : kColumns) out.emplace_back(c.name, c.text != nullptr);
  return out;
}

OrderedJson written_transactions(const std::vector<Transaction>& rows, KeyOrder order,
                                 WrittenForms forms) {
  const auto& cols = columns(order);
  const bool plain = forms != WrittenForms::Packed;
  const bool packed = forms != WrittenForms::Plain;
  auto text = std::make_shared<WrittenText>(
      rows.size() * ((plain ? kPlainBytesPerRow : 0) + (packed ? kPackedBytesPerRow : 0)) + 64);
  Out out(text);
  if (plain) write_plain(rows, cols, out);
  text->end_plain();
  if (packed) {
    PackedColumns columns(cols, 1);
    for (const Transaction& t : rows) columns.add(t, 0);
    columns.write(out);
  }
  return text->take();
}

struct PackedTransactionsWriter::State {
  State(KeyOrder order, size_t parts) : columns(models::columns(order), parts) {}
  PackedColumns columns;
};

PackedTransactionsWriter::PackedTransactionsWriter(KeyOrder order, size_t parts)
    : state_(std::make_unique<State>(order, parts)) {}

PackedTransactionsWriter::~PackedTransactionsWriter() = default;

void PackedTransactionsWriter::add(const Transaction& t, size_t part) {
  state_->columns.add(t, part);
}

OrderedJson PackedTransactionsWriter::take() {
  auto text = std::make_shared<WrittenText>(state_->columns.rows() * kPackedBytesPerRow + 64);
  Out out(text);
  text->end_plain();
  state_->columns.write(out);
  state_.reset();
  return text->take();
}

struct PlainTransactionsWriter::State {
  State(KeyOrder order, size_t expected_rows)
      : cols(columns(order)),
        text(std::make_shared<WrittenText>(expected_rows * kPlainBytesPerRow + 64)),
        out(text) {
    out.set_ascii(false);
    out.raw('[');
  }
  const std::vector<const Column*>& cols;
  std::shared_ptr<WrittenText> text;
  Out out;
  std::string scratch;
  bool first = true;
};

PlainTransactionsWriter::PlainTransactionsWriter(KeyOrder order, size_t expected_rows)
    : state_(std::make_unique<State>(order, expected_rows)) {}

PlainTransactionsWriter::~PlainTransactionsWriter() = default;

void PlainTransactionsWriter::add(const Transaction& t) {
  if (!state_->first) state_->out.raw(',');
  state_->first = false;
  write_record(t, state_->cols, state_->out, state_->scratch);
}

OrderedJson PlainTransactionsWriter::take() {
  state_->out.raw(']');
  state_->text->end_plain();
  OrderedJson value = state_->text->take();
  state_.reset();
  return value;
}

}  // namespace vk::models
