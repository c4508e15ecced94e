/*
 * Moves a date by a number of days, throwing an error whose text spells out the attempted step
 * when the result leaves the calendar.
 */
#include "services/analysis_error.h"

namespace vk::services {

AnalysisError::AnalysisError(Kind kind, const std::string& display)
    : base::Error(display), kind_(kind) {}

AnalysisError AnalysisError::date_out_of_range(const models::Date& from, int64_t days) {
  // The sign becomes a word, so -1 reads " minus 1 day" and 0 " plus 0 days"; negating after the
  // cast to unsigned keeps INT64_MIN from overflowing.
  std::string step =
      (days < 0 ? " minus " : " plus ") +
      std::to_string(days < 0 ? -static_cast<uint64_t>(days) : static_cast<uint64_t>(days)) +
      (days == 1 || days == -1 ? " day" : " days");
  return AnalysisError(Kind::DateOutOfRange,
                       "Date out of range: " + from.to_string() + step +
                           " is outside the supported calendar (0000-01-01 to 9999-12-31)");
}

models::Date add_days_or_throw(const models::Date& from, int64_t days) {
  if (auto d = from.add_days(days)) return *d;
  throw AnalysisError::date_out_of_range(from, days);
}

}  // namespace vk::services
