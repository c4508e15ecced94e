// Recurring-payment detection over the open store. The caller holds the
// connection lock (run inside Database::with_connection); store failures are
// the store's DatabaseError and give no candidates.
#pragma once

#include <vector>

#include "database/sqlite.h"
#include "services/recurring_detector.h"

namespace vk::services {

// Candidates from every stored transaction, with category suggestions from
// every stored rule (highest priority first).
std::vector<DetectedRecurring> load_recurring_candidates(database::Connection& connection);

}  // namespace vk::services
