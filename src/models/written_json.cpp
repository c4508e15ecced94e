#include "models/written_json.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>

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

std::atomic<bool> packed_wanted{false};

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
  std::memcpy(bytes.data() + kHead, plain.data(), plain.size());
  std::memcpy(bytes.data() + kHead + plain.size(), packed.data(), packed.size());
  return OrderedJson::binary(std::move(bytes), kWrittenSubtype);
}

void set_packed_texts_wanted(bool wanted) noexcept {
  packed_wanted.store(wanted, std::memory_order_relaxed);
}

bool packed_texts_wanted() noexcept { return packed_wanted.load(std::memory_order_relaxed); }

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
  if (is_written(v)) return OrderedJson::parse(written_plain(v));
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
