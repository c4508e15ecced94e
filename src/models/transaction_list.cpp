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
// A long listing written here goes into the table in a stretch per thread,
// as the joined computer's does: in one piece the columns' lookups took
// 396 ms of 100,000 records and 8,484 ms of 1,000,000 (21 times for 10
// times the rows, their tables far out of the caches), the numbering and
// writing 160 and 2,608 ms. In stretches the whole packed form took 0.90
// times as long at both sizes (0.36-1.10 over three pairs, load 23-30 on 8
// processors, BM_AllTransactionsStagesBySize): on a machine that busy the
// threads found few free processors.
// A long table's texts are numbered on several threads (their first places
// found in shards of the texts' hashes, then each column written on its
// own) to the same bytes as on one: the joined computer's take() of the
// 100,000-record listing in 14 parts fell from 102–185 ms to 28–50 ms
// (BM_PackedWriterTake, load 3–5.5 on 8 processors; 69–101 ms on one
// thread), and its peak growth while a 120,000-record listing reaches the
// window from 172 MB to 135 MB, its buffers sized from the pieces rather
// than guessed per record.
#include "models/transaction_list.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/parallel_parts.h"
#include "base/process_tuning.h"
#include "models/transaction_field_names.h"
#include "models/written_json.h"

namespace vk::models {
namespace {

using Serializer = nlohmann::detail::serializer<OrderedJson>;

// Whether JSON writes a text as it stands (printable ASCII without quote or
// backslash: nearly every stored text).
bool stands_as_is(std::string_view s) {
  // Eight bytes at a time: a listing's table scans some 10 MB of texts.
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  const auto has_zero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    const uint64_t below_space = (x - kOnes * 0x20) & ~x & kHigh;
    const uint64_t above_tilde = ((x + kOnes * (127 - 0x7e)) | x) & kHigh;
    if (below_space | above_tilde | has_zero(x ^ (kOnes * '"')) | has_zero(x ^ (kOnes * '\\')))
      return false;
  }
  for (; i < s.size(); ++i)
    if (const char c = s[i]; c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return false;
  return true;
}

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
    if (stands_as_is(s)) {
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
constexpr std::array<char, 64> kCodeDigits = [] {
  std::array<char, 64> digits{};
  for (int d = 0; d < 64; ++d) digits[d] = static_cast<char>(d < 44 ? '0' + d : ']' + (d - 44));
  return digits;
}();

// A code string, quoted: its width (one digit), then each number in that
// many digits, most significant first. It is made for a count of numbers
// and the largest of them, and the numbers are then added in turn.
class CodeString {
 public:
  CodeString(size_t count, uint64_t largest) {
    while (width_ < 10 && (largest >> (6 * width_)) != 0) ++width_;
    text_.resize(3 + count * static_cast<size_t>(width_));
    at_ = text_.data();
    *at_++ = '"';
    *at_++ = kCodeDigits[static_cast<size_t>(width_)];
  }
  void add(uint64_t n) {
    for (int d = width_ - 1; d >= 0; --d) *at_++ = kCodeDigits[(n >> (6 * d)) & 63];
  }
  // Once every number is added.
  std::string take() {
    *at_ = '"';
    return std::move(text_);
  }

 private:
  int width_ = 1;
  std::string text_;
  char* at_;
};

std::string code_string(const std::vector<uint64_t>& numbers) {
  CodeString codes(numbers.size(), numbers.empty() ? 0 : *std::ranges::max_element(numbers));
  for (uint64_t n : numbers) codes.add(n);
  return codes.take();
}

// Texts JSON escapes, written as ASCII by the library's own writer (so the
// escapes and replaced bytes are exactly its own).
class Escaper {
 public:
  Escaper()
      : serializer_(nlohmann::detail::output_adapter<char>(scratch_), ' ',
                    OrderedJson::error_handler_t::replace) {}
  Escaper(const Escaper&) = delete;
  Escaper& operator=(const Escaper&) = delete;

  // Appends the text as written, without its quotes, to `to`; gives its
  // length in UTF-16 code units (what the page slices by).
  size_t append(std::string_view s, std::string& to) {
    scratch_.clear();
    serializer_.dump(OrderedJson(std::string(s)), false, true, 0);
    const std::string_view body(scratch_.data() + 1, scratch_.size() - 2);
    to.append(body);
    // Every escape stands for one code unit (a character outside the BMP
    // is written as two \u escapes).
    size_t units = 0;
    for (size_t i = 0; i < body.size(); ++i, ++units)
      if (body[i] == '\\') i += body[i + 1] == 'u' ? 5 : 1;
    return units;
  }

 private:
  std::string scratch_;
  Serializer serializer_;
};

// An open-addressed table of numbers (below 2^32 - 1) by the hashes of
// texts held elsewhere: each slot holds a hash's upper half (which also
// places it) and the number + 1, or 0 when empty.
class NumberSlots {
 public:
  explicit NumberSlots(size_t expected) {
    resize(std::bit_ceil(std::max<size_t>(64, 2 * expected)));
  }

  void prefetch(uint64_t h) const { __builtin_prefetch(slots_.data() + ((h >> 32) & mask_)); }

  // The number held for the text of hash h (`same(m)`: whether m's text is
  // this one), or else n, now held.
  template <class Same>
  uint32_t find_or_add(uint64_t h, uint32_t n, const Same& same) {
    const auto top = static_cast<uint32_t>(h >> 32);
    for (size_t i = top & mask_;; i = (i + 1) & mask_) {
      const uint64_t slot = slots_[i];
      if (slot == 0) {
        slots_[i] = (uint64_t{top} << 32) | (n + 1);
        if (2 * ++held_ > slots_.size()) grow();
        return n;
      }
      if (static_cast<uint32_t>(slot >> 32) == top && same(static_cast<uint32_t>(slot) - 1))
        return static_cast<uint32_t>(slot) - 1;
    }
  }

 private:
  void resize(size_t size) {
    slots_.assign(size, 0);
    mask_ = size - 1;
  }
  void grow() {
    std::vector<uint64_t> old = std::move(slots_);
    resize(old.size() * 2);
    for (const uint64_t slot : old) {
      if (slot == 0) continue;
      size_t i = (slot >> 32) & mask_;
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }
  std::vector<uint64_t> slots_;
  size_t mask_ = 0;
  size_t held_ = 0;
};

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
  size_t bytes() const { return bytes_.size(); }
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

// The order in which a table's text columns are numbered: those with the
// fewest distinct texts first (ties in key order), as estimated from the
// first rows. A code string is as wide as its largest number, and a
// listing's columns range from a handful of texts (types, states,
// accounts) to one per row (ids, instants): numbered in key order, most
// columns would need the widest codes. Any order reads back the same.
std::vector<size_t> numbering_order(const std::vector<ColumnsPart>& parts,
                                    const std::vector<const Column*>& cols, size_t threads) {
  constexpr size_t kSampledRows = 4096;
  std::vector<size_t> distinct(cols.size());
  base::run_in_parts(cols.size(), threads, [&](size_t k) {
    if (!cols[k]->text) return;
    std::vector<uint64_t> hashes;
    size_t sampled = 0;
    for (const ColumnsPart& part : parts)
      for (size_t r = 0; r < part.rows && sampled < kSampledRows; ++r, ++sampled)
        if (const uint32_t id = part.texts[k].ids()[r]; id != 0)
          hashes.push_back(part.texts[k].hash(id));
    std::sort(hashes.begin(), hashes.end());
    distinct[k] = static_cast<size_t>(std::unique(hashes.begin(), hashes.end()) - hashes.begin());
  });
  std::vector<size_t> order;
  for (size_t k = 0; k < cols.size(); ++k)
    if (cols[k]->text) order.push_back(k);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return distinct[a] < distinct[b]; });
  return order;
}

// A table's texts as the packed form writes them: its text columns' code
// strings (by column; empty for the others), the distinct texts JSON
// writes as they stand (in pieces, written one after another, held in
// `kept` or `block`), the code string of every distinct text's length, and
// the texts JSON escapes with the code string of their numbers.
struct TablePieces {
  std::vector<std::string> coded;
  std::vector<std::string_view> texts;
  std::string kept;
  std::unique_ptr<char[]> block;
  std::string lengths;
  std::string escaped;
  std::string escaped_numbers;
};

// The distinct texts of a table, numbered from 1 as first met (the
// columns taken in their numbering order, above), and each
// one's length in UTF-16 code units (what the page slices by). Texts that
// JSON writes as they stand are kept in one string, the others (escaped:
// quotes, backslashes, controls, anything outside ASCII) in a second one
// with their numbers: the page's JSON reader takes a string without
// escapes at the speed of a copy and one with escapes character by
// character from the first escape on, and the listing's few escaped texts
// would otherwise put nearly all of the first string on that slow road.
// This is the one-thread road, for short tables; PackedColumns numbers a
// long one on several threads, to the same numbers.
class TextTable {
 public:
  // `bytes`: at least the bytes of the distinct texts.
  explicit TextTable(size_t bytes) { all_.reserve(bytes); }

  // The text's number, given its hash (std::hash). An open-addressed table
  // of numbers, probed by the texts' hashes: a listing looks up hundreds of
  // thousands of texts, and a node-based map's allocations and scattered
  // nodes cost several times as much. The text must outlive the table.
  uint64_t number(std::string_view text, uint64_t h) {
    const auto next = static_cast<uint32_t>(views_.size());
    const uint32_t n = slots_.find_or_add(h, next, [&](uint32_t m) { return views_[m] == text; });
    if (n == next) add(text);
    return uint64_t{n} + 1;
  }

  void take_into(TablePieces& pieces) {
    pieces.kept = std::move(all_);
    pieces.texts.push_back(pieces.kept);
    pieces.lengths = code_string(lengths_);
    pieces.escaped = std::move(escaped_);
    pieces.escaped_numbers = code_string(escaped_numbers_);
  }

 private:
  void add(std::string_view s) {
    views_.push_back(s);
    const uint64_t number = views_.size();
    if (stands_as_is(s)) {
      all_.append(s);
      lengths_.push_back(s.size());
    } else {
      lengths_.push_back(escaper_.append(s, escaped_));
      escaped_numbers_.push_back(number);
    }
  }

  NumberSlots slots_{1024};
  std::vector<std::string_view> views_;  // by number - 1
  std::vector<uint64_t> lengths_;
  std::string all_;
  Escaper escaper_;
  std::string escaped_;
  std::vector<uint64_t> escaped_numbers_;
};

// Tables of at least this many records are numbered on several threads:
// below it the threads' start costs more than they save (BM_PackedWriterTake:
// 2,048 records 2.4 ms against 2.7 ms on one thread, 1,024 1.6 ms against
// 1.3 ms).
constexpr size_t kThreadedRows = 2048;
std::atomic<size_t> threaded_rows{kThreadedRows};

// About what a generated record takes in each form, so that the text is
// rarely moved as it grows.
constexpr size_t kPlainBytesPerRow = 600;
constexpr size_t kPackedBytesPerRow = 200;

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

  // Numbers the table's texts, once every record is added (write() does it
  // if this has not).
  void prepare() {
    if (prepared_) return;
    prepared_ = true;
    std::erase_if(parts_, [](const ColumnsPart& part) { return part.rows == 0; });
    const size_t rows = this->rows();
    if (rows < 2) return;
    const size_t threads = rows >= threaded_rows.load() ? base::parallel_threads() : 1;
    if (threads > 1)
      number_on_threads(threads);
    else
      number_on_one_thread();
  }

  // The bytes write() writes, or (for fewer than two records) about them.
  size_t written_size() {
    prepare();
    if (rows() < 2) return rows() * kPackedBytesPerRow + 64;
    size_t n = 64;
    for (size_t k = 0; k < cols_.size(); ++k) {
      n += cols_[k]->name.size() + 4 + pieces_.coded[k].size();
      if (!cols_[k]->text)
        for (const ColumnsPart& part : parts_) n += part.values[k]->text.size();
    }
    for (const std::string_view piece : pieces_.texts) n += piece.size();
    return n + pieces_.lengths.size() + pieces_.escaped.size() + pieces_.escaped_numbers.size();
  }

  // The records of every part, part after part.
  void write(Out& out) {
    std::erase_if(parts_, [](const ColumnsPart& part) { return part.rows == 0; });
    prepare();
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
    for (size_t k = 0; k < cols_.size(); ++k) {
      out.raw(',');
      if (cols_[k]->text) {
        out.raw(pieces_.coded[k]);
        continue;
      }
      out.raw("[0");
      for (const ColumnsPart& part : parts_) out.raw(part.values[k]->text);
      out.raw(']');
    }
    out.raw(",\"");
    for (const std::string_view piece : pieces_.texts) out.raw(piece);
    out.raw("\",");
    out.raw(pieces_.lengths);
    out.raw(",\"");
    out.raw(pieces_.escaped);
    out.raw("\",");
    out.raw(pieces_.escaped_numbers);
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

  void number_on_one_thread() {
    size_t bytes = 0;
    for (const ColumnsPart& part : parts_)
      for (const ColumnTexts& texts : part.texts) bytes += texts.bytes();
    TextTable table(bytes);
    std::vector<uint64_t> numbers(rows());
    pieces_.coded.resize(cols_.size());
    for (size_t k : numbering_order(parts_, cols_, 1)) {
      size_t r = 0;
      for (const ColumnsPart& part : parts_) {
        const ColumnTexts& texts = part.texts[k];
        std::vector<uint64_t> in_table(texts.distinct() + 1, 0);
        for (const uint32_t id : texts.ids()) {
          if (id != 0 && in_table[id] == 0)
            in_table[id] = table.number(texts.text(id), texts.hash(id));
          numbers[r++] = in_table[id];
        }
      }
      pieces_.coded[k] = code_string(numbers);
    }
    table.take_into(pieces_);
  }

  // The same numbers as number_on_one_thread, made on several threads. The
  // distinct texts of each part's columns, one after another (columns in
  // numbering order, then parts), are the table's "places"; in shards of
  // the texts' hashes, each place's first one with the same text is found
  // (its own when first); then in one pass each place's number, the next
  // for a first place and its first place's for another; and last, column
  // by column, each code string and the texts first met there.
  void number_on_threads(size_t threads) {
    const std::vector<size_t> order = numbering_order(parts_, cols_, threads);
    const size_t columns = order.size();
    const size_t parts = parts_.size();
    // Where the places of column j (in numbering order) and part p start.
    std::vector<uint32_t> start(columns * parts + 1, 0);
    for (size_t j = 0; j < columns; ++j)
      for (size_t p = 0; p < parts; ++p)
        start[j * parts + p + 1] =
            start[j * parts + p] + static_cast<uint32_t>(parts_[p].texts[order[j]].distinct());
    const size_t places = start.back();
    const auto text_of_place = [&](uint32_t g) {
      const size_t at =
          static_cast<size_t>(std::upper_bound(start.begin(), start.end(), g) - start.begin()) - 1;
      return parts_[at % parts].texts[order[at / parts]].text(g - start[at] + 1);
    };
    // Each column's places by shard, in order, each with its hash's upper
    // half.
    const size_t shards = std::bit_ceil(2 * threads);
    std::vector<std::vector<std::vector<uint64_t>>> by_shard(columns);
    base::run_in_parts(columns, threads, [&](size_t task) {
      const size_t j = columns - 1 - task;
      std::vector<std::vector<uint64_t>>& column = by_shard[j];
      column.resize(shards);
      const size_t expected = (start[(j + 1) * parts] - start[j * parts]) / shards;
      for (auto& shard : column) shard.reserve(expected + expected / 4 + 8);
      for (size_t p = 0; p < parts; ++p) {
        const ColumnTexts& texts = parts_[p].texts[order[j]];
        for (uint32_t id = 1; id <= texts.distinct(); ++id) {
          const uint64_t h = texts.hash(id);
          column[h & (shards - 1)].push_back((h & ~uint64_t{0xffffffff}) |
                                             (start[j * parts + p] + id - 1));
        }
      }
    });
    std::vector<uint32_t> first(places);
    base::run_in_parts(shards, threads, [&](size_t s) {
      NumberSlots held(places / shards + 64);
      for (size_t j = 0; j < columns; ++j) {
        const std::vector<uint64_t>& in_shard = by_shard[j][s];
        size_t at = j * parts;  // the part of the place, as they come in order
        for (size_t e = 0; e < in_shard.size(); ++e) {
          // The slots are out of the cache: asked for some places ahead.
          if (e + 8 < in_shard.size()) held.prefetch(in_shard[e + 8]);
          const auto g = static_cast<uint32_t>(in_shard[e]);
          while (start[at + 1] <= g) ++at;
          first[g] = held.find_or_add(in_shard[e], g, [&](uint32_t other) {
            return text_of_place(other) ==
                   parts_[at % parts].texts[order[j]].text(g - start[at] + 1);
          });
        }
      }
    });
    by_shard = {};
    std::vector<uint32_t> number(places);
    uint32_t next = 0;
    for (size_t g = 0; g < places; ++g) number[g] = first[g] == g ? ++next : number[first[g]];
    std::vector<uint64_t> lengths(next);
    std::vector<std::string> escaped(columns);
    std::vector<std::vector<uint64_t>> escaped_numbers(columns);
    pieces_.coded.resize(cols_.size());
    // The texts first met in each column go into one block, each column's
    // in a stretch as long as all of them (those JSON escapes go
    // elsewhere): written in place, and faulted in by huge pages rather
    // than page by page.
    std::vector<size_t> at(columns + 1, 0);
    base::run_in_parts(columns, threads, [&](size_t j) {
      for (size_t p = 0; p < parts; ++p) {
        const ColumnTexts& texts = parts_[p].texts[order[j]];
        for (uint32_t id = 1; id <= texts.distinct(); ++id)
          if (const uint32_t g = start[j * parts + p] + id - 1; first[g] == g)
            at[j + 1] += texts.text(id).size();
      }
    });
    for (size_t j = 0; j < columns; ++j) at[j + 1] += at[j];
    pieces_.block.reset(new char[at[columns] + 1]);
    base::advise_huge_pages(pieces_.block.get(), at[columns]);
    pieces_.texts.resize(columns);
    // The texts first met in column j, in the order of their numbers.
    const auto write_texts = [&](size_t j) {
      const size_t k = order[j];
      char* const from = pieces_.block.get() + at[j];
      char* plain = from;
      std::optional<Escaper> escaper;
      for (size_t p = 0; p < parts; ++p) {
        const ColumnTexts& texts = parts_[p].texts[k];
        for (uint32_t id = 1; id <= texts.distinct(); ++id) {
          const uint32_t g = start[j * parts + p] + id - 1;
          if (first[g] != g) continue;
          const std::string_view text = texts.text(id);
          const uint32_t n = number[g];
          if (stands_as_is(text)) {
            plain = std::copy(text.begin(), text.end(), plain);
            lengths[n - 1] = text.size();
            continue;
          }
          if (!escaper) escaper.emplace();
          lengths[n - 1] = escaper->append(text, escaped[j]);
          escaped_numbers[j].push_back(n);
        }
      }
      pieces_.texts[j] = std::string_view(from, static_cast<size_t>(plain - from));
    };
    // Two tasks a column, its code string and its texts, the columns with
    // the most texts (numbered last) first.
    base::run_in_parts(2 * columns, threads, [&](size_t task) {
      const size_t j = columns - 1 - task / 2;
      const size_t k = order[j];
      if (task % 2 == 1) return write_texts(j);
      const uint32_t* const from = number.data() + start[j * parts];
      const uint32_t* const to = number.data() + start[(j + 1) * parts];
      CodeString codes(rows(), from == to ? 0 : *std::max_element(from, to));
      for (size_t p = 0; p < parts; ++p) {
        const uint32_t* const numbers = number.data() + start[j * parts + p] - 1;
        for (const uint32_t id : parts_[p].texts[k].ids()) codes.add(id == 0 ? 0 : numbers[id]);
      }
      pieces_.coded[k] = codes.take();
    });
    pieces_.lengths = code_string(lengths);
    std::vector<uint64_t> moved;
    for (size_t j = 0; j < columns; ++j) {
      pieces_.escaped += escaped[j];
      moved.insert(moved.end(), escaped_numbers[j].begin(), escaped_numbers[j].end());
    }
    pieces_.escaped_numbers = code_string(moved);
  }

  const std::vector<const Column*>& cols_;
  std::vector<ColumnsPart> parts_;
  bool prepared_ = false;
  TablePieces pieces_;
};

}  // namespace

void set_packed_threads_from_rows(size_t rows) { threaded_rows = rows == 0 ? kThreadedRows : rows; }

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
  // A long listing's records go into the table in stretches, one a thread:
  // its columns' lookups are most of the packed form's time, and in one
  // piece their tables outgrow the processor's caches as the budget grows.
  const size_t parts = packed && rows.size() >= threaded_rows.load() ? base::parallel_threads() : 1;
  PackedColumns columns(cols, parts);
  if (packed)
    base::run_in_parts(parts, parts, [&](size_t p) {
      const size_t end = (p + 1) * rows.size() / parts;
      for (size_t i = p * rows.size() / parts; i < end; ++i) columns.add(rows[i], p);
    });
  auto text = std::make_shared<WrittenText>((plain ? rows.size() * kPlainBytesPerRow : 0) +
                                            (packed ? columns.written_size() : 0) + 64);
  Out out(text);
  if (plain) write_plain(rows, cols, out);
  text->end_plain();
  if (packed) columns.write(out);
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
  auto text = std::make_shared<WrittenText>(state_->columns.written_size());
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
