/*
 * Lower-cases text byte by byte when every byte is below 0x80, and otherwise converts it to ICU's
 * string, folds it there and converts it back.
 */
#include "database/repository/text_fold.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vk::database::repository {

std::string unicode_lower(std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    std::string out(text);
    // Adds 32: 'A' (65) becomes 'a' (97).
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace vk::database::repository
