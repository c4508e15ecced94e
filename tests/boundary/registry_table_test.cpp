// The operation table: every operation with its area, needed access and
// maintenance exemption, in registration order.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "boundary/registry.h"

using namespace vk::boundary;

namespace {

// name area needed closed-exempt ("-" not exempt, "closed" exempt)
const char* const kExpected = R"(
create_account money write -
get_accounts money read -
get_account money read -
update_account money write -
delete_account money write -
create_transaction money write -
get_transactions money read -
get_transaction money read -
get_transaction_count money read -
update_transaction money write -
delete_transaction money write -
split_transaction money write -
create_transfer money write -
get_calendar_events money read -
create_budget planning write -
get_budgets planning read -
get_budget planning read -
update_budget planning write -
delete_budget planning write -
get_budget_status planning read -
create_goal planning write -
get_goals planning read -
get_goal planning read -
update_goal planning write -
update_goal_progress planning write -
delete_goal planning write -
create_recurring planning write -
get_recurring planning read -
get_recurring_by_id planning read -
update_recurring planning write -
get_upcoming_recurring planning read -
detect_recurring_patterns planning read -
create_recurring_from_detected planning write -
deactivate_recurring planning write -
get_cancelled_subscriptions planning read -
get_savings_summary planning read -
get_bill_reminders planning read -
get_categories structure read -
get_category structure read -
create_category structure write -
update_category structure write -
delete_category structure write -
get_category_rules structure read -
get_user_category_rules structure read -
create_category_rule structure write -
delete_user_category_rule structure write -
auto_categorize_transactions money write -
batch_categorize_transactions money write -
get_spending_by_category reports read -
get_monthly_trends reports read -
get_cash_flow_report reports read -
list_users admin read -
create_user admin write -
set_user_grants admin write -
set_user_active admin write -
change_user_password admin write -
delete_user admin write -
change_own_password money none -
list_devices admin read -
revoke_device admin write -
lease_acquire money none -
lease_renew money none -
lease_release money none -
lease_holders money none -
news_catch_up money none -
maintenance_close admin write closed
maintenance_reopen admin write closed
maintenance_status money none -
)";

// Writes a row in the form of kExpected, for example "create_account money write -", so that a
// mismatch prints as readable text.
std::string describe(const RegistryEntry& e) {
  return std::string(e.name) + " " + std::string(json_name(e.area)) + " " +
         std::string(json_name(e.needed)) + " " + (e.allowed_while_closed ? "closed" : "-");
}

// The raw string starts with a line break, which gives an empty first line; skipping empty lines
// keeps it out of the rows. The order of the text is kept, as the comparison depends on it.
std::vector<std::string> expected_rows() {
  std::vector<std::string> rows;
  std::istringstream in(kExpected);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) rows.push_back(line);
  return rows;
}

}  // namespace

TEST(OperationTable, HoldsEveryOperationWithItsAreaAccessAndExemptionInOrder) {
  std::vector<std::string> actual;
  for (const auto& e : operation_table()) actual.push_back(describe(e));
  // The number is checked apart from the rows, so an added or dropped operation shows at once. A
  // new operation needs a line in kExpected and a higher count here and for the registry below.
  EXPECT_EQ(actual.size(), 68u);
  // Compares whole vectors, so two rows that swap places fail even when both are right.
  EXPECT_EQ(actual, expected_rows());

  // The table was checked as a list above; this checks that looking up each name in the built
  // registry leads to the same row.
  Registry registry = build_registry();
  EXPECT_EQ(registry.size(), 68u);
  for (const auto& row : expected_rows()) {
    // Takes the text before the first space: "get_accounts money read -" gives "get_accounts".
    std::string name = row.substr(0, row.find(' '));
    const RegistryEntry* e = registry.find(name);
    // Stops the test here, because the next line reads through the pointer.
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(describe(*e), row);
  }
}

TEST(OperationTable, LeaseNewsAndMaintenanceRowsHaveTheirHandlers) {
  // A row with a null handler can be registered and found, so finding the name is not enough and
  // the handler itself is tested. The names are those of the whole table except list_devices and
  // revoke_device.
  Registry registry = build_registry();
  for (const char* name :
       {"lease_acquire", "lease_renew", "lease_release", "lease_holders", "news_catch_up",
        "maintenance_close", "maintenance_reopen", "maintenance_status",
        // Money.
        "create_account", "get_accounts", "get_account", "update_account", "delete_account",
        "create_transaction", "get_transactions", "get_transaction", "get_transaction_count",
        "update_transaction", "delete_transaction", "split_transaction", "create_transfer",
        "get_calendar_events", "auto_categorize_transactions", "batch_categorize_transactions",
        // Structure.
        "get_categories", "get_category", "create_category", "update_category", "delete_category",
        "get_category_rules", "get_user_category_rules", "create_category_rule",
        "delete_user_category_rule",
        // Admin: people.
        "list_users", "create_user", "set_user_grants", "set_user_active", "change_user_password",
        "delete_user", "change_own_password",
        // Planning and reports.
        "create_budget", "get_budgets", "get_budget", "update_budget", "delete_budget",
        "get_budget_status", "create_goal", "get_goals", "get_goal", "update_goal",
        "update_goal_progress", "delete_goal", "create_recurring", "get_recurring",
        "get_recurring_by_id", "update_recurring", "get_upcoming_recurring",
        "detect_recurring_patterns", "create_recurring_from_detected", "deactivate_recurring",
        "get_cancelled_subscriptions", "get_savings_summary", "get_bill_reminders",
        "get_spending_by_category", "get_monthly_trends", "get_cash_flow_report"})
    EXPECT_NE(registry.find(name)->handler, nullptr) << name;
}

TEST(OperationTable, LookupIsExactAndCaseSensitive) {
  Registry registry = build_registry();
  // Five of these are near misses or nothing at all: a capital, a space after, a space before, an
  // extra underscore and an empty name. The last is simply not an operation.
  for (const char* name :
       {"Get_accounts", "get_accounts ", " get_accounts", "get_account_s", "", "init_app"})
    EXPECT_FALSE(registry.contains(name)) << '"' << name << '"';
  // The exact spelling is found, so the misses above come from the spelling and not from an empty
  // registry.
  EXPECT_TRUE(registry.contains("get_accounts"));
}

TEST(OperationTable, ANameRegisteredTwiceStopsTheBuild) {
  // The two get_things rows differ in area, which shows that the name alone must be unique. They
  // are not neighbours either, so comparing each row with the next would not find them. The
  // handlers can be null because nothing is run.
  const RegistryEntry rows[] = {
      {"get_things", Area::Money, Access::Read, false, nullptr},
      {"put_things", Area::Money, Access::Write, false, nullptr},
      {"get_things", Area::Reports, Access::Read, false, nullptr},
  };
  // Caught by hand, not with EXPECT_THROW, because the message is checked too.
  try {
    Registry registry(rows);
    FAIL() << "a duplicate name was accepted";
  } catch (const std::logic_error& e) {
    // The message names the repeated command, which tells a maintainer which row to look for.
    EXPECT_STREQ(e.what(), "command \"get_things\" registered twice");
  }
}
