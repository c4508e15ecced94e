// Budgets, their status and savings goals through the dispatcher.
#include <gtest/gtest.h>

#include "planning_fixture.h"

namespace vk::commands {
namespace {

using models::TransactionType;
using testing::Json;
using testing::OpenBudget;
using testing::OrderedJson;

// Wraps the fields in the "request" object that create_budget expects. Amounts are passed as text,
// so "300.00" keeps its two decimals. The category id is not checked here, which lets a test send
// one that does not exist.
Json budget_request(const std::string& name, const std::string& category, const char* amount,
                    const char* period = "monthly") {
  return {{"request",
           {{"name", name},
            {"category_id", category},
            {"amount", amount},
            {"period", period},
            {"start_date", "2025-01-01"}}}};
}

TEST(BudgetCommands, CreateListReadUpdateAndDeactivate) {
  OpenBudget b;
  const std::string food = b.add_category("Food");

  OrderedJson made = b.app.ok("create_budget", budget_request("Zoo", food, "300.00"));
  EXPECT_EQ(made["row_version"], 1);
  EXPECT_EQ(made["rollover"], false);
  EXPECT_EQ(made["end_date"], nullptr);
  const std::string id = made["id"];
  b.app.ok("create_budget", budget_request("Apples", food, "50"));

  OrderedJson listed = b.app.ok("get_budgets");
  ASSERT_EQ(listed.size(), 2u);
  // Zoo was created first, so creation order would put it at the front; the list goes by name.
  EXPECT_EQ(listed[0]["name"], "Apples");
  EXPECT_EQ(listed[1]["name"], "Zoo");

  // The reply is the record as changed in memory (old stamp and version);
  // the store has the new ones. A null end date keeps the stored one.
  b.clock.set("2025-03-15T08:00:00Z");
  OrderedJson changed =
      b.app.ok("update_budget",
               {{"request", {{"id", id}, {"amount", "325.50"}, {"end_date", "2025-12-31"}}}});
  EXPECT_EQ(changed["amount"], "325.50");
  EXPECT_EQ(changed["row_version"], 1);
  EXPECT_EQ(changed["updated_at"], made["updated_at"]);
  b.app.ok("update_budget", {{"request", {{"id", id}, {"end_date", nullptr}}}});
  OrderedJson stored = b.app.ok("get_budget", {{"id", id}});
  EXPECT_EQ(stored["end_date"], "2025-12-31");
  // Version 1 at creation plus two updates gives 3. The second update counts although its null end
  // date changed nothing.
  EXPECT_EQ(stored["row_version"], 3);
  EXPECT_EQ(stored["updated_at"], "2025-03-15T08:00:00Z");

  // Deleting only switches the budget off: it leaves the list but can still be read by its id.
  EXPECT_EQ(b.app.ok("delete_budget", {{"id", id}}), nullptr);
  EXPECT_EQ(b.app.ok("get_budgets").size(), 1u);
  EXPECT_EQ(b.app.ok("get_budget", {{"id", id}})["is_active"], false);
  EXPECT_EQ(b.app.err("delete_budget", {{"id", "no-such-budget"}}), "Record not found");
}

TEST(BudgetCommands, RefusalsName) {
  OpenBudget b;
  EXPECT_EQ(b.app.err("get_budget", {{"id", "missing"}}), "Record not found");
  EXPECT_EQ(b.app.err("update_budget", {{"request", {{"id", "missing"}, {"name", "x"}}}}),
            "Record not found");
  const std::string fk = b.app.err("create_budget", budget_request("B", "no-category", "1"));
  // The unknown category is caught by the database, not by the command, so the test fixes only the
  // prefix and leaves the rest of the text to SQLite.
  EXPECT_EQ(fk.rfind("SQLite error: ", 0), 0u) << fk;
  EXPECT_TRUE(b.app.ok("get_budgets").empty());
}

TEST(BudgetStatusCommand, OneStatusPerActiveBudgetForTheAsOfPeriod) {
  OpenBudget b;
  const std::string acc = b.add_account("Checking");
  const std::string food = b.add_category("Food", "#00aa00");
  const std::string fuel = b.add_category("Fuel");
  b.app.ok("create_budget", budget_request("Groceries", food, "100"));
  b.app.ok("create_budget", budget_request("Car", fuel, "40.00", "weekly"));
  // This budget shares the Food category with Groceries. If deleted budgets were reported, there
  // would be three statuses instead of two.
  const std::string gone = b.app.ok("create_budget", budget_request("Old", food, "1"))["id"];
  b.app.ok("delete_budget", {{"id", gone}});

  // For the month around 2025-02-14 only the first two rows count towards Food: 60.00 + 40 =
  // 100.00. The second falls on the last day of the period, which is included. The income does not
  // lower the sum.
  b.add_tx(acc, TransactionType::Expense, "60.00", "2025-02-03", "Market", food);
  b.add_tx(acc, TransactionType::Expense, "40", "2025-02-28", "Market", food);
  b.add_tx(acc, TransactionType::Income, "500", "2025-02-10", "Refund", food);
  b.add_tx(acc, TransactionType::Expense, "9", "2025-03-01", "Market", food);  // next month
  // A split purchase: the parent carries the total, the parts the money.
  models::Transaction parent = models::Transaction::create(
      acc, TransactionType::Expense, testing::money("30"), testing::day("2025-02-12"), "Split");
  // Parent and part both carry 30 and the Fuel category, so counting both would give 60. The
  // expected 30 means that the split parent is left out.
  parent.is_split = true;
  parent.category_id = fuel;
  b.add_tx(parent);
  models::Transaction part = models::Transaction::create(
      acc, TransactionType::Expense, testing::money("30"), testing::day("2025-02-12"), "Part");
  part.parent_transaction_id = parent.id;
  part.category_id = fuel;
  b.add_tx(part);

  OrderedJson st = b.app.ok("get_budget_status", {{"asOfDate", "2025-02-14"}});
  ASSERT_EQ(st.size(), 2u);
  EXPECT_EQ(st[0]["budget"]["name"], "Car");
  EXPECT_EQ(st[0]["spent"], "30");
  // 2025-02-14 is a Friday, and weeks run from Monday to Sunday, so the period is the 10th to the
  // 16th. The purchase of the 12th lies inside it.
  EXPECT_EQ(st[0]["period_start"], "2025-02-10");
  EXPECT_EQ(st[0]["period_end"], "2025-02-16");
  EXPECT_EQ(st[1]["budget"]["name"], "Groceries");
  EXPECT_EQ(st[1]["category_name"], "Food");
  EXPECT_EQ(st[1]["category_color"], "#00aa00");
  // The sum keeps the finer scale of its parts: 60.00 + 40 is "100.00", and 100 - 100.00 is
  // "0.00".
  EXPECT_EQ(st[1]["spent"], "100.00");
  EXPECT_EQ(st[1]["remaining"], "0.00");
  EXPECT_EQ(st[1]["percentage_used"], 100.0);
  // Spending exactly the budgeted amount is 100 percent used but not yet over.
  EXPECT_EQ(st[1]["is_over_budget"], false);
  EXPECT_EQ(st[1]["period_start"], "2025-02-01");
  EXPECT_EQ(st[1]["period_end"], "2025-02-28");
}

TEST(BudgetStatusCommand, DefaultsToTheUtcDateAndRefusesPeriodsPastTheCalendar) {
  OpenBudget b("2025-03-31T23:30:00Z");
  const std::string food = b.add_category("Food");
  b.app.ok("create_budget", budget_request("Weekly", food, "10", "weekly"));
  OrderedJson st = b.app.ok("get_budget_status");
  ASSERT_EQ(st.size(), 1u);
  // The fixed date, 31 March 2025, is a Monday, so the week starts on that very day and runs into
  // April.
  EXPECT_EQ(st[0]["period_start"], "2025-03-31");
  EXPECT_EQ(st[0]["period_end"], "2025-04-06");
  // The week of 9999-12-31 ends in a year the calendar does not hold.
  const std::string refused = b.app.err("get_budget_status", {{"asOfDate", "9999-12-31"}});
  // 9999-12-31 is a Friday, so its week would end on Sunday, 2 January 10000. The command answers
  // with an error instead of a shortened period.
  EXPECT_EQ(refused.rfind("Date out of range: ", 0), 0u) << refused;
}

TEST(GoalCommands, CreateUpdateProgressAndCancel) {
  OpenBudget b;
  OrderedJson g = b.app.ok(
      "create_goal",
      {{"request", {{"name", "Bike"}, {"goal_type", "purchase"}, {"target_amount", "800"}}}});
  // The request gave no current amount, so the goal starts from zero.
  EXPECT_EQ(g["current_amount"], "0");
  EXPECT_EQ(g["status"], "active");
  const std::string id = g["id"];

  OrderedJson changed = b.app.ok(
      "update_goal", {{"request", {{"id", id}, {"status", "paused"}, {"notes", "later"}}}});
  EXPECT_EQ(changed["status"], "paused");
  // As with budgets, the reply is the changed record before the store raised its version.
  EXPECT_EQ(changed["row_version"], 1);
  EXPECT_EQ(b.app.ok("get_goals").size(), 1u);  // paused goals stay listed

  // The amount replaces the stored one and is not added to it: 250.00 followed by 100 leaves 100,
  // not 350. The goal is paused at this point, and progress is still accepted.
  EXPECT_EQ(b.app.ok("update_goal_progress", {{"id", id}, {"amount", "250.00"}}), nullptr);
  EXPECT_EQ(b.app.ok("update_goal_progress", {{"id", id}, {"amount", "100"}}), nullptr);
  EXPECT_EQ(b.app.ok("get_goal", {{"id", id}})["current_amount"], "100");
  EXPECT_EQ(b.app.err("update_goal_progress", {{"id", "nobody"}, {"amount", "1"}}),
            "Record not found");

  // Deleting sets the status to cancelled. Unlike a paused goal, a cancelled one leaves the list,
  // but it can still be read by its id.
  EXPECT_EQ(b.app.ok("delete_goal", {{"id", id}}), nullptr);
  EXPECT_TRUE(b.app.ok("get_goals").empty());
  EXPECT_EQ(b.app.ok("get_goal", {{"id", id}})["status"], "cancelled");
  EXPECT_EQ(b.app.err("get_goal", {{"id", "nobody"}}), "Record not found");
  // The request changes nothing, yet the goal must still exist.
  EXPECT_EQ(b.app.err("update_goal", {{"request", {{"id", "nobody"}}}}), "Record not found");
}

}  // namespace
}  // namespace vk::commands
