/*
 * Converts between calendar text, year-month-day parts and a single day count, and does day and
 * month arithmetic on that count. parse() reads the parts with two small cursor helpers and hands
 * them to from_ymd(), which decides whether the day exists; add_months() ends there too. The parts
 * are worked out from the count whenever they are needed, so no second copy has to be kept in
 * step.
 */
#include "models/date.h"

#include <cstdio>

#include "models/timestamp.h"

namespace vk::models {
namespace {

using namespace std::chrono;

constexpr int kMinYear = 0, kMaxYear = 9999;

// A plain range test: it ignores the locale and, unlike std::isdigit, is defined for negative char
// values.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void set_error(std::string* error, const char* msg) {
  if (error) *error = msg;
}

// Reads 1..max_digits digits at pos.
bool read_number(std::string_view s, size_t& pos, size_t max_digits, long& out,
                 std::string* error) {
  // End of text and a wrong character are told apart because parse() reports them with different
  // messages. On failure neither `pos` nor `out` has changed.
  if (pos >= s.size()) {
    set_error(error, "premature end of input");
    return false;
  }
  if (!is_digit(s[pos])) {
    set_error(error, "input contains invalid characters");
    return false;
  }
  long v = 0;
  size_t n = 0;
  // Stops at max_digits even if more digits follow; the next expect() or the trailing-input test
  // then meets the surplus. The largest limit used is 9, so the value stays below 10^9 and fits a
  // 32-bit long.
  while (pos < s.size() && is_digit(s[pos]) && n < max_digits) {
    v = v * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  out = v;
  return true;
}

bool expect(std::string_view s, size_t& pos, char c, std::string* error) {
  if (pos >= s.size()) {
    set_error(error, "premature end of input");
    return false;
  }
  if (s[pos] != c) {
    set_error(error, "input contains invalid characters");
    return false;
  }
  ++pos;
  return true;
}

}  // namespace

// Takes the last day from the calendar, leap years included: February has 29 days in 2024 and 28
// in 1900. `month` must be 1..12.
unsigned Date::days_in_month(int year, unsigned month) {
  return static_cast<unsigned>((std::chrono::year(year) / std::chrono::month(month) / last).day());
}

std::optional<Date> Date::from_ymd(int y, unsigned m, unsigned d) {
  if (y < kMinYear || y > kMaxYear) return std::nullopt;
  // A year_month_day can hold a day that does not exist, such as 30 February; ok() has to be asked
  // before the conversion to a day count, which would otherwise roll over into the next month.
  year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
  if (!ymd.ok()) return std::nullopt;
  return Date(std::chrono::sys_days(ymd));
}

std::optional<Date> Date::parse(std::string_view s, std::string* error) {
  size_t pos = 0;
  long y, m, d;
  // The year takes its digits up to the first separator; more than four of
  // them can only name a year beyond the supported range.
  if (!read_number(s, pos, 9, y, error)) return std::nullopt;
  // Noted now, while `pos` still equals the number of year digits, but reported last, so that a
  // format error later in the text takes precedence.
  bool year_too_long = pos > 4;
  if (!expect(s, pos, '-', error)) return std::nullopt;
  if (!read_number(s, pos, 2, m, error)) return std::nullopt;
  if (m < 1 || m > 12) return set_error(error, "input is out of range"), std::nullopt;
  if (!expect(s, pos, '-', error)) return std::nullopt;
  if (!read_number(s, pos, 2, d, error)) return std::nullopt;
  // Only a coarse bound. The real month length is checked by from_ymd(): "2023-02-29" passes here
  // and is refused there with the same message.
  if (d < 1 || d > 31) return set_error(error, "input is out of range"), std::nullopt;
  if (pos != s.size()) return set_error(error, "trailing input"), std::nullopt;
  if (year_too_long) return set_error(error, "input is out of range"), std::nullopt;
  auto date = from_ymd(static_cast<int>(y), static_cast<unsigned>(m), static_cast<unsigned>(d));
  if (!date) set_error(error, "input is out of range");
  return date;
}

Date Date::today_utc() { return Timestamp::now().date(); }

std::string Date::to_string() const {
  year_month_day ymd{days_};
  const int year = static_cast<int>(ymd.year());
  const unsigned month = static_cast<unsigned>(ymd.month()), day = static_cast<unsigned>(ymd.day());
  // The constructor from sys_days does not check its range, so a Date can hold a year that the
  // four-digit layout below cannot show.
  if (year < 0 || year > 9999) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", year, month, day);
    return buf;
  }
  // Listings write two dates a row: digits by hand, not through snprintf.
  const auto y = static_cast<unsigned>(year);
  // For 2024 the four year digits are 2024 / 1000 = 2, 20 % 10 = 0, 202 % 10 = 2 and 2024 % 10 =
  // 4. The array has no terminating zero, so the string is built with an explicit length.
  const char text[10] = {static_cast<char>('0' + y / 1000),
                         static_cast<char>('0' + y / 100 % 10),
                         static_cast<char>('0' + y / 10 % 10),
                         static_cast<char>('0' + y % 10),
                         '-',
                         static_cast<char>('0' + month / 10),
                         static_cast<char>('0' + month % 10),
                         '-',
                         static_cast<char>('0' + day / 10),
                         static_cast<char>('0' + day % 10)};
  return std::string(text, sizeof text);
}

int Date::year() const { return static_cast<int>(year_month_day{days_}.year()); }
unsigned Date::month() const { return static_cast<unsigned>(year_month_day{days_}.month()); }
unsigned Date::day() const { return static_cast<unsigned>(year_month_day{days_}.day()); }
unsigned Date::weekday() const { return std::chrono::weekday{days_}.c_encoding(); }

std::optional<Date> Date::add_days(int64_t n) const {
  // Beyond this the result is certainly out of range (and the sum could overflow).
  if (n > 4000000 || n < -4000000) return std::nullopt;
  // Years 0 to 9999 span 3652425 days, so the limit above refuses no reachable result. From a
  // supported date the year stays below 21000, which std::chrono::year can hold, so the year test
  // that follows can be relied on.
  Date r(days_ + std::chrono::days(n));
  int y = r.year();
  if (y < kMinYear || y > kMaxYear) return std::nullopt;
  return r;
}

std::optional<Date> Date::add_months(int64_t n) const {
  if (n > 240000 || n < -240000) return std::nullopt;
  year_month_day ymd{days_};
  // Months counted from January of year 0, with the month zero-based. 2024-01-31 plus 1 gives 2024
  // * 12 + 0 + 1 = 24289, so y = 2024, m = 2 and the day is clamped from 31 to 29.
  int64_t total =
      int64_t(static_cast<int>(ymd.year())) * 12 + (static_cast<unsigned>(ymd.month()) - 1) + n;
  // Rounds down for negative totals as well. A total of -1 gives y = -1 and m = 12, which the year
  // test refuses; truncating division would give year 0 with month 0.
  int64_t y = total >= 0 ? total / 12 : -((-total + 11) / 12);
  unsigned m = static_cast<unsigned>(total - y * 12) + 1;
  if (y < kMinYear || y > kMaxYear) return std::nullopt;
  unsigned d = std::min(static_cast<unsigned>(ymd.day()), days_in_month(static_cast<int>(y), m));
  return from_ymd(static_cast<int>(y), m, d);
}

}  // namespace vk::models
