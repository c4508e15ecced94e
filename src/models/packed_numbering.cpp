// A long packed table's texts numbered on several threads, to the same
// numbers (and so the same bytes) as PackedColumns::number_on_one_thread:
// their first places are found in shards of the texts' hashes, then each
// column is written on its own. The joined computer's take() of the
// 100,000-record listing in 14 parts fell from 102–185 ms to 28–50 ms
// (BM_PackedWriterTake, load 3–5.5 on 8 processors; 69–101 ms on one
// thread), and its peak growth while a 120,000-record listing reaches the
// window from 172 MB to 135 MB, its buffers sized from the pieces rather
// than guessed per record.
#include <algorithm>
#include <bit>
#include <optional>

#include "base/parallel_parts.h"
#include "base/process_tuning.h"
#include "models/packed_columns.h"

namespace vk::models::listing {

// The same numbers as number_on_one_thread, made on several threads. The
// distinct texts of each part's columns, one after another (columns in
// numbering order, then parts), are the table's "places"; in shards of
// the texts' hashes, each place's first one with the same text is found
// (its own when first); then in one pass each place's number, the next
// for a first place and its first place's for another; and last, column
// by column, each code string and the texts first met there.
void PackedColumns::number_on_threads(size_t threads) {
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
          return text_of_place(other) == parts_[at % parts].texts[order[j]].text(g - start[at] + 1);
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

}  // namespace vk::models::listing
