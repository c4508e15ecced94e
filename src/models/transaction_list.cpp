#include "models/transaction_list.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <string_view>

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
  explicit Out(std::shared_ptr<WrittenText> text)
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
  void optional_text(const std::optional<std::string>& s) {
    if (s)
      text(*s);
    else
      raw("null");
  }
  void boolean(bool b) { raw(b ? "true" : "false"); }
  void integer(int64_t i) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, i).ptr;
    raw(std::string_view(buf, static_cast<size_t>(end - buf)));
  }

 private:
  WrittenText& text_;
  Serializer serializer_;
  bool ascii_ = false;
};

struct Column {
  std::string_view name;
  void (*write)(const Transaction& t, Out& out);
};

// In declaration order; checked against Transaction::fields() once.
const std::array<Column, 19> kColumns{{
    {"id", [](const Transaction& t, Out& o) { o.text(t.id); }},
    {"account_id", [](const Transaction& t, Out& o) { o.text(t.account_id); }},
    {"transaction_type", [](const Transaction& t, Out& o) { o.text(to_str(t.transaction_type)); }},
    {"amount", [](const Transaction& t, Out& o) { o.text(t.amount.to_string()); }},
    {"date", [](const Transaction& t, Out& o) { o.text(t.date.to_string()); }},
    {"description", [](const Transaction& t, Out& o) { o.text(t.description); }},
    {"category_id", [](const Transaction& t, Out& o) { o.optional_text(t.category_id); }},
    {"payee", [](const Transaction& t, Out& o) { o.optional_text(t.payee); }},
    {"notes", [](const Transaction& t, Out& o) { o.optional_text(t.notes); }},
    {"status", [](const Transaction& t, Out& o) { o.text(to_str(t.status)); }},
    {"is_split", [](const Transaction& t, Out& o) { o.boolean(t.is_split); }},
    {"parent_transaction_id",
     [](const Transaction& t, Out& o) { o.optional_text(t.parent_transaction_id); }},
    {"recurring_id", [](const Transaction& t, Out& o) { o.optional_text(t.recurring_id); }},
    {"transfer_account_id",
     [](const Transaction& t, Out& o) { o.optional_text(t.transfer_account_id); }},
    {"transfer_pair_id", [](const Transaction& t, Out& o) { o.optional_text(t.transfer_pair_id); }},
    {"imported_id", [](const Transaction& t, Out& o) { o.optional_text(t.imported_id); }},
    {"created_at", [](const Transaction& t, Out& o) { o.text(t.created_at.to_json_string()); }},
    {"updated_at", [](const Transaction& t, Out& o) { o.text(t.updated_at.to_json_string()); }},
    {"row_version", [](const Transaction& t, Out& o) { o.integer(t.row_version); }},
}};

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

void write_record(const Transaction& t, const std::vector<const Column*>& cols, Out& out) {
  out.raw('{');
  bool first = true;
  for (const Column* c : cols) {
    if (!first) out.raw(',');
    first = false;
    out.text(c->name);
    out.raw(':');
    c->write(t, out);
  }
  out.raw('}');
}

void write_plain(const std::vector<Transaction>& rows, const std::vector<const Column*>& cols,
                 Out& out) {
  out.set_ascii(false);
  out.raw('[');
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out.raw(',');
    write_record(rows[i], cols, out);
  }
  out.raw(']');
}

// The bridge's packed form: two or more records as a table (the key list,
// then every record's values in that order), fewer as a plain list.
void write_packed(const std::vector<Transaction>& rows, const std::vector<const Column*>& cols,
                  Out& out) {
  out.set_ascii(true);
  if (rows.size() < 2) {
    out.raw("[0");
    for (const auto& t : rows) {
      out.raw(',');
      write_record(t, cols, out);
    }
    out.raw(']');
    return;
  }
  out.raw("[1,[");
  for (size_t k = 0; k < cols.size(); ++k) {
    if (k > 0) out.raw(',');
    out.text(cols[k]->name);
  }
  out.raw(']');
  for (const auto& t : rows) {
    for (const Column* c : cols) {
      out.raw(',');
      c->write(t, out);
    }
  }
  out.raw(']');
}

// About what a generated record takes in each form, so that the text is
// rarely moved as it grows.
constexpr size_t kPlainBytesPerRow = 600;
constexpr size_t kPackedBytesPerRow = 320;

}  // namespace

OrderedJson written_transactions(const std::vector<Transaction>& rows, KeyOrder order) {
  const auto& cols = columns(order);
  const bool packed = packed_texts_wanted();
  auto text = std::make_shared<WrittenText>(
      rows.size() * (kPlainBytesPerRow + (packed ? kPackedBytesPerRow : 0)) + 64);
  Out out(text);
  write_plain(rows, cols, out);
  text->end_plain();
  if (packed) write_packed(rows, cols, out);
  return text->take();
}

}  // namespace vk::models
