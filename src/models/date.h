// Date: a day of the proleptic Gregorian calendar, years 0000..9999, so that
// the "YYYY-MM-DD" text order is the date order.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk::models {

class Date {
 public:
  Date() = default;  // 1970-01-01
  explicit Date(std::chrono::sys_days d) : days_(d) {}
  // nullopt when the day does not exist or the year is outside 0..9999.
  static std::optional<Date> from_ymd(int year, unsigned month, unsigned day);
  // Reads "YYYY-MM-DD". On failure returns nullopt and, when `error` is given,
  // stores the reader's message: "input contains invalid characters",
  // "premature end of input", "trailing input", "input is out of range".
  static std::optional<Date> parse(std::string_view text, std::string* error = nullptr);
  static Date today_utc();  // uses the clock of timestamp.h

  std::string to_string() const;  // "2024-03-05"
  int year() const;
  unsigned month() const;
  unsigned day() const;
  // 0 = Sunday ... 6 = Saturday
  unsigned weekday() const;
  std::chrono::sys_days sys_days() const { return days_; }
  int64_t days_since_epoch() const { return days_.time_since_epoch().count(); }

  // nullopt when the result leaves the supported years.
  std::optional<Date> add_days(int64_t n) const;
  // Month arithmetic clamps the day to the end of the target month.
  std::optional<Date> add_months(int64_t n) const;
  int64_t days_until(const Date& later) const { return (later.days_ - days_).count(); }
  static unsigned days_in_month(int year, unsigned month);

  auto operator<=>(const Date&) const = default;

 private:
  std::chrono::sys_days days_{};
};

}  // namespace vk::models
