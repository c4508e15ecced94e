// TransactionList: a listing of transactions as a reply value. It is written
// straight from the records into text (written_json.h), the plain JSON, the
// window's packed form or both (as its writer's WrittenForms ask),
// with no JSON tree: a listing of every transaction is the largest reply there
// is.
//
// The texts are exactly what Kind<std::vector<Transaction>>::encode would
// give once written: the same keys, in declaration order (encode) or in
// ascending byte order (encode_sorted, the boundary's form), the same
// numbers, texts and nulls; invalid UTF-8 in a text is replaced by U+FFFD in
// both forms. Nothing is refused.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/record_codec.h"
#include "models/transaction.h"
#include "models/written_json.h"

namespace vk::models {

struct TransactionList {
  std::vector<Transaction> rows;
};

enum class KeyOrder { Declared, Sorted };

// The forms asked for, in one written value (written_json.h).
OrderedJson written_transactions(const std::vector<Transaction>& rows, KeyOrder order,
                                 WrittenForms forms);

// A listing written record by record in the plain form alone, so that a
// writer with many records (a statement import) can drop each one once it
// is written. take() gives the same written value as written_transactions
// of the records added, in their order, where the plain form alone is
// asked for.
class PlainTransactionsWriter {
 public:
  PlainTransactionsWriter(KeyOrder order, size_t expected_rows);
  ~PlainTransactionsWriter();
  PlainTransactionsWriter(const PlainTransactionsWriter&) = delete;
  PlainTransactionsWriter& operator=(const PlainTransactionsWriter&) = delete;

  void add(const Transaction& t);
  // The written value; the writer is done then.
  OrderedJson take();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A listing's packed form written record by record (a listing read from
// elsewhere need not be held as records): each record is held only as its
// texts' numbers among its columns' distinct texts. Records go into one of
// `parts` (a stretch of the listing each), which may be added to at the
// same time on threads of their own, one thread a part (a part is made by
// its first record, so room for parts a listing leaves empty costs next to
// nothing). take() gives the
// same written value as written_transactions of the records added, part
// after part, each in its order, where the packed form alone is asked for.
class PackedTransactionsWriter {
 public:
  explicit PackedTransactionsWriter(KeyOrder order, size_t parts = 1);
  ~PackedTransactionsWriter();
  PackedTransactionsWriter(const PackedTransactionsWriter&) = delete;
  PackedTransactionsWriter& operator=(const PackedTransactionsWriter&) = delete;

  void add(const Transaction& t, size_t part = 0);
  // The written value; the writer is done then.
  OrderedJson take();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Packed listings of at least `rows` records (2,048 unless moved;
// 0 restores that) have their texts numbered on several threads, and
// written_transactions adds their records in stretches on several threads;
// shorter ones take one: the bytes are the same either way. For tests and benchmarks
// that hold the two roads to each other; not to be moved while a listing
// is being written.
void set_packed_threads_from_rows(size_t rows);

// The listing's columns in declaration order, each with whether it is
// written as a text (in the packed form, numbers into the table's texts)
// rather than as the value itself.
std::vector<std::pair<std::string_view, bool>> transaction_listing_columns();

// The codec writes a listing's plain text alone; a reply that may need the
// packed form is written with written_transactions and the reply's forms.
template <>
struct Kind<TransactionList> {
  static OrderedJson encode(const TransactionList& list) {
    return written_transactions(list.rows, KeyOrder::Declared, WrittenForms::Plain);
  }
  static OrderedJson encode_sorted(const TransactionList& list) {
    return written_transactions(list.rows, KeyOrder::Sorted, WrittenForms::Plain);
  }
};
template <>
struct ShapeOf<TransactionList> {
  static constexpr Shape value{.of = Shape::Of::List, .inner = &shape_of<Transaction>};
};

}  // namespace vk::models
