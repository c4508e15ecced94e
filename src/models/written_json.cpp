#include "models/written_json.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/process_tuning.h"

namespace vk::models {
namespace {

// Marks the binary values that carry written text ("vkJS"); no reader of
// outside input makes binary values, so nothing else carries this mark.
constexpr std::uint64_t kWrittenSubtype = 0x766b4a53;

// The bytes: the plain text's length (8 bytes, host order), the plain text,
// then the packed text.
constexpr size_t kHead = sizeof(std::uint64_t);

const OrderedJson::binary_t* written_bytes(const OrderedJson& v) noexcept {
  if (!v.is_binary()) return nullptr;
  const auto& b = v.get_binary();
  if (!b.has_subtype() || b.subtype() != kWrittenSubtype || b.size() < kHead) return nullptr;
  return &b;
}

std::uint64_t plain_size_of(const OrderedJson::binary_t::container_type& b) noexcept {
  std::uint64_t n = 0;
  std::memcpy(&n, b.data(), kHead);
  return n;
}
std::uint64_t plain_size(const OrderedJson::binary_t& b) noexcept { return plain_size_of(b); }

using Serializer = nlohmann::detail::serializer<OrderedJson>;

// The window's packed form (desktop/bridge.h) read back into the tree it
// was written from: every list is tagged 0 (its elements follow), 1 (the
// key list, then the records' values row after row) or 2 (the key list, the
// number of records, one column per key, the texts in one string and their
// lengths in UTF-16 code units, then, when present, the texts that need
// escapes in a second string and their numbers).
uint64_t code_digit(char c) {
  if (c < '0' || c > 'p' || c == '\\') throw std::out_of_range("not a code digit");
  return c < '\\' ? static_cast<uint64_t>(c - '0') : static_cast<uint64_t>(c - '0' - 1);
}

std::vector<uint64_t> codes_of(const std::string& s) {
  if (s.empty()) throw std::out_of_range("empty code string");
  const size_t width = code_digit(s[0]);
  if (width == 0 || (s.size() - 1) % width != 0) throw std::out_of_range("bad code string");
  std::vector<uint64_t> out;
  out.reserve((s.size() - 1) / width);
  for (size_t p = 1; p < s.size(); p += width) {
    uint64_t x = 0;
    for (size_t d = 0; d < width; ++d) x = x * 64 + code_digit(s[p + d]);
    out.push_back(x);
  }
  return out;
}

// The next text of `units` UTF-16 code units (a character outside the BMP
// counts two) from a UTF-8 string, from byte `at` on.
std::string cut(const std::string& all, size_t& at, uint64_t units) {
  const size_t start = at;
  while (units > 0) {
    if (at >= all.size()) throw std::out_of_range("texts shorter than their lengths");
    const auto lead = static_cast<unsigned char>(all[at]);
    const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    units -= std::min<uint64_t>(units, bytes == 4 ? 2 : 1);
    at = std::min(all.size(), at + bytes);
  }
  return all.substr(start, at - start);
}

// A table's texts, numbered from 1 (0 is null): cut in turn by their
// lengths from the one string, except those whose numbers are listed in
// `moved` (ascending), which are cut in turn from the second string.
std::vector<OrderedJson> texts_of(const std::string& all, const std::string& escaped,
                                  const std::vector<uint64_t>& lengths,
                                  const std::vector<uint64_t>& moved) {
  std::vector<OrderedJson> texts{OrderedJson()};
  texts.reserve(lengths.size() + 1);
  size_t at = 0;
  size_t from = 0;
  size_t m = 0;
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (m < moved.size() && moved[m] == i + 1) {
      texts.emplace_back(cut(escaped, from, lengths[i]));
      ++m;
    } else {
      texts.emplace_back(cut(all, at, lengths[i]));
    }
  }
  return texts;
}

OrderedJson unpacked(OrderedJson&& v) {
  if (v.is_object()) {
    for (auto& entry : v.get_ref<OrderedJson::object_t&>())
      entry.second = unpacked(std::move(entry.second));
    return std::move(v);
  }
  if (!v.is_array()) return std::move(v);
  auto& list = v.get_ref<OrderedJson::array_t&>();
  const auto tag = list.at(0).get<int>();
  OrderedJson out = OrderedJson::array();
  if (tag == 0) {
    for (size_t i = 1; i < list.size(); ++i) out.push_back(unpacked(std::move(list[i])));
  } else if (tag == 1) {
    const auto& keys = list.at(1).get_ref<const OrderedJson::array_t&>();
    if (keys.empty()) throw std::out_of_range("a table without keys");
    for (size_t i = 2; i < list.size();) {
      OrderedJson record = OrderedJson::object();
      for (const auto& key : keys)
        record[key.get_ref<const std::string&>()] = unpacked(std::move(list.at(i++)));
      out.push_back(std::move(record));
    }
  } else if (tag == 2) {
    const auto& keys = list.at(1).get_ref<const OrderedJson::array_t&>();
    const auto n = list.at(2).get<size_t>();
    // The texts, then their lengths; a writer may add the texts that JSON
    // escapes as a second string and the code string of their numbers.
    const size_t width = keys.size();
    static const std::string none;
    const std::vector<OrderedJson> texts =
        texts_of(list.at(3 + width).get_ref<const std::string&>(),
                 list.size() > 5 + width ? list[5 + width].get_ref<const std::string&>() : none,
                 codes_of(list.at(4 + width).get_ref<const std::string&>()),
                 list.size() > 6 + width ? codes_of(list[6 + width].get_ref<const std::string&>())
                                         : std::vector<uint64_t>{});
    std::vector<std::vector<uint64_t>> numbers(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
      const OrderedJson& column = list.at(3 + k);
      if (column.is_string()) numbers[k] = codes_of(column.get_ref<const std::string&>());
      if (column.is_string() ? numbers[k].size() != n : column.size() != n + 1)
        throw std::out_of_range("a column of another length");
    }
    for (size_t r = 0; r < n; ++r) {
      OrderedJson record = OrderedJson::object();
      for (size_t k = 0; k < keys.size(); ++k) {
        OrderedJson& column = list[3 + k];
        record[keys[k].get_ref<const std::string&>()] =
            column.is_string() ? texts.at(numbers[k][r]) : unpacked(std::move(column[r + 1]));
      }
      out.push_back(std::move(record));
    }
  } else {
    throw std::out_of_range("a list of no known form");
  }
  return out;
}

// Writes into a buffer of its own and hands it on in large pieces, so a
// value's every character is not a call through the adapter. Plain texts
// and numbers are written here; a string with any byte above ASCII, a
// floating-point number and a binary value that carries no written text go
// through the library's serializer, so they come out exactly as it writes
// them (its replacement of invalid UTF-8 included).
class TreeWriter {
 public:
  TreeWriter(nlohmann::detail::output_adapter_t<char> out)
      : out_(out), serializer_(std::move(out), ' ', OrderedJson::error_handler_t::replace) {
    buf_.reserve(kPiece);
  }
  ~TreeWriter() = default;

  void value(const OrderedJson& v) {
    switch (v.type()) {
      case OrderedJson::value_t::object: {
        buf_ += '{';
        bool first = true;
        for (const auto& [key, field] : v.get_ref<const OrderedJson::object_t&>()) {
          if (!first) buf_ += ',';
          first = false;
          string(key);
          buf_ += ':';
          value(field);
        }
        buf_ += '}';
        break;
      }
      case OrderedJson::value_t::array: {
        buf_ += '[';
        bool first = true;
        for (const auto& element : v.get_ref<const OrderedJson::array_t&>()) {
          if (!first) buf_ += ',';
          first = false;
          value(element);
        }
        buf_ += ']';
        break;
      }
      case OrderedJson::value_t::string:
        string(v.get_ref<const std::string&>());
        break;
      case OrderedJson::value_t::boolean:
        buf_ += v.get<bool>() ? "true" : "false";
        break;
      case OrderedJson::value_t::null:
        buf_ += "null";
        break;
      case OrderedJson::value_t::number_integer:
        number(v.get<std::int64_t>());
        break;
      case OrderedJson::value_t::number_unsigned:
        number(v.get<std::uint64_t>());
        break;
      case OrderedJson::value_t::binary:
        if (const auto* b = written_bytes(v)) {
          if (plain_size(*b) == 0) {  // written without its plain text
            value(tree_of(v));
            break;
          }
          flush();
          out_->write_characters(reinterpret_cast<const char*>(b->data()) + kHead, plain_size(*b));
          break;
        }
        [[fallthrough]];
      default:
        flush();
        serializer_.dump(v, false, false, 0);
        break;
    }
    if (buf_.size() >= kPiece) flush();
  }

  void flush() {
    if (buf_.empty()) return;
    out_->write_characters(buf_.data(), buf_.size());
    buf_.clear();
  }

 private:
  static constexpr size_t kPiece = 16 * 1024;

  template <class N>
  void number(N n) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    buf_.append(digits, r.ptr);
  }

  void string(const std::string& s) {
    for (unsigned char c : s)
      if (c >= 0x80) {
        flush();
        serializer_.dump(OrderedJson(s), false, false, 0);
        return;
      }
    buf_ += '"';
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
      const char* run = p;
      while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\') ++p;
      buf_.append(run, p);
      if (p == end) break;
      const auto c = static_cast<unsigned char>(*p++);
      switch (c) {
        case '"':
          buf_ += "\\\"";
          break;
        case '\\':
          buf_ += "\\\\";
          break;
        case '\b':
          buf_ += "\\b";
          break;
        case '\t':
          buf_ += "\\t";
          break;
        case '\n':
          buf_ += "\\n";
          break;
        case '\f':
          buf_ += "\\f";
          break;
        case '\r':
          buf_ += "\\r";
          break;
        default: {
          static constexpr char kHex[] = "0123456789abcdef";
          const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
          buf_.append(escaped, sizeof escaped);
        }
      }
    }
    buf_ += '"';
  }

  nlohmann::detail::output_adapter_t<char> out_;
  Serializer serializer_;
  std::string buf_;
};

}  // namespace

OrderedJson written_json(std::string_view plain, std::string_view packed) {
  OrderedJson::binary_t::container_type bytes(kHead + plain.size() + packed.size());
  const std::uint64_t n = plain.size();
  std::memcpy(bytes.data(), &n, kHead);
  // An empty view may have no data at all, which memcpy may not be given.
  if (!plain.empty()) std::memcpy(bytes.data() + kHead, plain.data(), plain.size());
  if (!packed.empty())
    std::memcpy(bytes.data() + kHead + plain.size(), packed.data(), packed.size());
  return OrderedJson::binary(std::move(bytes), kWrittenSubtype);
}

WrittenText::WrittenText(size_t expected_bytes) {
  bytes_.reserve(kHead + expected_bytes);
  // Fresh memory of this size is faulted in page by page otherwise.
  if (expected_bytes > (4u << 20)) base::advise_huge_pages(bytes_.data(), bytes_.capacity());
  bytes_.resize(kHead);
}

void WrittenText::end_plain() {
  const std::uint64_t n = bytes_.size() - kHead;
  std::memcpy(bytes_.data(), &n, kHead);
}

OrderedJson WrittenText::take() { return OrderedJson::binary(std::move(bytes_), kWrittenSubtype); }

bool is_written(const OrderedJson& v) noexcept { return written_bytes(v) != nullptr; }

OrderedJson copy_of(const OrderedJson& v) {
  const auto* b = written_bytes(v);
  if (!b || b->size() < base::kFreshBlockBytes) return v;
  OrderedJson::binary_t::container_type bytes;
  bytes.reserve(b->size());
  base::advise_huge_pages(bytes.data(), bytes.capacity());
  bytes.assign(b->begin(), b->end());
  return OrderedJson::binary(std::move(bytes), kWrittenSubtype);
}

std::string_view written_plain(const OrderedJson& v) noexcept {
  const auto* b = written_bytes(v);
  if (!b) return {};
  return {reinterpret_cast<const char*>(b->data()) + kHead, plain_size(*b)};
}

std::string_view written_packed(const OrderedJson& v) noexcept {
  const auto* b = written_bytes(v);
  if (!b) return {};
  const size_t n = plain_size(*b);
  return {reinterpret_cast<const char*>(b->data()) + kHead + n, b->size() - kHead - n};
}

OrderedJson tree_of(OrderedJson&& v) {
  if (is_written(v)) {
    const std::string_view plain = written_plain(v);
    return plain.empty() ? unpacked(OrderedJson::parse(written_packed(v)))
                         : OrderedJson::parse(plain);
  }
  if (v.is_object()) {
    for (auto& entry : v.get_ref<OrderedJson::object_t&>())
      entry.second = tree_of(std::move(entry.second));
  } else if (v.is_array()) {
    for (auto& element : v.get_ref<OrderedJson::array_t&>()) element = tree_of(std::move(element));
  }
  return std::move(v);
}

OrderedJson tree_of(const OrderedJson& v) { return tree_of(OrderedJson(v)); }

void write_json(const OrderedJson& v, nlohmann::detail::output_adapter_t<char> out) {
  TreeWriter writer(std::move(out));
  writer.value(v);
  writer.flush();
}

std::string dump_json(const OrderedJson& v) {
  std::string text;
  write_json(v, nlohmann::detail::output_adapter<char>(text));
  return text;
}

}  // namespace vk::models
