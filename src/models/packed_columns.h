// PackedColumns: the bridge's packed form of a transaction listing. Two or
// more records are written as a table column by column (bridge.h), fewer as
// a plain list. Most texts of a listing repeat (accounts, categories,
// payees, dates, amounts; a record's update instant is mostly its
// creation's), and the page makes one string for each distinct text instead
// of one per field, and reads the numbers of a text column from one string.
//
// Records are taken one at a time, each held only as its text columns'
// numbers among the column's distinct texts (and the others' values as
// written), so a listing read from elsewhere is never held as records. They
// go into one of `parts` stretches, which may be added to at the same time,
// one thread a part; write() gives the records part after part, each in its
// order. The bytes are the same however the records were parted and
// whichever road numbered the texts (one thread or several). Only the
// listing's own sources include this.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "models/listing_column.h"
#include "models/packed_texts.h"
#include "models/transaction.h"

namespace vk::models::listing {

// Listings of at least this many records are numbered on several threads,
// and written_transactions adds their records in stretches on several
// threads (set_packed_threads_from_rows moves it).
size_t threaded_rows();
void set_threaded_rows(size_t rows);  // 0: the default

// About what a generated record takes in the packed form.
inline constexpr size_t kPackedBytesPerRow = 200;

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

class PackedColumns {
 public:
  // `cols` outlives the table.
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

  size_t rows() const;

  // Numbers the table's texts, once every record is added (write() does it
  // if this has not).
  void prepare();

  // The bytes write() writes, or (for fewer than two records) about them.
  size_t written_size();

  // The records of every part, part after part.
  void write(Out& out);

 private:
  void make_ready(ColumnsPart& part) const;
  void number_on_one_thread();
  // packed_numbering.cpp
  void number_on_threads(size_t threads);

  const std::vector<const Column*>& cols_;
  std::vector<ColumnsPart> parts_;
  bool prepared_ = false;
  TablePieces pieces_;
};

// The order in which a table's text columns are numbered (the positions of
// the text columns in `cols`).
std::vector<size_t> numbering_order(const std::vector<ColumnsPart>& parts,
                                    const std::vector<const Column*>& cols, size_t threads);

}  // namespace vk::models::listing
