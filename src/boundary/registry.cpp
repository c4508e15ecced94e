#include "boundary/registry.h"

#include <stdexcept>
#include <string>

#include "boundary/handlers_leases.h"
#include "boundary/handlers_news.h"
#include "boundary/maintenance_ops.h"

namespace vk::boundary {
namespace {

// The handler slot of a row whose handler has not been written yet.
constexpr Handler kNotYet = nullptr;

// name, area, needed, allowed while closed, handler. Operations that need
// no access carry the area money, which no test consults.
constexpr RegistryEntry kOperations[] = {
    // Money: accounts, transactions, transfers, the calendar.
    {"create_account", Area::Money, Access::Write, false, kNotYet},
    {"get_accounts", Area::Money, Access::Read, false, kNotYet},
    {"get_account", Area::Money, Access::Read, false, kNotYet},
    {"update_account", Area::Money, Access::Write, false, kNotYet},
    {"delete_account", Area::Money, Access::Write, false, kNotYet},
    {"create_transaction", Area::Money, Access::Write, false, kNotYet},
    {"get_transactions", Area::Money, Access::Read, false, kNotYet},
    {"get_transaction", Area::Money, Access::Read, false, kNotYet},
    {"get_transaction_count", Area::Money, Access::Read, false, kNotYet},
    {"update_transaction", Area::Money, Access::Write, false, kNotYet},
    {"delete_transaction", Area::Money, Access::Write, false, kNotYet},
    {"create_transfer", Area::Money, Access::Write, false, kNotYet},
    {"get_calendar_events", Area::Money, Access::Read, false, kNotYet},
    // Planning: budgets and goals.
    {"create_budget", Area::Planning, Access::Write, false, kNotYet},
    {"get_budgets", Area::Planning, Access::Read, false, kNotYet},
    {"get_budget", Area::Planning, Access::Read, false, kNotYet},
    {"update_budget", Area::Planning, Access::Write, false, kNotYet},
    {"delete_budget", Area::Planning, Access::Write, false, kNotYet},
    {"get_budget_status", Area::Planning, Access::Read, false, kNotYet},
    {"create_goal", Area::Planning, Access::Write, false, kNotYet},
    {"get_goals", Area::Planning, Access::Read, false, kNotYet},
    {"get_goal", Area::Planning, Access::Read, false, kNotYet},
    {"update_goal", Area::Planning, Access::Write, false, kNotYet},
    {"update_goal_progress", Area::Planning, Access::Write, false, kNotYet},
    {"delete_goal", Area::Planning, Access::Write, false, kNotYet},
    // Planning: recurring items.
    {"create_recurring", Area::Planning, Access::Write, false, kNotYet},
    {"get_recurring", Area::Planning, Access::Read, false, kNotYet},
    {"get_recurring_by_id", Area::Planning, Access::Read, false, kNotYet},
    {"update_recurring", Area::Planning, Access::Write, false, kNotYet},
    {"get_upcoming_recurring", Area::Planning, Access::Read, false, kNotYet},
    {"detect_recurring_patterns", Area::Planning, Access::Read, false, kNotYet},
    {"create_recurring_from_detected", Area::Planning, Access::Write, false, kNotYet},
    {"deactivate_recurring", Area::Planning, Access::Write, false, kNotYet},
    {"get_cancelled_subscriptions", Area::Planning, Access::Read, false, kNotYet},
    {"get_savings_summary", Area::Planning, Access::Read, false, kNotYet},
    {"get_bill_reminders", Area::Planning, Access::Read, false, kNotYet},
    // Structure: categories and rules; the two bulk categorising operations belong to money.
    {"get_categories", Area::Structure, Access::Read, false, kNotYet},
    {"get_category", Area::Structure, Access::Read, false, kNotYet},
    {"create_category", Area::Structure, Access::Write, false, kNotYet},
    {"update_category", Area::Structure, Access::Write, false, kNotYet},
    {"delete_category", Area::Structure, Access::Write, false, kNotYet},
    {"get_category_rules", Area::Structure, Access::Read, false, kNotYet},
    {"get_user_category_rules", Area::Structure, Access::Read, false, kNotYet},
    {"create_category_rule", Area::Structure, Access::Write, false, kNotYet},
    {"delete_user_category_rule", Area::Structure, Access::Write, false, kNotYet},
    {"auto_categorize_transactions", Area::Money, Access::Write, false, kNotYet},
    {"batch_categorize_transactions", Area::Money, Access::Write, false, kNotYet},
    // Reports.
    {"get_spending_by_category", Area::Reports, Access::Read, false, kNotYet},
    {"get_monthly_trends", Area::Reports, Access::Read, false, kNotYet},
    {"get_cash_flow_report", Area::Reports, Access::Read, false, kNotYet},
    // Admin: people and paired computers. Changing one's own password needs no access.
    {"list_users", Area::Admin, Access::Read, false, kNotYet},
    {"create_user", Area::Admin, Access::Write, false, kNotYet},
    {"set_user_grants", Area::Admin, Access::Write, false, kNotYet},
    {"set_user_active", Area::Admin, Access::Write, false, kNotYet},
    {"change_user_password", Area::Admin, Access::Write, false, kNotYet},
    {"delete_user", Area::Admin, Access::Write, false, kNotYet},
    {"change_own_password", Area::Money, Access::None, false, kNotYet},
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
