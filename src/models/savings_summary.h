// SavingsSummary: the cancelled subscriptions with the sum of their yearly
// estimates and its monthly share. Written only.
#pragma once

#include <cstdint>
#include <vector>

#include "models/cancelled_subscription.h"
#include "models/decimal.h"
#include "models/record_codec.h"

namespace vk::models {

struct SavingsSummary {
  Decimal total_yearly_savings;
  Decimal total_monthly_savings;
  uint64_t cancelled_count = 0;
  std::vector<CancelledSubscription> cancelled_subscriptions;

  // Sums the estimates exactly (0 for no records) and divides the sum by 12
  // in exact decimal arithmetic; keeps the records in the given order.
  // Throws DecimalError when the sum leaves the range of money amounts.
  static SavingsSummary of(std::vector<CancelledSubscription> records);

  static const FieldTable<SavingsSummary>& fields();
};

}  // namespace vk::models
