/*
 * Totals the yearly estimates of cancelled subscriptions and derives the monthly figure from that
 * total.
 */
#include "models/savings_summary.h"

#include <utility>

namespace vk::models {

SavingsSummary SavingsSummary::of(std::vector<CancelledSubscription> records) {
  SavingsSummary s;
  for (const auto& r : records) s.total_yearly_savings += r.estimated_yearly_savings;
  // Divides the finished sum, not each record: estimates of 120 and 60 give 180 a year and 15 a
  // month.
  s.total_monthly_savings = s.total_yearly_savings / Decimal::from_int(12);
  // Must come before the move below, which empties records.
  s.cancelled_count = records.size();
  s.cancelled_subscriptions = std::move(records);
  return s;
}

const FieldTable<SavingsSummary>& SavingsSummary::fields() {
  using R = SavingsSummary;
  // clang-format off
  static const FieldTable<R> s("SavingsSummary", {
      field("total_yearly_savings", &R::total_yearly_savings),
      field("total_monthly_savings", &R::total_monthly_savings),
      field("cancelled_count", &R::cancelled_count),
      field("cancelled_subscriptions", &R::cancelled_subscriptions),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
