// AnalysisError: the one error type of the finance analysis (reports, budget
// status, bill reminders). what() is the display text the commands pass on.
//
//   DateOutOfRange  "Date out of range: " + which day could not be formed
//
// Sums that leave the range of money amounts are not caught here: they throw
// models::DecimalError ("Decimal overflow") out of the arithmetic itself, so
// no report ever carries a wrapped or truncated figure.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "models/date.h"

namespace vk::services {

class AnalysisError : public base::Error {
 public:
  enum class Kind { DateOutOfRange };

  // `from` moved by `days` leaves the calendar (years 0000 to 9999).
  static AnalysisError date_out_of_range(const models::Date& from, int64_t days);

  Kind kind() const { return kind_; }

 private:
  AnalysisError(Kind kind, const std::string& display);
  Kind kind_;
};

// from.add_days(days), or AnalysisError::date_out_of_range.
models::Date add_days_or_throw(const models::Date& from, int64_t days);

}  // namespace vk::services
