/*
 * Builds budgets, applies updates to them and declares the field tables of budgets and their
 * requests. Creation runs through create(), which sets the identity, times and required values,
 * and from_request() then adds the optional ones. An update is a plain overlay: a field that is
 * present replaces the budget's, and an absent one leaves it alone.
 */
#include "models/budget.h"

#include <utility>

#include "models/record_id.h"
#include "models/text_limits.h"

namespace vk::models {

Budget Budget::create(std::string name, std::string category_id, Decimal amount,
                      BudgetPeriod period, Date start_date) {
  Budget b;
  b.id = new_record_id();
  b.name = std::move(name);
  b.category_id = std::move(category_id);
  b.amount = amount;
  b.period = period;
  b.start_date = start_date;
  b.created_at = Timestamp::now();
  b.updated_at = b.created_at;
  return b;
}

Budget Budget::from_request(CreateBudgetRequest request) {
  // Each move empties a different member from those read beside it, so the order in which the
  // arguments are evaluated does not matter.
  Budget b = create(std::move(request.name), std::move(request.category_id), request.amount,
                    request.period, request.start_date);
  b.end_date = request.end_date;
  // The request can tell an absent rollover from false, but the budget keeps only a yes or no.
  b.rollover = request.rollover.value_or(false);
  return b;
}

// There is no arithmetic here that could overflow halfway, so the budget is changed in place
// rather than through a copy as an account is.
void UpdateBudgetRequest::apply_to(Budget& b) const {
  if (name) b.name = *name;
  if (amount) b.amount = *amount;
  if (period) b.period = *period;
  if (start_date) b.start_date = *start_date;
  if (end_date) b.end_date = *end_date;
  if (rollover) b.rollover = *rollover;
  if (is_active) b.is_active = *is_active;
}

const FieldTable<Budget>& Budget::fields() {
  using R = Budget;
  // clang-format off
  static const FieldTable<R> s("Budget", {
      field("id", &R::id).unlimited(),
      field("name", &R::name).limit("budget name", limits::kName),
      field("category_id", &R::category_id).unlimited(),
      field("amount", &R::amount),
      field("period", &R::period),
      field("start_date", &R::start_date),
      field("end_date", &R::end_date),
      field("rollover", &R::rollover),
      field("is_active", &R::is_active),
      field("created_at", &R::created_at),
      field("updated_at", &R::updated_at),
      field("row_version", &R::row_version).def(1),
  });
  // clang-format on
  return s;
}

const FieldTable<CreateBudgetRequest>& CreateBudgetRequest::fields() {
  using R = CreateBudgetRequest;
  // clang-format off
  static const FieldTable<R> s("CreateBudgetRequest", {
      field("name", &R::name),
      field("category_id", &R::category_id),
      field("amount", &R::amount),
      field("period", &R::period),
      field("start_date", &R::start_date),
      field("end_date", &R::end_date),
      field("rollover", &R::rollover),
  });
  // clang-format on
  return s;
}

// The table has no category_id entry, matching the request, so an update cannot carry a new
// category.
const FieldTable<UpdateBudgetRequest>& UpdateBudgetRequest::fields() {
  using R = UpdateBudgetRequest;
  // clang-format off
  static const FieldTable<R> s("UpdateBudgetRequest", {
      field("id", &R::id),
      field("name", &R::name),
      field("amount", &R::amount),
      field("period", &R::period),
      field("start_date", &R::start_date),
      field("end_date", &R::end_date),
      field("rollover", &R::rollover),
      field("is_active", &R::is_active),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
