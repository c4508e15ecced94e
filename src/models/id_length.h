// The length limit of ids in arguments.
//
// An id names a stored record, so no real one is long; a very long one is
// only ever a mistake or an attack, and it would be copied into every
// reply that names the record. Argument decoders refuse an argument value
// that holds an id of more than kMaxIdChars characters (UTF-8 code points;
// bytes that are not UTF-8 count one each).
//
// An id is a string under a key named "id" or ending in "_id" or "Id", or
// an element of an array under "ids" or a key ending in "_ids" or "Ids", at
// any depth of the value. The caller bounds the depth of the value it
// hands in (every JSON reader of the program refuses deep nesting).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "models/record_codec.h"

namespace vk::models {

inline constexpr size_t kMaxIdChars = 200;

// True when a key names an id (see above).
bool is_id_key(std::string_view key);
bool is_id_list_key(std::string_view key);

// True when `id` has more than kMaxIdChars characters.
bool is_overlong_id(std::string_view id);

// The key of the first overlong id found in `value`, which stands under
// `key` (empty for a value at the top); nullopt when every id is short
// enough.
std::optional<std::string> find_overlong_id(const Json& value, std::string_view key = {});

}  // namespace vk::models
