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

Refusal Refusal::range_too_long() {
  return Refusal(Kind::BadRequest, "That date range is too long.");
}

void require_short_range(const models::Date& start, const models::Date& end) {
  const std::optional<models::Date> limit = start.add_months(int64_t{12} * kLongestRangeYears);
  if (limit && end > *limit) throw Refusal::range_too_long();
}

}  // namespace vk::commands
