/*
 * Checks, trims and cleans the text of statement cells without keeping any state; trimming steps
 * by code points through ICU's macros, while the other helpers work byte by byte or leave UTF-8
 * checking and comma rules to shared functions.
 */
#include "services/importer/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

#include "base/utf8.h"
#include "services/importer/amount_text.h"

namespace vk::services::importer::text {

bool is_ascii(std::string_view s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    // The mask picks the top bit of each of the eight bytes, so byte order does not matter.
    if (w & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i)
    if (p[i] & 0x80) return false;
  return true;
}

bool is_utf8(std::string_view s, size_t* valid_up_to) {
  const size_t valid = base::valid_utf8_prefix(s);
  if (valid_up_to) *valid_up_to = valid;
  return valid == s.size();
}

std::string_view trim(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t len = static_cast<int32_t>(s.size());
  int32_t begin = 0;
  while (begin < len) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(p, next, len, c);
    // An ill-formed sequence gives a negative c and ends the trimming there.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = len;
  while (end > begin) {
    int32_t prev = end;
    UChar32 c;
    U8_PREV(p, begin, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return s.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

std::string remove_bytes(std::string_view s, std::string_view bytes) {
  bool drop[256] = {};
  for (char c : bytes) drop[static_cast<unsigned char>(c)] = true;
  // Removal can only shorten the text, so out is sized once and cut to k afterwards.
  std::string out(s.size(), '\0');
  size_t k = 0;
  for (char c : s)
    if (!drop[static_cast<unsigned char>(c)]) out[k++] = c;
  out.resize(k);
  return out;
}

std::string clean_amount(std::string_view s) {
  std::string out(s.size(), '\0');
  size_t k = 0;
  bool comma = false;
  for (char c : s) {
    if (c == '$' || c == ' ') continue;
    comma |= c == ',';
    out[k++] = c;
  }
  out.resize(k);
  // "$1 234" is finished here as "1234"; "$1,234.50" goes on as "1,234.50".
  if (!comma) return out;
  // Commas that fit no reading stay, so the row parser refuses the amount.
  if (auto resolved = resolve_commas(out)) return std::move(*resolved);
  return out;
}

}  // namespace vk::services::importer::text
