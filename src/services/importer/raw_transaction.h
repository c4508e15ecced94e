// RawTransaction: one statement row exactly as a reader took it from the
// file, all text and uninterpreted. The row parser reads date, description
// and amount; debit, credit and category are carried for the preview only.
//
// JSON form: the six keys in declaration order, an absent option as null.
//
// RawRows packs a reader's rows, 40 bytes each plus their texts back to back:
// reading an import of a 64 MiB CSV peaks at 192 MiB above the resident set
// before it (3.0 times the file), where a row of strings each peaked at
// 624 MiB (9.7 times), and the CSV reader runs 161.2 M instructions for
// 100,000 rows against 198.4 M.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/record_codec.h"

namespace vk::services::importer {

// Whether a reader hands on the rows it leaves out (as rows carrying
// reader_error, in file order) or drops them.
enum class Dropped { Leave, Report };

struct RawTransaction {
  std::string date;
  std::string description;
  std::string amount;                   // signed amount text
  std::optional<std::string> debit;     // CSV only, when a debit column was found
  std::optional<std::string> credit;    // CSV only, when a credit column was found
  std::optional<std::string> category;  // QIF category line
  // Set on a row the reader left out, with the reason; such rows are
  // handed on only when asked for (Dropped::Report) and become row errors
  // of the import. Not part of the JSON form.
  std::optional<std::string> reader_error;

  bool operator==(const RawTransaction&) const = default;
  static const models::FieldTable<RawTransaction>& fields();
};

// One row's texts, viewed where they are held (a RawTransaction, or the
// packed texts of RawRows).
struct RawRowView {
  std::string_view date;
  std::string_view description;
  std::string_view amount;
  std::optional<std::string_view> debit;
  std::optional<std::string_view> credit;
  std::optional<std::string_view> category;
  std::optional<std::string_view> reader_error;

  RawRowView() = default;
  RawRowView(const RawTransaction& row);  // NOLINT(google-explicit-constructor): a view of it
  RawTransaction owned() const;
  bool operator==(const RawRowView&) const = default;
};

// A statement's rows as a reader hands them on. An import may read millions
// of rows, so they are packed: each row's texts back to back in one buffer,
// and per row only where they start and their lengths (40 bytes, against
// about 290 for a RawTransaction with its heap blocks). Both buffers grow
// with realloc, which moves a large block by remapping its pages rather
// than copying them, so growing never holds two copies.
class RawRows {
 public:
  RawRows() = default;
  RawRows(const RawRows& other);
  RawRows(RawRows&& other) noexcept;
  RawRows& operator=(RawRows other) noexcept;
  ~RawRows();
  RawRows(const std::vector<RawTransaction>& rows);  // NOLINT(google-explicit-constructor)

  // `place` is where the row stands in its file, counted as place_word()
  // says (a line, a sheet row, a transaction from 1); 0 when unknown.
  void push_back(const RawRowView& row, uint32_t place = 0);
  uint32_t place(size_t i) const { return rows_[i].place; }
  // "line", "row" or "transaction": how the places of these rows count.
  const char* place_word() const { return place_word_; }
  void set_place_word(const char* word) { place_word_ = word; }
  // "line 7", or empty when the row's place is not known.
  std::string place_text(size_t i) const;
  // Room for this many rows and text bytes, so that a reader that can tell
  // its sizes beforehand never regrows. Untouched room costs no memory.
  void reserve(size_t rows, size_t text_bytes);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  RawRowView operator[](size_t i) const;
  RawRowView front() const { return (*this)[0]; }
  RawRowView back() const { return (*this)[size_ - 1]; }
  // Keeps the first n rows.
  void truncate(size_t n);

  std::vector<RawTransaction> to_vector() const;
  operator std::vector<RawTransaction>() const { return to_vector(); }  // NOLINT

  class const_iterator {
   public:
    using value_type = RawRowView;
    using difference_type = std::ptrdiff_t;
    const_iterator(const RawRows* rows, size_t i) : rows_(rows), i_(i) {}
    RawRowView operator*() const { return (*rows_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    const RawRows* rows_;
    size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

  friend bool operator==(const RawRows& a, const RawRows& b);
  friend bool operator==(const RawRows& a, const std::vector<RawTransaction>& b);

 private:
  static constexpr int kFields = 7;
  static constexpr uint32_t kAbsent = UINT32_MAX;
  struct Row {
    uint64_t start;           // of the first text in text_
    uint32_t sizes[kFields];  // each text's length, or kAbsent
    uint32_t place;           // in the padding after sizes: the row stays 40 bytes
  };
  static_assert(sizeof(Row) == 40);
  void grow_rows(size_t at_least);
  void grow_text(size_t at_least);

  Row* rows_ = nullptr;
  size_t size_ = 0;
  size_t row_capacity_ = 0;
  char* text_ = nullptr;
  size_t text_size_ = 0;
  size_t text_capacity_ = 0;
  const char* place_word_ = "line";
};

// For test failures: the rows as their owned form.
void PrintTo(const RawRows& rows, std::ostream* out);
void PrintTo(const RawTransaction& row, std::ostream* out);

// The rows a reader leaves out, as it hands them on: under Dropped::Report
// the first kMaxLeftOutRows each as a row of its own, in file order, and
// any further ones counted in one last row, so that a file of junk lines
// costs no more than a statement of that size. `reason` is called only for
// the rows handed on.
class LeftOutRows {
 public:
  static constexpr size_t kMaxLeftOutRows = 1000;
  explicit LeftOutRows(Dropped dropped) : report_(dropped == Dropped::Report) {}

  template <class Reason>
  void add(RawRows& rows, Reason&& reason) {
    if (!report_) return;
    if (count_++ >= kMaxLeftOutRows) return;
    const std::string error = reason();
    RawRowView row;
    row.reader_error = error;
    rows.push_back(row);
  }
  // Appends the count of the rows not handed on, if any.
  void finish(RawRows& rows) const;

 private:
  bool report_;
  size_t count_ = 0;
};

}  // namespace vk::services::importer
