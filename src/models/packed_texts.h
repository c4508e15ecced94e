// The packed table's texts: each column's distinct texts as its records
// arrive (ColumnTexts), the numbers they are given in the table's one list
// of texts (NumberSlots, TextTable), and the strings that carry the numbers
// (CodeString) and the texts JSON escapes (Escaper) to the page. Only the
// packed table's sources (packed_columns.h) include this.
//
// A text's number is the place of its first meeting in the table's list,
// counted from 1, 0 standing for null. Texts are held by their hashes
// (std::hash<std::string_view>) in open-addressed tables, the texts
// themselves elsewhere: a listing looks up millions of texts, and a
// node-based map's allocations and scattered nodes cost several times as
// much.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/listing_column.h"

namespace vk::models::listing {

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
  void grow();

  std::vector<uint64_t> slots_;
  size_t mask_ = 0;
  size_t held_ = 0;
};

// A column's distinct texts among a stretch of records, numbered from 1 as
// first met, and each record's text as its number among them (0 for null).
// The records need not be kept meanwhile.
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
  void grow();

  std::string bytes_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;
  size_t mask_ = 0;
  std::array<Seen, 256> seen_{};
  std::vector<uint32_t> ids_;
};

// Numbers in the packed form's code strings: fixed-width groups of base-64
// digits, written with 64 characters that JSON strings carry unescaped.
inline constexpr std::array<char, 64> kCodeDigits = [] {
  std::array<char, 64> digits{};
  for (int d = 0; d < 64; ++d) digits[d] = static_cast<char>(d < 44 ? '0' + d : ']' + (d - 44));
  return digits;
}();

// A code string, quoted: its width (one digit), then each number in that
// many digits, most significant first. It is made for a count of numbers
// and the largest of them, and the numbers are then added in turn.
class CodeString {
 public:
  CodeString(size_t count, uint64_t largest);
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

std::string code_string(const std::vector<uint64_t>& numbers);

// Texts JSON escapes, written as ASCII by the library's own writer (so the
// escapes and replaced bytes are exactly its own).
class Escaper {
 public:
  Escaper();
  Escaper(const Escaper&) = delete;
  Escaper& operator=(const Escaper&) = delete;

  // Appends the text as written, without its quotes, to `to`; gives its
  // length in UTF-16 code units (what the page slices by).
  size_t append(std::string_view s, std::string& to);

 private:
  std::string scratch_;
  Serializer serializer_;
};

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

// The distinct texts of a table, numbered from 1 as first met, and each
// one's length in UTF-16 code units (what the page slices by). Texts that
// JSON writes as they stand are kept in one string, the others (escaped:
// quotes, backslashes, controls, anything outside ASCII) in a second one
// with their numbers: the page's JSON reader takes a string without
// escapes at the speed of a copy and one with escapes character by
// character from the first escape on, and the listing's few escaped texts
// would otherwise put nearly all of the first string on that slow road.
// This is the one-thread road, for short tables; a long one is numbered on
// several threads (packed_numbering.cpp), to the same numbers.
class TextTable {
 public:
  // `bytes`: at least the bytes of the distinct texts.
  explicit TextTable(size_t bytes) { all_.reserve(bytes); }

  // The text's number, given its hash (std::hash). The text must outlive
  // the table.
  uint64_t number(std::string_view text, uint64_t h) {
    const auto next = static_cast<uint32_t>(views_.size());
    const uint32_t n = slots_.find_or_add(h, next, [&](uint32_t m) { return views_[m] == text; });
    if (n == next) add(text);
    return uint64_t{n} + 1;
  }

  void take_into(TablePieces& pieces);

 private:
  void add(std::string_view s);

  NumberSlots slots_{1024};
  std::vector<std::string_view> views_;  // by number - 1
  std::vector<uint64_t> lengths_;
  std::string all_;
  Escaper escaper_;
  std::string escaped_;
  std::vector<uint64_t> escaped_numbers_;
};

}  // namespace vk::models::listing
