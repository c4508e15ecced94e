// Bill reminders over the open store. The caller holds the connection lock
// (run inside Database::with_connection); store failures are the store's
// DatabaseError.
#pragma once

#include <cstdint>
#include <vector>

#include "database/sqlite.h"
#include "services/bill_reminders.h"

namespace vk::services {

// get_bill_reminders over the active recurring items, named from the active
// accounts and categories (a deactivated account gives an empty name, a
// deactivated category none).
std::vector<BillReminder> load_bill_reminders(database::Connection& connection, int32_t days_ahead);

}  // namespace vk::services
