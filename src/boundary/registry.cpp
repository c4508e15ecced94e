#include "boundary/registry.h"

#include <stdexcept>
#include <string>

#include "boundary/handlers_admin.h"
#include "boundary/handlers_leases.h"
#include "boundary/handlers_money.h"
#include "boundary/handlers_news.h"
#include "boundary/handlers_structure.h"
#include "boundary/handlers_planning.h"
#include "boundary/handlers_recurring.h"
#include "boundary/handlers_reports.h"
#include "boundary/maintenance_ops.h"

namespace vk::boundary {
namespace {

// The handler slot of a row whose handler has not been written yet.
constexpr Handler kNotYet = nullptr;

// name, area, needed, allowed while closed, handler. Operations that need
// no access carry the area money, which no test consults.
constexpr RegistryEntry kOperations[] = {
    // Money: accounts, transactions, transfers, the calendar.
    {"create_account", Area::Money, Access::Write, false, &money::h_create_account},
    {"get_accounts", Area::Money, Access::Read, false, &money::h_get_accounts},
    {"get_account", Area::Money, Access::Read, false, &money::h_get_account},
    {"update_account", Area::Money, Access::Write, false, &money::h_update_account},
    {"delete_account", Area::Money, Access::Write, false, &money::h_delete_account},
    {"create_transaction", Area::Money, Access::Write, false, &money::h_create_transaction},
    {"get_transactions", Area::Money, Access::Read, false, &money::h_get_transactions},
    {"get_transaction", Area::Money, Access::Read, false, &money::h_get_transaction},
    {"get_transaction_count", Area::Money, Access::Read, false, &money::h_get_transaction_count},
    {"update_transaction", Area::Money, Access::Write, false, &money::h_update_transaction},
    {"delete_transaction", Area::Money, Access::Write, false, &money::h_delete_transaction},
    {"create_transfer", Area::Money, Access::Write, false, &money::h_create_transfer},
    {"get_calendar_events", Area::Money, Access::Read, false, &money::h_get_calendar_events},
    // Planning: budgets and goals.
    {"create_budget", Area::Planning, Access::Write, false, &planning::h_create_budget},
    {"get_budgets", Area::Planning, Access::Read, false, &planning::h_get_budgets},
    {"get_budget", Area::Planning, Access::Read, false, &planning::h_get_budget},
    {"update_budget", Area::Planning, Access::Write, false, &planning::h_update_budget},
    {"delete_budget", Area::Planning, Access::Write, false, &planning::h_delete_budget},
    {"get_budget_status", Area::Planning, Access::Read, false, &planning::h_budget_status},
    {"create_goal", Area::Planning, Access::Write, false, &planning::h_create_goal},
    {"get_goals", Area::Planning, Access::Read, false, &planning::h_get_goals},
    {"get_goal", Area::Planning, Access::Read, false, &planning::h_get_goal},
    {"update_goal", Area::Planning, Access::Write, false, &planning::h_update_goal},
    {"update_goal_progress", Area::Planning, Access::Write, false,
     &planning::h_update_goal_progress},
    {"delete_goal", Area::Planning, Access::Write, false, &planning::h_delete_goal},
    // Planning: recurring items.
    {"create_recurring", Area::Planning, Access::Write, false, &recurring::h_create_recurring},
    {"get_recurring", Area::Planning, Access::Read, false, &recurring::h_get_recurring},
    {"get_recurring_by_id", Area::Planning, Access::Read, false,
     &recurring::h_get_recurring_by_id},
    {"update_recurring", Area::Planning, Access::Write, false, &recurring::h_update_recurring},
    {"get_upcoming_recurring", Area::Planning, Access::Read, false,
     &recurring::h_upcoming_recurring},
    {"detect_recurring_patterns", Area::Planning, Access::Read, false,
     &recurring::h_detect_patterns},
    {"create_recurring_from_detected", Area::Planning, Access::Write, false,
     &recurring::h_create_from_detected},
    {"deactivate_recurring", Area::Planning, Access::Write, false,
     &recurring::h_deactivate_recurring},
    {"get_cancelled_subscriptions", Area::Planning, Access::Read, false,
     &recurring::h_cancelled_subscriptions},
    {"get_savings_summary", Area::Planning, Access::Read, false, &recurring::h_savings_summary},
    {"get_bill_reminders", Area::Planning, Access::Read, false, &recurring::h_bill_reminders},
    // Structure: categories and rules; the two bulk categorising operations belong to money.
    {"get_categories", Area::Structure, Access::Read, false, &structure::h_get_categories},
    {"get_category", Area::Structure, Access::Read, false, &structure::h_get_category},
    {"create_category", Area::Structure, Access::Write, false, &structure::h_create_category},
    {"update_category", Area::Structure, Access::Write, false, &structure::h_update_category},
    {"delete_category", Area::Structure, Access::Write, false, &structure::h_delete_category},
    {"get_category_rules", Area::Structure, Access::Read, false, &structure::h_get_category_rules},
    {"get_user_category_rules", Area::Structure, Access::Read, false,
     &structure::h_get_user_category_rules},
    {"create_category_rule", Area::Structure, Access::Write, false,
     &structure::h_create_category_rule},
    {"delete_user_category_rule", Area::Structure, Access::Write, false,
     &structure::h_delete_user_category_rule},
    {"auto_categorize_transactions", Area::Money, Access::Write, false,
     &structure::h_auto_categorize},
    {"batch_categorize_transactions", Area::Money, Access::Write, false,
     &structure::h_batch_categorize},
    // Reports.
    {"get_spending_by_category", Area::Reports, Access::Read, false,
     &reports::h_spending_by_category},
    {"get_monthly_trends", Area::Reports, Access::Read, false, &reports::h_monthly_trends},
    {"get_cash_flow_report", Area::Reports, Access::Read, false, &reports::h_cash_flow},
    // Admin: people and paired computers. Changing one's own password needs no access.
    {"list_users", Area::Admin, Access::Read, false, admin::h_list_users},
    {"create_user", Area::Admin, Access::Write, false, admin::h_create_user},
    {"set_user_grants", Area::Admin, Access::Write, false, admin::h_set_grants},
    {"set_user_active", Area::Admin, Access::Write, false, admin::h_set_active},
    {"change_user_password", Area::Admin, Access::Write, false, admin::h_change_password},
    {"delete_user", Area::Admin, Access::Write, false, admin::h_delete_user},
    {"change_own_password", Area::Money, Access::None, false, admin::h_change_own_password},
    {"list_devices", Area::Admin, Access::Read, false, kNotYet},
    {"revoke_device", Area::Admin, Access::Write, false, kNotYet},
    // Edit leases: no access here; each handler tests the kind's area itself.
    {"lease_acquire", Area::Money, Access::None, false, leases::h_acquire},
    {"lease_renew", Area::Money, Access::None, false, leases::h_renew},
    {"lease_release", Area::Money, Access::None, false, leases::h_release},
    {"lease_holders", Area::Money, Access::None, false, leases::h_holders},
    // News.
    {"news_catch_up", Area::Money, Access::None, false, news::h_catch_up},
    // Maintenance: closing and reopening may run while closed.
    {"maintenance_close", Area::Admin, Access::Write, true, maintenance::h_close},
    {"maintenance_reopen", Area::Admin, Access::Write, true, maintenance::h_reopen},
    {"maintenance_status", Area::Money, Access::None, false, maintenance::h_status},
};

}  // namespace

std::span<const RegistryEntry> operation_table() { return kOperations; }

Registry::Registry(std::span<const RegistryEntry> rows) : rows_(rows.begin(), rows.end()) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!by_name_.emplace(rows_[i].name, i).second)
      throw std::logic_error("command \"" + std::string(rows_[i].name) + "\" registered twice");
  }
}

const RegistryEntry* Registry::find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &rows_[it->second];
}

Registry build_registry() { return Registry(operation_table()); }

}  // namespace vk::boundary
