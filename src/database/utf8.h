// UTF-8 checks for text that comes from the file system or the database.
#pragma once

#include <string>
#include <string_view>

namespace vk::database {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each maximal ill-formed subsequence replaced by
// U+FFFD (the replacement the Unicode standard recommends).
std::string utf8_lossy(std::string_view bytes);

}  // namespace vk::database
