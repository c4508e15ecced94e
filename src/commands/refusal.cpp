#include "commands/refusal.h"

#include <cstdint>
#include <optional>

namespace vk::commands {

Refusal Refusal::same_account() {
  return Refusal(Kind::BadRequest, "Cannot transfer to the same account");
}

Refusal Refusal::category_not_found() { return Refusal(Kind::Missing, "Category not found"); }

Refusal Refusal::empty_keyword() {
  return Refusal(Kind::BadRequest, "Enter a keyword to categorize by.");
}

Refusal Refusal::category_cycle() {
  return Refusal(Kind::BrokenRule,
                 "A category can't be placed inside itself or one of its own subcategories.");
}

Refusal Refusal::transfer_description() {
  return Refusal(
      Kind::BadRequest,
      "A transfer's description must still begin with \"Transfer to\" or \"Transfer from\".");
}

Refusal Refusal::lone_transfer() {
  return Refusal(Kind::BadRequest,
                 "A transfer is made with both of its accounts: use Transfer Money.");
}

Refusal Refusal::split_transfer() {
  return Refusal(Kind::BadRequest,
                 "A transfer can't be split: its two halves move the money between the accounts.");
}

Refusal Refusal::already_split() {
  return Refusal(Kind::BrokenRule, "This transaction is already split.");
}

Refusal Refusal::split_of_part() {
  return Refusal(Kind::BadRequest, "A part of a split can't be split again.");
}

Refusal Refusal::too_few_parts() {
  return Refusal(Kind::BadRequest, "A split needs at least two parts.");
}

Refusal Refusal::part_not_positive() {
  return Refusal(Kind::BadRequest, "Each part's amount must be more than zero.");
}

Refusal Refusal::parts_unbalanced() {
  return Refusal(Kind::BadRequest, "The parts must add up to the transaction's amount.");
}

Refusal Refusal::split_by_parts() {
  return Refusal(Kind::BadRequest, "A transaction is split into its parts with Split transaction.");
}

Refusal Refusal::split_kept() {
  return Refusal(Kind::BrokenRule,
                 "A split transaction and its parts keep their amount, account and type: remove "
                 "the split to change them.");
}

Refusal Refusal::part_delete() {
  return Refusal(Kind::BrokenRule, "A part of a split goes with its split: use Remove split.");
}

Refusal Refusal::transfer_type() {
  return Refusal(Kind::BadRequest,
                 "A transfer stays a transfer: delete it and enter it again to change its type.");
}

Refusal Refusal::blank_description() {
  return Refusal(Kind::BadRequest, "Give the transaction a description.");
}

Refusal Refusal::blank_budget_name() {
  return Refusal(Kind::BadRequest, "Give the budget a name.");
}

Refusal Refusal::blank_goal_name() { return Refusal(Kind::BadRequest, "Give the goal a name."); }

Refusal Refusal::transfer_not_positive() {
  return Refusal(Kind::BadRequest, "The amount of a transfer must be more than zero.");
}

Refusal Refusal::negative_budget() {
  return Refusal(Kind::BadRequest, "A budget's amount can't be negative.");
}

Refusal Refusal::negative_goal() {
  return Refusal(Kind::BadRequest, "A goal's amounts can't be negative.");
}

Refusal Refusal::range_too_long() {
  return Refusal(Kind::BadRequest, "That date range is too long.");
}

void require_short_range(const models::Date& start, const models::Date& end) {
  const std::optional<models::Date> limit = start.add_months(int64_t{12} * kLongestRangeYears);
  if (limit && end > *limit) throw Refusal::range_too_long();
}

}  // namespace vk::commands
