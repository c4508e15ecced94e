// The whole listing's packed text is written column by column, from records
// taken one at a time (a listing read from another computer is never held
// as records), each kept as its texts' numbers among its column's own: every
// distinct text once, and each text column as a string of fixed-width codes
// into them. Of about 1.7 million text fields 355,000 distinct texts remain,
// so the listing crosses to the page in 15.6 MB instead of 29.5 MB as row
// tables, and the page's parse and unpacking together fell by about 350 ms
// for about 80 ms more here. The columns with the fewest distinct texts
// (counted over the first 4,096 rows) are numbered first, so most codes are
// one or two digits wide: 15.62 MB against 17.10 MB; exact counts and a
// second pass gave 15.52 MB for about 100 ms more.
#include "models/packed_columns.h"

#include <algorithm>
#include <atomic>

#include "base/parallel_parts.h"

namespace vk::models::listing {
namespace {

// Tables of at least this many records are numbered on several threads:
// below it the threads' start costs more than they save (BM_PackedWriterTake:
// 2,048 records 2.4 ms against 2.7 ms on one thread, 1,024 1.6 ms against
// 1.3 ms).
constexpr size_t kThreadedRows = 2048;
std::atomic<size_t> threaded_from{kThreadedRows};

}  // namespace

size_t threaded_rows() { return threaded_from.load(); }
void set_threaded_rows(size_t rows) { threaded_from = rows == 0 ? kThreadedRows : rows; }

// Those with the fewest distinct texts first (ties in key order), as
// estimated from the first rows. A code string is as wide as its largest
// number, and a listing's columns range from a handful of texts (types,
// states, accounts) to one per row (ids, instants): numbered in key order,
// most columns would need the widest codes. Any order reads back the same.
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

size_t PackedColumns::rows() const {
  size_t n = 0;
  for (const ColumnsPart& part : parts_) n += part.rows;
  return n;
}

void PackedColumns::prepare() {
  if (prepared_) return;
  prepared_ = true;
  std::erase_if(parts_, [](const ColumnsPart& part) { return part.rows == 0; });
  const size_t rows = this->rows();
  if (rows < 2) return;
  const size_t threads = rows >= threaded_rows() ? base::parallel_threads() : 1;
  if (threads > 1)
    number_on_threads(threads);
  else
    number_on_one_thread();
}

size_t PackedColumns::written_size() {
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

void PackedColumns::write(Out& out) {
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

void PackedColumns::make_ready(ColumnsPart& part) const {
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

void PackedColumns::number_on_one_thread() {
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

}  // namespace vk::models::listing
