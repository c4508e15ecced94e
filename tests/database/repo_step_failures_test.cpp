// A failure while stepping through rows must fail the read: a list or a
// balance that silently stops early would look complete to backups, reports
// and the user.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "database/repository/accounts_store.h"
#include "database/repository/budgets_store.h"
#include "database/repository/cancelled_subscriptions_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/goals_store.h"
#include "database/repository/recurring_store.h"
#include "database/repository/transaction_listing.h"
#include "repo_support.h"

namespace vk::database {
namespace {

using namespace repository;
using namespace testing;

// The columns the readers select (or filter on), table by table.
const std::map<std::string, std::vector<std::string>>& tables() {
  // Both the bare tables and the failing view are built from these names. A reader that starts to
  // select another column needs it added here, otherwise its statement fails with a missing column
  // instead of the planted error.
  static const std::map<std::string, std::vector<std::string>> t = {
      {"transactions",
       {"id", "account_id", "transaction_type", "amount", "date", "description", "category_id",
        "payee", "notes", "status", "is_split", "parent_transaction_id", "recurring_id",
        "transfer_account_id", "transfer_pair_id", "imported_id", "created_at", "updated_at",
        "row_version"}},
      {"accounts",
       {"id", "name", "account_type", "starting_balance", "currency", "institution",
        "account_number_last4", "is_active", "created_at", "updated_at", "row_version"}},
      {"categories",
       {"id", "name", "category_type", "color", "icon", "parent_id", "is_system", "is_active",
        "created_at", "updated_at", "row_version"}},
      {"category_rules",
       {"id", "category_id", "pattern", "field", "is_regex", "priority", "created_at",
        "is_user_created"}},
      {"budgets",
       {"id", "name", "category_id", "amount", "period", "start_date", "end_date", "rollover",
        "is_active", "created_at", "updated_at", "row_version"}},
      {"savings_goals",
       {"id", "name", "goal_type", "target_amount", "target_date", "current_amount", "account_id",
        "color", "icon", "notes", "status", "created_at", "updated_at", "row_version"}},
      {"recurring_transactions",
       {"id", "account_id", "transaction_type", "amount", "description", "category_id", "payee",
        "frequency", "start_date", "end_date", "next_occurrence", "day_of_month", "day_of_week",
        "auto_post", "reminder_days", "is_active", "created_at", "updated_at", "row_version"}},
      {"cancelled_subscriptions",
       {"id", "recurring_id", "description", "amount", "frequency", "cancelled_at", "reason",
        "estimated_yearly_savings", "created_at"}},
  };
  return t;
}

// A view in place of a table: three rows that satisfy the readers and their
// filters; in the second, `failing` raises an error when SQLite computes it.
std::string failing_view(const std::string& table, const std::string& failing) {
  // The order of the tests matters: the failing column comes first and so overrides any fixed
  // value, and is_split must be caught before the is_ prefix, which would turn it into 1. The
  // other values fit the filters, for example is_user_created is 1 for the reader of the user's
  // own rules.
  std::string select;
  for (const auto& col : tables().at(table)) {
    std::string v;
    // The smallest 64-bit integer has no positive counterpart, so abs raises an integer overflow.
    // CASE computes it only where n is 2; the rows beside it give 'x1' and 'x3'.
    if (col == failing)
      v = "CASE WHEN n = 2 THEN abs(-9223372036854775808) ELSE 'x' || n END";
    else if (col == "id")
      v = "'id' || n";
    else if (col == "status")
      v = "'active'";
    else if (col == "transaction_type")
      v = "'income'";
    else if (col == "amount")
      v = "'1'";
    else if (col == "is_split")
      v = "0";
    else if (col.starts_with("is_") || col == "rollover" || col == "auto_post" ||
             col == "row_version" || col == "priority")
      v = "1";
    else if (col.starts_with("day_of") || col == "reminder_days")
      v = "NULL";
    else
      v = "'1'";
    select += (select.empty() ? "" : ", ") + v + " AS " + col;
  }
  // The table has to go first because a view cannot share its name.
  return "DROP TABLE " + table + "; CREATE VIEW " + table + " AS SELECT " + select +
         " FROM (SELECT 1 AS n UNION ALL SELECT 2 UNION ALL SELECT 3);";
}

// A reader and the column that breaks it. What the reader returns is dropped, since only the error
// counts.
struct Case {
  const char* table;
  const char* failing;  // the column whose second row fails
  std::function<void(Connection&)> read;
};

TEST(StepFailures, FailTheWholeReadInsteadOfShorteningIt) {
  // Three readers meet the same broken amount, as the account list works out balances too. The
  // single balance asks for account '1' because that is the account_id the view gives its rows.
  // Creating a user rule is here because it reads the stored patterns first: a view takes no plain
  // inserts, so the overflow can come only from that read.
  const std::vector<Case> cases = {
      {"transactions", "id", [](Connection& c) { get_transactions(c, {}); }},
      {"transactions", "amount", [](Connection& c) { compute_all_account_balances(c); }},
      {"transactions", "amount", [](Connection& c) { compute_account_balance(c, "1"); }},
      {"transactions", "amount", [](Connection& c) { get_all_accounts(c); }},
      {"accounts", "id", [](Connection& c) { get_all_accounts(c); }},
      {"categories", "id", [](Connection& c) { get_all_categories(c); }},
      {"category_rules", "id", [](Connection& c) { get_category_rules(c); }},
      {"category_rules", "id", [](Connection& c) { get_user_category_rules(c); }},
      {"category_rules", "pattern", [](Connection& c) { create_user_category_rule(c, "k", "1"); }},
      {"budgets", "id", [](Connection& c) { get_all_budgets(c); }},
      {"savings_goals", "id", [](Connection& c) { get_all_goals(c); }},
      {"recurring_transactions", "id", [](Connection& c) { get_all_recurring(c); }},
      {"cancelled_subscriptions", "id", [](Connection& c) { get_cancelled_subscriptions(c); }},
      {"cancelled_subscriptions", "id", [](Connection& c) { get_savings_summary(c); }},
  };
  for (const auto& k : cases) {
    // A bare in-memory database whose tables hold only the columns read.
    Connection c = Connection::open(":memory:");
    // Every table is created, since a reader may use more than the one that fails: the account
    // list also needs the transactions.
    for (const auto& [table, columns] : tables()) {
      std::string cols;
      for (const auto& col : columns) cols += (cols.empty() ? "" : ", ") + col;
      c.execute_batch("CREATE TABLE " + table + " (" + cols + ");");
    }
    // Replaces one of the tables just made, so it must come after the loop.
    c.execute_batch(failing_view(k.table, k.failing));
    auto e = error_of([&] { k.read(c); });
    EXPECT_EQ(e.kind(), DatabaseError::Kind::Sqlite) << k.table;
    // The exact text matters: a missing table or column would be a SQLite error as well.
    EXPECT_STREQ(e.what(), "SQLite error: integer overflow") << k.table << " " << k.failing;
  }
}

}  // namespace
}  // namespace vk::database
