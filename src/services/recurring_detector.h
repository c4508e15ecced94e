// Recurring-payment detector: finds payments and receipts that repeat at a
// regular interval in a transaction history and proposes each as a
// DetectedRecurring candidate. Pure computation: no store, no state.
//
// Grouping: each description is reduced to a key (full Unicode lower case,
// trimmed of Unicode white space, trailing numeric characters and "#"
// removed, inner white space runs made one space), so "SHOP #123" and
// "shop  456" fall together. Split parents are left out (their parts carry
// the money), and so are descriptions made only of numbers, "#" and white
// space, such as cheque numbers: they name nothing that repeats.
//
// A group of two or more is classed by its mean interval as weekly (7 days),
// biweekly (14), monthly (30), quarterly (91) or yearly (365), the nearest
// nominal length winning and a tie going to the shorter; it is kept when the
// root-mean-square distance of its intervals from that nominal length is
// within 3, 5, 7, 15 or 30 days and its confidence is at least 0.5.
// Confidence = 0.3 * (1 - min(deviation / nominal, 1)) + 0.4 * min(n / 12, 1)
// + 0.2 when every amount is within 10 % of the mean, + 0.1, added in that
// order. Candidates come highest confidence first; equal ones in the order
// their groups were first met. A group whose amounts cannot be summed within
// the range of money amounts is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/category_rule.h"
#include "models/date.h"
#include "models/decimal.h"
#include "models/enums.h"
#include "models/record_codec.h"
#include "models/transaction.h"

namespace vk::services {

struct DetectedRecurring {
  std::string description;           // the group's key
  std::optional<std::string> payee;  // of the oldest member that has one
  models::RecurrenceFrequency frequency = models::RecurrenceFrequency::Monthly;
  models::Decimal average_amount;  // exact mean, unrounded
  bool amount_is_consistent = false;
  models::TransactionType transaction_type = models::TransactionType::Expense;  // oldest member's
  uint64_t occurrence_count = 0;
  std::vector<models::Date> occurrence_dates;    // oldest first
  std::optional<uint32_t> typical_day_of_month;  // monthly only: floor of the mean day
  double confidence = 0;
  std::string account_id;                  // newest member's
  std::optional<std::string> category_id;  // the one category all categorised members share
  std::optional<std::string> suggested_category_id;

  // Read from the interface as well as written: optional members may be
  // absent or null, every other member is required.
  static const models::FieldTable<DetectedRecurring>& fields();
};

// The grouping key of one description.
std::string recurring_group_key(std::string_view description);

// Candidates found in `transactions` (any order; members of one date keep
// the order given). Never fails.
std::vector<DetectedRecurring> detect_recurring_transactions(
    const std::vector<models::Transaction>& transactions);

// For each candidate without a category_id: the category the description
// rules give for its payee (when it has one), else for its description,
// stored as suggested_category_id; nothing found leaves it as it was.
// Candidates with a category_id are untouched. Never fails.
void enhance_with_category_suggestions(std::vector<DetectedRecurring>& candidates,
                                       const std::vector<models::CategoryRule>& rules);

}  // namespace vk::services
