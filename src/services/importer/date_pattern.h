// Reading a calendar date with a strftime-style pattern, the way statement
// dates are read.
//
// The whole text must match. Directives: %Y year of three or four digits
// (so a two-digit year never reads as a year below 100), %C century and %y
// two-digit year (00-69 -> 20xx, 70-99 -> 19xx without %C), %m month and %d
// or %e day of one or two digits, %b/%h month abbreviation and %B full or
// abbreviated month name, %a and %A weekday names, %w and %u weekday numbers,
// %j day of the year, %H %k %I %l %M %S %p %P time fields (checked, then
// ignored), %D = %m/%d/%y, %x = %m/%d/%y, %F = %Y-%m-%d, %T = %X = %H:%M:%S,
// %R = %H:%M, %r = %I:%M:%S %p, %% %n %t; the flags '-', '_' and '0' are
// accepted and change nothing. Names match without case. White space in the
// pattern matches any run of white space, and white space before a number is
// passed over; every other character must be present as written. A weekday
// or day of the year, when given, must agree with the date. Any other
// directive makes the pattern match nothing.
#pragma once

#include <optional>
#include <string_view>

#include "models/date.h"

namespace vk::services::importer {

// nullopt when the text does not match or names no real day in 0001-9999.
std::optional<models::Date> read_date_with_pattern(std::string_view text, std::string_view pattern);

}  // namespace vk::services::importer
