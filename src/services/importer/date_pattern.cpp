/*
 * Matches text against a strftime-style pattern and returns the calendar day it names, or nothing
 * when the two do not fit. The reader walks the pattern once, cutting each matched piece off the
 * front of the remaining text and storing date parts in a set of optional fields; times of day are
 * range-checked and then dropped. Once the whole text is used up, the year is settled first, then
 * the day from month and day or from the day of the year, and a weekday serves as a cross-check.
 */
#include "services/importer/date_pattern.h"

#include <array>
#include <cstdint>

#include "services/importer/text.h"

namespace vk::services::importer {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};
// Sunday comes first so that an index equals the %w number and can be compared with the date's
// weekday() at the end.
constexpr std::array<std::string_view, 7> kWeekdays = {"sunday",   "monday", "tuesday", "wednesday",
                                                       "thursday", "friday", "saturday"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only s is lowered, so prefix must already be in lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != prefix[i]) return false;
  return true;
}

std::string_view skip_space(std::string_view s) {
  std::string_view t = text::trim(s);
  // trim() cuts both ends; only the leading run is wanted.
  return t.empty() ? std::string_view() : s.substr(static_cast<size_t>(t.data() - s.data()));
}

// An empty slot means the pattern has not supplied that part, which differs from a part read as 0.
struct Fields {
  std::optional<int> year, century, year2, month, day, ordinal, weekday;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  bool run(std::string_view pattern, Fields& f) {
    for (size_t i = 0; i < pattern.size(); ++i) {
      char c = pattern[i];
      if (c != '%') {
        // White space in the pattern matches any run of it in the text, even none.
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
          s_ = skip_space(s_);
        } else {
          if (s_.empty() || s_.front() != c) return false;
          s_.remove_prefix(1);
        }
        continue;
      }
      if (++i >= pattern.size()) return false;
      // A padding flag is skipped without effect, since number() takes padded and unpadded digits
      // alike.
      if (pattern[i] == '-' || pattern[i] == '_' || pattern[i] == '0') {
        if (++i >= pattern.size()) return false;
      }
      if (!directive(pattern[i], f)) return false;
    }
    // Leftover text is a mismatch, so "2024-03-05 10:00" fails under "%Y-%m-%d".
    return s_.empty();
  }

 private:
  // min..max digits, after any white space.
  std::optional<int> number(size_t min, size_t max) {
    s_ = skip_space(s_);
    // Stopping at max lets fields stand without separators: "%Y%m%d" splits "20240305" into 2024,
    // 3 and 5. With at most four digits asked for, v cannot overflow.
    size_t n = 0;
    int v = 0;
    while (n < max && n < s_.size() && s_[n] >= '0' && s_[n] <= '9') v = v * 10 + (s_[n++] - '0');
    if (n < min) return std::nullopt;
    s_.remove_prefix(n);
    return v;
  }

  bool set(std::optional<int>& slot, std::optional<int> v, int lo, int hi) {
    if (!v || *v < lo || *v > hi) return false;
    // A part given twice must agree with itself, whichever directives supplied it, such as %m and
    // %b.
    if (slot && *slot != *v) return false;
    slot = v;
    return true;
  }

  bool check(std::optional<int> v, int lo, int hi) { return v && *v >= lo && *v <= hi; }

  // Abbreviation (three letters), and with `long_ok` the full name as well.
  template <size_t N>
  std::optional<int> name(const std::array<std::string_view, N>& names, bool long_ok) {
    for (size_t k = 0; k < N; ++k) {
      // The first three letters differ between all names in a table, so the first hit is the only
      // one possible.
      if (!starts_with_nocase(s_, names[k].substr(0, 3))) continue;
      s_.remove_prefix(3);
      if (long_ok && starts_with_nocase(s_, names[k].substr(3)))
        s_.remove_prefix(names[k].size() - 3);
      return static_cast<int>(k);
    }
    return std::nullopt;
  }

  // Expands a composite directive into the same fields. Patterns must not end in a bare %, as the
  // letter after it is read without a bounds check; the literals in directive() keep to this.
  bool sub(std::string_view pattern, Fields& f) {
    for (size_t i = 0; i < pattern.size(); ++i) {
      char c = pattern[i];
      if (c == '%') {
        if (!directive(pattern[++i], f)) return false;
      } else if (c == ' ') {
        s_ = skip_space(s_);
      } else {
        if (s_.empty() || s_.front() != c) return false;
        s_.remove_prefix(1);
      }
    }
    return true;
  }

  bool directive(char d, Fields& f) {
    switch (d) {
      case 'Y':
        return set(f.year, number(3, 4), 0, 9999);
      case 'C':
        return set(f.century, number(1, 2), 0, 99);
      case 'y':
        return set(f.year2, number(2, 2), 0, 99);
      case 'm':
        return set(f.month, number(1, 2), 1, 12);
      case 'd':
      case 'e':
        return set(f.day, number(1, 2), 1, 31);
      case 'j':
        return set(f.ordinal, number(1, 3), 1, 366);
      case 'b':
      case 'h': {
        auto m = name(kMonths, false);
        return set(f.month, m ? std::optional<int>(*m + 1) : std::nullopt, 1, 12);
      }
      case 'B': {
        auto m = name(kMonths, true);
        return set(f.month, m ? std::optional<int>(*m + 1) : std::nullopt, 1, 12);
      }
      case 'a':
        return set(f.weekday, name(kWeekdays, false), 0, 6);
      case 'A':
        return set(f.weekday, name(kWeekdays, true), 0, 6);
      case 'w':
        return set(f.weekday, number(1, 1), 0, 6);
      case 'u': {
        auto v = number(1, 1);
        if (!check(v, 1, 7)) return false;
        // %u counts Monday as 1 to Sunday as 7; the remainder turns 7 into 0 and leaves the rest
        // unchanged.
        return set(f.weekday, *v % 7, 0, 6);
      }
      case 'H':
      case 'k':
        return check(number(1, 2), 0, 23);
      case 'I':
      case 'l':
        return check(number(1, 2), 1, 12);
      case 'M':
        return check(number(1, 2), 0, 59);
      case 'S':
        // 60 admits a leap second.
        return check(number(1, 2), 0, 60);
      case 'p':
      case 'P':
        if (starts_with_nocase(s_, "am") || starts_with_nocase(s_, "pm")) {
          s_.remove_prefix(2);
          return true;
        }
        return false;
      case 'D':
      case 'x':
        return sub("%m/%d/%y", f);
      case 'F':
        return sub("%Y-%m-%d", f);
      case 'T':
      case 'X':
        return sub("%H:%M:%S", f);
      case 'R':
        return sub("%H:%M", f);
      case 'r':
        return sub("%I:%M:%S %p", f);
      case '%':
        if (s_.empty() || s_.front() != '%') return false;
        s_.remove_prefix(1);
        return true;
      case 'n':
      case 't':
        s_ = skip_space(s_);
        return true;
      default:
        return false;
    }
  }

  std::string_view s_;
};

}  // namespace

std::optional<models::Date> read_date_with_pattern(std::string_view text,
                                                   std::string_view pattern) {
  Fields f;
  if (!Reader(text).run(pattern, f)) return std::nullopt;

  std::optional<int> year = f.year;
  if (f.year2) {
    // Without a century, 69 becomes 2069 and 70 becomes 1970; with century 19, 69 becomes 1969.
    int y = f.century ? *f.century * 100 + *f.year2 : (*f.year2 < 70 ? 2000 : 1900) + *f.year2;
    if (year && *year != y) return std::nullopt;
    year = y;
  } else if (f.century && !year) {
    // A century alone does not determine a year.
    return std::nullopt;
  } else if (f.century && *year / 100 != *f.century) {
    return std::nullopt;
  }
  // There is no year 0000: a statement that writes it holds a placeholder
  // (an unset date field), never a day a transaction was made.
  if (!year || *year == 0) return std::nullopt;

  std::optional<models::Date> date;
  if (f.month && f.day) {
    date = models::Date::from_ymd(*year, static_cast<unsigned>(*f.month),
                                  static_cast<unsigned>(*f.day));
    if (!date) return std::nullopt;
  }
  if (f.ordinal) {
    auto jan1 = models::Date::from_ymd(*year, 1, 1);
    if (!jan1) return std::nullopt;
    auto by_ordinal = jan1->add_days(*f.ordinal - 1);
    // Day 366 of a common year lands on 1 January of the next, which the year comparison rejects.
    if (!by_ordinal || by_ordinal->year() != *year) return std::nullopt;
    if (date && *date != *by_ordinal) return std::nullopt;
    date = by_ordinal;
  }
  if (!date) return std::nullopt;
  if (f.weekday && static_cast<int>(date->weekday()) != *f.weekday) return std::nullopt;
  return date;
}

}  // namespace vk::services::importer
