// UTF-8 checks for text that comes from outside: files, the store, the
// wire. Well formed means what the Unicode standard says (no overlong
// forms, no surrogates, nothing above U+10FFFF); ICU's decoder judges it,
// so every reader of the program agrees on one answer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vk::base {

bool is_valid_utf8(std::string_view bytes);

// The length of the longest well-formed prefix of bytes: bytes.size() when
// all of it is well formed, else the offset of the first sequence that is
// not.
size_t valid_utf8_prefix(std::string_view bytes);

// The length of the well-formed sequence that starts at bytes[at], or 0
// when none does (at must be inside bytes).
size_t utf8_sequence_length(std::string_view bytes, size_t at);

// The bytes as UTF-8 text, each maximal ill-formed subsequence replaced by
// U+FFFD (the replacement the Unicode standard recommends).
std::string utf8_lossy(std::string_view bytes);

// The full Unicode lower-case mapping of UTF-8 text in the root locale (no
// language's rules; final sigma included), which unlike ASCII lower-casing
// and SQLite's LOWER also folds letters outside A to Z ("É" becomes "é",
// "İ" becomes "i" and a combining dot). Each maximal ill-formed subsequence
// becomes U+FFFD. Text that is all ASCII takes a fast path with the same
// result. Text of 2 GiB or more is beyond ICU's lengths and is not to be
// passed.
std::string full_lower_case(std::string_view text);

// Appends the UTF-8 form of the code point cp, which the caller has checked
// is a scalar value (not a surrogate, not above U+10FFFF): one to four bytes.
void append_utf8(std::string& out, char32_t cp);

}  // namespace vk::base
