/*
 * Transactions read with an empty filter become candidates first, then gain category suggestions
 * in place; the second step only amends candidates the first has found.
 */
#include "services/recurring_detector_store.h"

#include "database/repository/categories_store.h"
#include "database/repository/transaction_listing.h"

namespace vk::services {

namespace repo = database::repository;

std::vector<DetectedRecurring> load_recurring_candidates(database::Connection& connection) {
  auto candidates = detect_recurring_transactions(repo::get_transactions(connection, {}));
  enhance_with_category_suggestions(candidates, repo::get_category_rules(connection));
  return candidates;
}

}  // namespace vk::services
