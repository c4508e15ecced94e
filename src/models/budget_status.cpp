/*
 * Maps a computed budget status to its keys. The whole budget is nested under one key instead of
 * having its fields spread among the figures, and the figures are taken as computed, with no check
 * that they agree.
 */
#include "models/budget_status.h"

namespace vk::models {

const FieldTable<BudgetStatus>& BudgetStatus::fields() {
  using R = BudgetStatus;
  // clang-format off
  static const FieldTable<R> s("BudgetStatus", {
      field("budget", &R::budget),
      field("category_name", &R::category_name),
      field("category_color", &R::category_color),
      field("spent", &R::spent),
      field("remaining", &R::remaining),
      field("percentage_used", &R::percentage_used),
      field("period_start", &R::period_start),
      field("period_end", &R::period_end),
      field("is_over_budget", &R::is_over_budget),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
