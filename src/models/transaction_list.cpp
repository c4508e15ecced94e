// The listing's field table, and the writers that take records through it:
// the plain list, record by record, and the packed table (packed_columns.h),
// which holds each record only as its texts' numbers among its column's
// own. A field added to Transaction is added to kColumns, in its place: the
// compiler holds the names to the record's, and the first listing written
// holds them to the field table's.
//
// A long listing written here goes into the packed table in a stretch per
// thread, as the joined computer's does: in one piece the columns' lookups
// took 396 ms of 100,000 records and 8,484 ms of 1,000,000 (21 times for 10
// times the rows, their tables far out of the caches), the numbering and
// writing 160 and 2,608 ms. In stretches the whole packed form took 0.90
// times as long at both sizes (0.36-1.10 over three pairs, load 23-30 on 8
// processors, BM_AllTransactionsStagesBySize): on a machine that busy the
// threads found few free processors.
#include "models/transaction_list.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/parallel_parts.h"
#include "models/listing_column.h"
#include "models/packed_columns.h"
#include "models/transaction_field_names.h"
#include "models/written_json.h"

namespace vk::models {
namespace {

using listing::Column;
using listing::Out;
using listing::PackedColumns;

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

// About what a generated record takes in the plain form, so that the text
// is rarely moved as it grows.
constexpr size_t kPlainBytesPerRow = 600;

void write_plain(const std::vector<Transaction>& rows, const std::vector<const Column*>& cols,
                 Out& out) {
  out.set_ascii(false);
  out.raw('[');
  std::string scratch;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out.raw(',');
    listing::write_record(rows[i], cols, out, scratch);
  }
  out.raw(']');
}

}  // namespace

void set_packed_threads_from_rows(size_t rows) { listing::set_threaded_rows(rows); }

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
  const size_t parts =
      packed && rows.size() >= listing::threaded_rows() ? base::parallel_threads() : 1;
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
  listing::write_record(t, state_->cols, state_->out, state_->scratch);
}

OrderedJson PlainTransactionsWriter::take() {
  state_->out.raw(']');
  state_->text->end_plain();
  OrderedJson value = state_->text->take();
  state_.reset();
  return value;
}

}  // namespace vk::models
