// The strength rule for new passwords, checked before anything is hashed or
// written. In this order:
//   fewer than 8 characters (Unicode scalar values, not bytes):
//     "Password must be at least 8 characters."
//   not at least one uppercase letter, one lowercase letter (the Unicode
//   Uppercase and Lowercase properties, so letters outside ASCII count) and
//   one ASCII digit 0-9 (other digits do not count):
//     "Password must contain an uppercase letter, a lowercase letter, and a
//     number."
// Both are BoundaryError invalid. The password is taken as it is, never
// trimmed; a byte that is not well-formed UTF-8 counts as one character of
// no class.
#pragma once

#include <string_view>

namespace vk::boundary {

void validate_password_strength(std::string_view password);

}  // namespace vk::boundary
