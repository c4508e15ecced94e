// Text helpers of the statement readers. Statement texts are UTF-8; these
// functions never allocate for the views they return and never fail.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vk::services::importer::text {

// True when `s` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF). `valid_up_to`, when given, receives the length of
// the longest valid prefix.
bool is_utf8(std::string_view s, size_t* valid_up_to = nullptr);

bool is_ascii(std::string_view s);

// Removes Unicode White_Space from both ends. `s` must be valid UTF-8.
std::string_view trim(std::string_view s);

// `s` with every byte that occurs in `bytes` removed.
std::string remove_bytes(std::string_view s, std::string_view bytes);

// Removes '$' and ' ' and resolves commas (amount_text.h) the way amount
// cells are cleaned; commas that fit no reading are kept.
std::string clean_amount(std::string_view s);

}  // namespace vk::services::importer::text
