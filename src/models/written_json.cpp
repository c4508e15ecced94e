#include "models/written_json.h"

#include <atomic>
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

void write_tree(const OrderedJson& v, Serializer& serializer,
                nlohmann::detail::output_adapter_protocol<char>& out) {
  if (const auto* b = written_bytes(v)) {
    out.write_characters(reinterpret_cast<const char*>(b->data()) + kHead, plain_size(*b));
  } else if (v.is_object()) {
    out.write_character('{');
    bool first = true;
    for (const auto& [key, field] : v.get_ref<const OrderedJson::object_t&>()) {
      if (!first) out.write_character(',');
      first = false;
      serializer.dump(OrderedJson(key), false, false, 0);
      out.write_character(':');
      write_tree(field, serializer, out);
    }
    out.write_character('}');
  } else if (v.is_array()) {
    out.write_character('[');
    bool first = true;
    for (const auto& element : v.get_ref<const OrderedJson::array_t&>()) {
      if (!first) out.write_character(',');
      first = false;
      write_tree(element, serializer, out);
    }
    out.write_character(']');
  } else {
    serializer.dump(v, false, false, 0);
  }
}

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
  Serializer serializer(out, ' ', OrderedJson::error_handler_t::replace);
  write_tree(v, serializer, *out);
}

std::string dump_json(const OrderedJson& v) {
  std::string text;
  write_json(v, nlohmann::detail::output_adapter<char>(text));
  return text;
}

}  // namespace vk::models
