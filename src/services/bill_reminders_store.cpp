/*
 * Loads the recurring items, builds id-to-name maps for accounts and categories, and hands all
 * three to get_bill_reminders, which does the filtering, naming and ordering.
 */
#include "services/bill_reminders_store.h"

#include "database/repository/accounts_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/recurring_store.h"

namespace vk::services {

namespace repo = database::repository;

std::vector<BillReminder> load_bill_reminders(database::Connection& connection,
                                              int32_t days_ahead) {
  const auto items = repo::get_all_recurring(connection);
  NameById accounts, categories;
  // try_emplace keeps the first name if an id repeats.
  for (const auto& a : repo::get_all_accounts(connection)) accounts.try_emplace(a.id, a.name);
  for (const auto& c : repo::get_all_categories(connection)) categories.try_emplace(c.id, c.name);
  return get_bill_reminders(items, accounts, categories, days_ahead);
}

}  // namespace vk::services
