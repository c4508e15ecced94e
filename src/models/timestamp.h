// Timestamp: an instant in UTC with nanosecond resolution.
//
// Two writers: the JSON form ends in "Z", the stored form in "+00:00"; both
// carry 0, 3, 6 or 9 fraction digits (none when the nanoseconds are 0).
// Two readers: a relaxed one for JSON input (T/t/space separator, Z/z, UTC in
// any case, or a numeric offset; converted to UTC) and a strict RFC 3339 one
// for stored values.
#pragma once

#include <chrono>
#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "models/date.h"

namespace vk::models {

class Timestamp {
 public:
  using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;
  Timestamp() = default;
  explicit Timestamp(TimePoint tp) : tp_(tp) {}

  // One reading of the process clock (the system clock unless a test has
  // replaced it with set_clock).
  static Timestamp now();
  // Replace the clock for tests; an empty function restores the system clock.
  static void set_clock(std::function<Timestamp()> clock);

  static std::optional<Timestamp> parse_relaxed(std::string_view text,
                                                std::string* error = nullptr);
  static std::optional<Timestamp> parse_stored(std::string_view text, std::string* error = nullptr);

  std::string to_json_string() const;    // 2024-03-05T14:07:09.250Z
  std::string to_stored_string() const;  // 2024-03-05T14:07:09.250+00:00

  Date date() const;
  TimePoint time_point() const { return tp_; }
  auto operator<=>(const Timestamp&) const = default;

 private:
  TimePoint tp_{};
};

}  // namespace vk::models
