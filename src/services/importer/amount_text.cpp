#include "services/importer/amount_text.h"

namespace vk::services::importer {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the thousands-grouping space at s[i]: ASCII space, no-break
// space, narrow no-break space or thin space; 0 for anything else.
size_t space_at(std::string_view s, size_t i) {
  if (s[i] == ' ') return 1;
  if (s.compare(i, 2, "\xC2\xA0") == 0) return 2;
  if (s.compare(i, 3, "\xE2\x80\xAF") == 0 || s.compare(i, 3, "\xE2\x80\x89") == 0) return 3;
  return 0;
}

// The integer part before a decimal comma: s[0, end). Appends to `out` the
// text before the number as it stands, then the digits without their group
// separators ('.' or spaces). False when groups after the first do not
// hold exactly three digits, or another comma stands in it.
bool integer_before_decimal_comma(std::string_view s, std::string& out) {
  if (s.find(',') != std::string_view::npos) return false;
  // The number is the last run of digits, points and spaces that ends at
  // the comma; leading separators belong to the text before it.
  size_t begin = s.size();
  while (begin > 0) {
    char c = s[begin - 1];
    if (is_digit(c) || c == '.' || c == ' ') {
      --begin;
      continue;
    }
    if (begin >= 2 && s.compare(begin - 2, 2, "\xC2\xA0") == 0) {
      begin -= 2;
      continue;
    }
    if (begin >= 3 && (s.compare(begin - 3, 3, "\xE2\x80\xAF") == 0 ||
                       s.compare(begin - 3, 3, "\xE2\x80\x89") == 0)) {
      begin -= 3;
      continue;
    }
    break;
  }
  while (begin < s.size() && !is_digit(s[begin])) {
    size_t w = s[begin] == '.' ? 1 : space_at(s, begin);
    if (w == 0) break;
    begin += w;
  }
  out.append(s.substr(0, begin));
  size_t group = 0, groups = 0;
  for (size_t i = begin; i < s.size();) {
    if (is_digit(s[i])) {
      out.push_back(s[i++]);
      ++group;
      continue;
    }
    size_t w = s[i] == '.' ? 1 : space_at(s, i);
    if (w == 0) return false;
    if (group == 0 || (groups == 0 ? group > 3 : group != 3)) return false;
    ++groups;
    group = 0;
    i += w;
  }
  if (groups > 0 && group != 3) return false;
  return true;
}

// Commas as thousands separators in s[0, end): the part before the first
// comma ends in one to three digits, the last group holds three digits and
// groups between hold two or three (Indian grouping writes 1,23,456).
bool thousands_commas(std::string_view s) {
  size_t first = s.find(',');
  if (first == 0 || !is_digit(s[first - 1])) return false;
  size_t lead = 0;
  for (size_t i = first; i > 0 && is_digit(s[i - 1]); --i) ++lead;
  if (lead > 3) return false;
  size_t i = first;
  while (i < s.size()) {
    // s[i] is a comma
    size_t j = i + 1, n = 0;
    while (j < s.size() && is_digit(s[j])) ++j, ++n;
    bool last = j >= s.size() || s[j] != ',';
    if (last ? n != 3 : (n != 2 && n != 3)) return false;
    if (last) return true;
    i = j;
  }
  return true;
}

}  // namespace

std::optional<std::string> resolve_commas(std::string_view s) {
  const size_t comma = s.rfind(',');
  if (comma == std::string_view::npos) return std::string(s);
  const size_t point = s.rfind('.');

  if (point == std::string_view::npos || point < comma) {
    std::string_view tail = s.substr(comma + 1);
    size_t digits = 0;
    while (digits < tail.size() && is_digit(tail[digits])) ++digits;
    if ((digits == 1 || digits == 2) && digits == tail.size()) {
      std::string out;
      out.reserve(s.size());
      if (!integer_before_decimal_comma(s.substr(0, comma), out)) return std::nullopt;
      out.push_back('.');
      out.append(tail);
      return out;
    }
    if (point != std::string_view::npos) return std::nullopt;  // "1.234,5678"
  }
  // Commas group thousands of the integer part, before any point.
  const size_t int_end = point == std::string_view::npos ? s.size() : point;
  // The integer part ends where its digits end (a currency may follow).
  size_t end = comma + 1;
  while (end < int_end && is_digit(s[end])) ++end;
  if (end != int_end && point == std::string_view::npos) {
    // Text after the last group: the group must still be three digits.
    if (end - comma - 1 != 3) return std::nullopt;
  }
  if (!thousands_commas(s.substr(0, end))) return std::nullopt;
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != ',') out.push_back(c);
  return out;
}

}  // namespace vk::services::importer
