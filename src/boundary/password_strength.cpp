/*
 * Walks the password once, counting code points and noting the classes seen, and tests the length
 * before the classes. "ABCDEFG1" has 8 characters but no lowercase letter, so it passes the first
 * test and is refused by the second.
 */
#include "boundary/password_strength.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "boundary/people_refusals.h"

namespace vk::boundary {

void validate_password_strength(std::string_view password) {
  const auto* s = reinterpret_cast<const uint8_t*>(password.data());
  const int32_t n = static_cast<int32_t>(password.size());
  int32_t i = 0;
  size_t characters = 0;
  bool upper = false, lower = false, digit = false;
  while (i < n) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    ++characters;
    // Ill-formed input gives a negative c: already counted, it must not reach the property
    // lookups.
    if (c < 0) continue;
    upper = upper || u_hasBinaryProperty(c, UCHAR_UPPERCASE);
    lower = lower || u_hasBinaryProperty(c, UCHAR_LOWERCASE);
    digit = digit || (c >= '0' && c <= '9');
  }
  if (characters < 8) throw people::password_too_short();
  if (!(upper && lower && digit)) throw people::password_missing_classes();
}

}  // namespace vk::boundary
