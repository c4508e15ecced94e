// A transaction listing's column and the writer its values go through,
// shared by the plain listing (transaction_list.cpp) and the packed table
// (packed_columns.h). Only the listing's own sources include this.
//
// Out appends JSON to a written value's text: a text that needs no escape is
// copied as it stands, any other goes through the JSON library's writer, so
// escapes and replaced bytes are exactly the library's. A Column either
// gives its text for a record (a text column: the packed form numbers it
// among the column's texts) or writes its value itself.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/transaction.h"
#include "models/written_json.h"

namespace vk::models::listing {

using Serializer = nlohmann::detail::serializer<OrderedJson>;

// Whether JSON writes a text as it stands (printable ASCII without quote or
// backslash: nearly every stored text).
inline bool stands_as_is(std::string_view s) {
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

// Appends JSON to a text; texts that need no escape are copied as they
// are, any other goes through the library's writer. The packed form keeps its text ASCII
// (set_ascii(true)); the plain form writes UTF-8.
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

// One record as a JSON object of the given columns, in their order.
void write_record(const Transaction& t, const std::vector<const Column*>& cols, Out& out,
                  std::string& scratch);

}  // namespace vk::models::listing
