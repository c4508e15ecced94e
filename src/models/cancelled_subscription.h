// CancelledSubscription: the record kept when a recurring item is cancelled,
// with its estimate of the money saved in a year. Written only; never
// changed once stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/date.h"
#include "models/decimal.h"
#include "models/enums.h"
#include "models/record_codec.h"
#include "models/recurring_transaction.h"
#include "models/timestamp.h"

namespace vk::models {

struct CancelledSubscription {
  std::string id;
  std::string recurring_id;
  std::string description;
  Decimal amount;  // the item's amount, sign included
  RecurrenceFrequency frequency = RecurrenceFrequency::Monthly;
  Date cancelled_at;  // the UTC date of created_at
  std::optional<std::string> reason;
  Decimal estimated_yearly_savings;
  Timestamp created_at;

  // A record of cancelling `item`: the magnitude of its amount times the
  // occurrences in a year of its frequency (the amount's scale kept), one
  // clock reading for created_at and cancelled_at, a fresh random id. Any
  // item is accepted, active or not. Throws DecimalError when the estimate
  // leaves the range of money amounts; no record is made then.
  static CancelledSubscription from_recurring(const RecurringTransaction& item,
                                              std::optional<std::string> reason);

  static const FieldTable<CancelledSubscription>& fields();
};

// Occurrences in a year: 365 days, 52 weeks, 26 fortnights, 12, 4, 1.
int64_t yearly_factor(RecurrenceFrequency frequency);

}  // namespace vk::models
