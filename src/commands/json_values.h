// The JSON values the commands take and give, as the layer above that
// speaks only to the commands (the desktop layer) reads and writes them: the
// sorted flavour and the insertion-ordered flavour (the library's own
// types), the reader with the nesting limit that every message from outside
// goes through, and the reply values written as text ahead of time
// (models/written_json.h), which a writer of replies copies as they stand.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace vk::commands {

using Json = nlohmann::json;                 // keys sorted
using OrderedJson = nlohmann::ordered_json;  // keys in insertion order

// The whole text as a value. Throws the library's parse error, or DecodeError
// for containers nested past the program's limit (models/json_depth.h).
Json parse_json_limited(std::string_view text);

// Whether v is a value written ahead of time, and its packed text (empty for
// any other value, or one written without that form).
bool is_written(const OrderedJson& v) noexcept;
std::string_view written_packed(const OrderedJson& v) noexcept;

// The value as a tree, every written value in it read from its text.
OrderedJson tree_of(const OrderedJson& v);

// Writes v as compact JSON, written values copied from their plain text.
void write_json(const OrderedJson& v, nlohmann::detail::output_adapter_t<char> out);

}  // namespace vk::commands
