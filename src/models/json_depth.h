// The nesting limit of every JSON reader of the program.
//
// Values are copied, written and decoded by recursion, so a text nested a
// hundred thousand levels deep would exhaust the stack wherever it went.
// No text the program takes in needs more than a few levels; every reader
// refuses one whose containers (objects and arrays) nest deeper than
// kMaxJsonDepth, while parsing, before the value exists to be copied.
//
// The refusal is DecodeError with kJsonTooDeep as its text.
#pragma once

#include <string>
#include <string_view>

#include "models/record_codec.h"

namespace vk::models {

inline constexpr int kMaxJsonDepth = 128;
inline constexpr const char* kJsonTooDeep = "the JSON nests deeper than 128 levels";

// For a parse callback: throws DecodeError(kJsonTooDeep) when a container
// opens at `depth` (as nlohmann passes it: 0 for the outermost value) past
// the limit.
void refuse_deep_container(int depth, Json::parse_event_t event);

// Json::parse of the whole text with the limit. The library's own failures
// stay Json::exception (parse_error) with its message; nesting past the
// limit is DecodeError(kJsonTooDeep).
//
// A number with a fraction or an exponent whose value a double cannot hold
// exactly (123456789.123456789, or one past the range of doubles' shortest
// texts) is kept as a string holding its literal, so that a money amount
// reads it exactly as the same text would be read, or refuses it with the
// same sentence; a number a double holds exactly stays a number.
Json parse_json_limited(std::string_view text);

// The value a reader keeps for a number with a fraction or an exponent, as
// parse_json_limited does: the double when it holds the literal's value,
// else the literal as a string.
Json number_of_literal(double value, const std::string& literal);

// The same, refusing a key given twice in one object with the codec's
// duplicate-field error (DecodeError) instead of keeping the last value.
Json parse_json_limited_unique(std::string_view text);

// For a value already in memory (built by code, not read from text): true
// when its containers nest deeper than the limit. Walks without recursion.
bool nests_too_deep(const Json& value);

}  // namespace vk::models
