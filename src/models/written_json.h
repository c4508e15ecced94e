// A JSON value written as text ahead of time, carried inside an OrderedJson
// so that it passes through every layer that hands a reply value on (the
// command table, the boundary's Response, the dispatcher) without a tree.
//
// It holds one or both texts of one value: the plain compact JSON (UTF-8, as
// OrderedJson::dump writes it with invalid UTF-8 replaced) and the window's
// packed form (see desktop/bridge.h: ASCII, lists of records as tables).
// Whoever writes a value out uses write_json (or the bridge's packed writer),
// which copy a written value's text as it stands; whoever needs the value as
// a tree calls tree_of, which reads it once from whichever text it has
// (to_sorted and sorted_keys read it too).
// A plain OrderedJson::dump of a value that holds a written one writes a
// binary value instead: never dump a reply value that way.
//
// Written this way, with no tree, the core's share of the whole listing fell
// from 1,463 ms (records to a tree 321 ms, keys in order 82 ms, the text
// 639 ms, freeing about 3 M blocks 243 ms) to 337 ms (load 8–9). write_json
// writes ASCII strings, keys and integers straight into its own buffer and
// leaves the rest to the library's writer, so the text is the same byte for
// byte: the host's 3.3 kB reply took 5.0 µs against 18.3 µs.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "models/record_codec.h"

namespace vk::models {

// A written value from its two texts (neither is checked). Either may be
// empty, not both: the value then has none of that form.
OrderedJson written_json(std::string_view plain, std::string_view packed);

// Which texts a written value carries: the plain text (the default), the
// packed form alone (what the window reads), or both. Whoever writes a
// value is handed the forms its reader asked for (commands/app_handle.h's
// reply_forms, on down through the boundary's HandlerContext). A value
// written without its plain text still reads as its tree (tree_of) and
// writes as its plain text (write_json), from its packed text: this choice
// costs time, never a result.
enum class WrittenForms : std::uint8_t { Plain, Packed, Both };

// Writes a written value in place, with no copy of its texts: the plain
// text first, then end_plain(), then the packed text, then take().
class WrittenText final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit WrittenText(size_t expected_bytes = 0);
  void write_character(char c) override { bytes_.push_back(static_cast<std::uint8_t>(c)); }
  void write_characters(const char* s, std::size_t length) override {
    bytes_.insert(bytes_.end(), reinterpret_cast<const std::uint8_t*>(s),
                  reinterpret_cast<const std::uint8_t*>(s) + length);
  }
  void end_plain();
  OrderedJson take();

 private:
  OrderedJson::binary_t::container_type bytes_;
};

bool is_written(const OrderedJson& v) noexcept;

// A copy of v. The texts of a written value larger than the allocator keeps
// (base::kFreshBlockBytes) are copied into room in huge pages: a kept reply (the whole listing) is
// copied for every reply that hands it out, and that room was otherwise
// faulted in 4 KiB at a time.
OrderedJson copy_of(const OrderedJson& v);
// The texts of a written value; empty for any other value (and for a form
// the value was written without).
std::string_view written_plain(const OrderedJson& v) noexcept;
std::string_view written_packed(const OrderedJson& v) noexcept;

// The value as a tree: every written value in it, at any depth, parsed from
// its plain text (or, without one, read from its packed text); any other
// value as it is. Throws (a JSON error, std::out_of_range) for a packed
// text that is not of the form.
OrderedJson tree_of(const OrderedJson& v);
OrderedJson tree_of(OrderedJson&& v);

// Kind<T>::encode with every object's keys sorted; a kind that writes
// itself in that order (a static encode_sorted) is asked to.
template <class T>
OrderedJson encode_keys_sorted(const T& v) {
  if constexpr (requires { Kind<T>::encode_sorted(v); })
    return Kind<T>::encode_sorted(v);
  else
    return sorted_keys(Kind<T>::encode(v));
}

// Writes v as compact JSON (invalid UTF-8 replaced by U+FFFD, non-ASCII
// characters as they are), written values copied from their plain text
// (one without it is written from its tree).
void write_json(const OrderedJson& v, nlohmann::detail::output_adapter_t<char> out);
std::string dump_json(const OrderedJson& v);

}  // namespace vk::models
