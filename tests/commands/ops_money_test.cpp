// The money operations never accept a write after which an account's
// balance could not be read, and such a refusal stores nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "models/date.h"
#include "money_support.h"

namespace vk::commands {
namespace {

using testing::Budget;
using testing::Json;
using testing::OrderedJson;

// The largest money amount; the largest at the finest scale an amount may
// have, and that scale's smallest step.
const std::string kMax = "79228162514264337593543950335";
// The digits of kMax with the point moved 18 places to the left. Adding kTiny raises the last
// digit from 5 to 6, one step past the largest value at that scale.
const std::string kMaxFinest = "79228162514.264337593543950335";
const std::string kTiny = "0.000000000000000001";
// Fits once, but twice is 1.4e29, past the limit of about 7.9e28. The cases use it where each
// amount must be valid alone and two together must not.
const std::string k7e28 = "70000000000000000000000000000";
const std::string kRefused =
    "Invalid data: this would put the account's balance outside the range of money amounts";
// Refusals come in two kinds: the one above concerns the balance of a single account, this one
// sums over the whole budget. A case names the kind it expects by comparing the full text.
const std::string kTotalsRefused =
    "Invalid data: this would put the budget's totals outside the range of money amounts";
const std::string kTooFine =
    "Invalid data: an amount may have at most 18 digits after the "
    "decimal point";

// A write the case expects to be refused: a command and its arguments.
struct Write {
  const char* command;
  Json args;
};

// The arguments of create_transaction.
Json new_transaction(const std::string& account, const std::string& type, const std::string& amount,
                     const std::string& date, const std::string& description) {
  return {{"request",
           {{"account_id", account},
            {"transaction_type", type},
            {"amount", amount},
            {"date", date},
            {"description", description}}}};
}

// The arguments of update_transaction or update_account: the id and one field.
Json update(const std::string& id, const char* field, const std::string& value) {
  return {{"request", {{"id", id}, {field, value}}}};
}

// One row of a case table. The setup runs on a fresh budget, and what it stores is already there
// when the state before the refused write is recorded.
struct Refused {
  const char* name;
  // Builds what the case needs and returns the write that must be refused.
  std::function<Write(Budget&)> setup;
};

TEST(OpsMoneyBalanceRange, WritesThatWouldMakeABalanceUnreadableAreRefused) {
  const Refused cases[] = {
      {"the smallest amount of the finest scale on an account at that scale's top",
       [](Budget& b) -> Write {
         const std::string a = b.account("A", kMaxFinest);
         return {"create_transaction", new_transaction(a, "income", kTiny, "2024-01-01", "tiny")};
       }},
      {"the largest amount on an account with a balance",
       [](Budget& b) -> Write {
         const std::string a = b.account("A", "1");
         return {"create_transaction", new_transaction(a, "income", kMax, "2024-01-01", "huge")};
       }},
      {"a transfer whose incoming half overflows",
       [](Budget& b) -> Write {
         // The outgoing half alone would be fine, since 0 less kMax is still in range. The
         // incoming half would make 1 + kMax, so the refusal has to undo or prevent both halves.
         const std::string from = b.account("From");
         const std::string to = b.account("To", "1");
         return {"create_transfer",
                 {{"request",
                   {{"from_account_id", from},
                    {"to_account_id", to},
                    {"amount", kMax},
                    {"date", "2024-01-01"}}}}};
       }},
      {"an update that raises an amount",
       [](Budget& b) -> Write {
         // The update replaces the row's 1, so the new balance would be the starting 1 plus kMax,
         // one too many.
         const std::string a = b.account("A", "1");
         const std::string t = b.transaction(a, "income", "1", "2024-01-01", "small");
         return {"update_transaction", update(t, "amount", kMax)};
       }},
      {"a second 7e28 on an account holding 7e28",
       [](Budget& b) -> Write {
         const std::string a = b.account("A");
         b.transaction(a, "income", k7e28, "2024-01-01", "first");
         return {"create_transaction", new_transaction(a, "income", k7e28, "2024-01-02", "second")};
       }},
      {"an update that moves a row to another account",
       [](Budget& b) -> Write {
         // The starting balance is written by SQL because the commands would not admit it beside
         // the existing row. Account A could give up its 1 without harm; it is the receiving
         // account that would reach kMax + 1.
         const std::string a = b.account("A");
         const std::string full = b.account("Full");
         const std::string t = b.transaction(a, "income", "1", "2024-01-01", "one");
         // Older data beyond today's totals rule: an account already full.
         b.exec("UPDATE accounts SET starting_balance = '" + kMax + "' WHERE id = '" + full + "'");
         return {"update_transaction", update(t, "account_id", full)};
       }},
      {"a delete that takes away the row keeping the balance in range",
       [](Budget& b) -> Write {
         // The rows are created with amounts of 1 and raised by SQL afterwards. The balance is
         // then kMax - kMax + kMax, which is in range. Without the expense it would be twice kMax,
         // so even a delete has to be checked.
         const std::string a = b.account("A");
         const std::string out = b.transaction(a, "expense", "1", "2024-01-01", "out");
         b.transaction(a, "income", "1", "2024-01-02", "in");
         // Older data beyond today's totals rule.
         b.exec("UPDATE transactions SET amount = '" + kMax + "'");
         b.exec("UPDATE accounts SET starting_balance = '" + kMax + "'");
         return {"delete_transaction", {{"id", out}}};
       }},
      {"a starting balance that the transactions push out of range",
       [](Budget& b) -> Write {
         // The new starting balance is valid by itself; with the stored income it would come to
         // kMax + 5.
         const std::string a = b.account("A");
         b.transaction(a, "income", "5", "2024-01-01", "five");
         return {"update_account", update(a, "starting_balance", kMax)};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new budget for each case, so the huge amounts of one do not count towards the totals of
    // the next.
    Budget b;
    const Write write = c.setup(b);
    // Taken after the setup and before the refused write. Comparing the dumped text covers every
    // field these commands return.
    const std::string accounts_before = b.ok("get_accounts").dump();
    const std::string transactions_before =
        b.ok("get_transactions", {{"filter", Json::object()}}).dump();
    // In several cases the sum over the budget would be out of range as well, for example with 1
    // and kMax. The account's message is the one expected then.
    EXPECT_EQ(b.err(write.command, write.args), kRefused);
    // Nothing changed, and everything still reads.
    EXPECT_EQ(b.ok("get_accounts").dump(), accounts_before);
    EXPECT_EQ(b.ok("get_transactions", {{"filter", Json::object()}}).dump(), transactions_before);
  }
}

TEST(OpsMoneyBalanceRange, AnAccountUpdateRefusedKeepsTheRowAndLaterUpdatesWork) {
  Budget b;
  const std::string a = b.account("Old name");
  b.transaction(a, "income", "5", "2024-01-01", "five");
  // The new name is acceptable and the starting balance is not, as 5 + kMax is out of range. Both
  // arrive in one request, so the old name read back below shows that no part of it was stored.
  EXPECT_EQ(b.err("update_account",
                  {{"request", {{"id", a}, {"name", "New name"}, {"starting_balance", kMax}}}}),
            kRefused);
  auto stored = b.ok("get_account", {{"id", a}});
  EXPECT_EQ(stored["name"], "Old name");
  EXPECT_EQ(stored["starting_balance"], "0");
  EXPECT_EQ(stored["row_version"], 1);
  auto renamed = b.ok("update_account", {{"request", {{"id", a}, {"name", "New name"}}}});
  EXPECT_EQ(renamed["name"], "New name");
  EXPECT_EQ(renamed["balance"], "5");
  // Goes from 1 to 2: the refused update did not use up a version.
  EXPECT_EQ(renamed["row_version"], 2);
}

TEST(OpsMoneyBalanceRange, WritesUpToTheEdgeOfTheRangeAreAccepted) {
  // The magnitudes of all amounts together reach the largest amount: the
  // starting balance, the expense, the income and the transfer's two halves.
  Budget b;
  // The balance returns to 0 after the expense, but magnitudes do not cancel: 8 + 8 already takes
  // 16 of the room.
  const std::string a = b.account("A", "8");
  b.transaction(a, "expense", "8", "2024-01-01", "all of it");
  EXPECT_EQ(b.balance(a), "0");
  const std::string half = "19807040628566084398385987584";  // half of what is left
  // With the 16 from before, this makes 39614081257132168796771975167. What remains up to kMax is
  // 39614081257132168796771975168, and the transfer uses it up exactly because each of its two
  // halves counts.
  b.transaction(a, "income", "39614081257132168796771975151", "2024-01-02", "most");
  const std::string other = b.account("B");
  b.ok("create_transfer", {{"request",
                            {{"from_account_id", a},
                             {"to_account_id", other},
                             {"amount", half},
                             {"date", "2024-01-03"}}}});
  EXPECT_EQ(b.balance(a), "19807040628566084398385987567");
  EXPECT_EQ(b.balance(other), half);
  // The account holds far more than 1, so its balance would stay in range. It is the sum of
  // magnitudes, already at kMax, that has no room for one more.
  EXPECT_EQ(b.err("create_transaction", {{"request",
                                          {{"account_id", other},
                                           {"transaction_type", "expense"},
                                           {"amount", "1"},
                                           {"date", "2024-01-04"},
                                           {"description", "one more"}}}}),
            kTotalsRefused);
}

// Dated today, and returned without the outer "request" object that new_transaction adds, so the
// caller wraps it.
Json request_of(const std::string& account, const std::string& type, const std::string& amount,
                const std::string& description) {
  return {{"account_id", account},
          {"transaction_type", type},
          {"amount", amount},
          {"date", models::Date::today_utc().to_string()},
          {"description", description}};
}

TEST(OpsMoneyTotals, WritesThatWouldMakeATotalOfTheBudgetUnreadableAreRefused) {
  const Refused cases[] = {
      {"a second expense of 7e28 in another account",
       [](Budget& b) -> Write {
         // Each account would stand at -7e28, which is in range. Together the expenses are 1.4e29,
         // so this write passes the account rule and fails the one for totals.
         b.transaction(b.account("A"), "expense", k7e28, "2024-01-01", "first");
         const std::string other = b.account("B");
         return {"create_transaction",
                 {{"request", request_of(other, "expense", k7e28, "second")}}};
       }},
      {"an update that raises an amount in another account",
       [](Budget& b) -> Write {
         b.transaction(b.account("A"), "expense", k7e28, "2024-01-01", "first");
         const std::string t = b.transaction(b.account("B"), "expense", "1", "2024-01-01", "small");
         return {"update_transaction", update(t, "amount", k7e28)};
       }},
      {"a second account starting at 7e28",
       [](Budget& b) -> Write {
         // No transactions are needed: starting balances count towards the totals as well, and
         // creating an account is checked like any other write.
         b.account("A", k7e28);
         return {"create_account",
                 {{"request",
                   {{"name", "B"}, {"account_type", "savings"}, {"starting_balance", k7e28}}}}};
       }},
      {"a budget of 7e28 beside a spending of 7e28",
       [](Budget& b) -> Write {
         // The budget and the spending share a category. Either amount fits alone; the budgeted
         // amount counts together with what was spent.
         b.transaction(b.account("A"), "expense", k7e28, "2024-01-01", "first",
                       {{"category_id", "cat_expense_dining"}});
         return {"create_budget",
                 {{"request",
                   {{"name", "Dining"},
                    {"category_id", "cat_expense_dining"},
                    {"amount", k7e28},
                    {"period", "monthly"},
                    {"start_date", "2024-01-01"}}}}};
       }},
  };
  const std::string today = models::Date::today_utc().to_string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Budget b;
    const Write write = c.setup(b);
    const std::string accounts_before = b.ok("get_accounts").dump();
    const std::string transactions_before =
        b.ok("get_transactions", {{"filter", Json::object()}}).dump();
    EXPECT_EQ(b.err(write.command, write.args), kTotalsRefused);
    EXPECT_EQ(b.ok("get_accounts").dump(), accounts_before);
    EXPECT_EQ(b.ok("get_transactions", {{"filter", Json::object()}}).dump(), transactions_before);
    // Every report over everything still reads.
    b.ok("get_budget_status");
    // The range runs from long before the first row up to today, so the rows of every setup fall
    // inside it.
    b.ok("get_spending_by_category", {{"startDate", "2000-01-01"}, {"endDate", today}});
    b.ok("get_monthly_trends", {{"months", 36}});
    b.ok("get_cash_flow_report", {{"startDate", "2024-01-01"}, {"endDate", today}});
  }
}

TEST(OpsMoneyTotals, TheReportsAddUpToTheEdgeOfTheRange) {
  // Two expenses that together are the largest amount, in two accounts.
  Budget b;
  // kMax is odd, so the two expenses differ by one in the last digit. They sit in separate
  // accounts, and the reports have to add them across accounts without losing a digit.
  b.transaction(b.account("A"), "expense", "39614081257132168796771975167", "2024-01-10", "one");
  b.transaction(b.account("B"), "expense", "39614081257132168796771975168", "2024-01-20", "two");
  const auto flow =
      b.ok("get_cash_flow_report", {{"startDate", "2024-01-01"}, {"endDate", "2024-01-31"}});
  EXPECT_EQ(flow["total_expenses"], kMax);
  const auto spending =
      b.ok("get_spending_by_category", {{"startDate", "2024-01-01"}, {"endDate", "2024-01-31"}});
  // Neither expense has a category, so both fall into a single entry.
  ASSERT_EQ(spending.size(), 1u);
  EXPECT_EQ(spending[0]["total"], kMax);
}

TEST(OpsMoneyTotals, AmountsFinerThanEighteenDecimalsAreRefusedAtTheWrite) {
  // One decimal more than the 18 allowed. The value is tiny, so the number of decimals is the
  // reason for the refusal, not the range.
  const std::string k19 = "0.0000000000000000001";
  struct Case {
    const char* name;
    // Returns the error text of the refused write. The loop compares it with kTooFine, so a case
    // can prepare rows of its own before the write that counts.
    std::function<OrderedJson(Budget&, const std::string& account)> write;
  };
  const Case cases[] = {
      {"a transaction",
       [&](Budget& b, const std::string& a) {
         return b.err("create_transaction", {{"request", request_of(a, "income", k19, "fine")}});
       }},
      {"an update of a transaction's amount",
       [&](Budget& b, const std::string& a) {
         const std::string t = b.transaction(a, "income", "1", "2024-01-01", "one");
         return b.err("update_transaction", {{"request", {{"id", t}, {"amount", k19}}}});
       }},
      {"a transfer",
       [&](Budget& b, const std::string& a) {
         return b.err("create_transfer", {{"request",
                                           {{"from_account_id", a},
                                            {"to_account_id", b.account("B")},
                                            {"amount", k19},
                                            {"date", "2024-01-01"}}}});
       }},
      {"an account's starting balance",
       [&](Budget& b, const std::string&) {
         // Builds 1.0000000000000000001, which shows that a whole part in front does not excuse
         // the nineteenth decimal.
         return b.err("create_account", {{"request",
                                          {{"name", "B"},
                                           {"account_type", "cash"},
                                           {"starting_balance", "1" + k19.substr(1)}}}});
       }},
      {"a budget's amount",
       [&](Budget& b, const std::string&) {
         return b.err("create_budget", {{"request",
                                         {{"name", "Dining"},
                                          {"category_id", "cat_expense_dining"},
                                          {"amount", k19},
                                          {"period", "monthly"},
                                          {"start_date", "2024-01-01"}}}});
       }},
      {"a goal's target",
       [&](Budget& b, const std::string&) {
         return b.err(
             "create_goal",
             {{"request", {{"name", "Car"}, {"goal_type", "purchase"}, {"target_amount", k19}}}});
       }},
      {"a goal's new target, saved amount and progress",
       [&](Budget& b, const std::string&) {
         // The goal needs a valid target first so that there is something to update. Two of the
         // three refusals are checked here, and the last is handed to the loop.
         const std::string g = b.ok(
             "create_goal",
             {{"request",
               {{"name", "Car"}, {"goal_type", "purchase"}, {"target_amount", "1000"}}}})["id"];
         EXPECT_EQ(b.err("update_goal", {{"request", {{"id", g}, {"current_amount", k19}}}}),
                   kTooFine);
         EXPECT_EQ(b.err("update_goal_progress", {{"id", g}, {"amount", k19}}), kTooFine);
         return b.err("update_goal", {{"request", {{"id", g}, {"target_amount", k19}}}});
       }},
      {"a recurring item's amount",
       [&](Budget& b, const std::string& a) {
         return b.err("create_recurring", {{"request",
                                            {{"account_id", a},
                                             {"transaction_type", "expense"},
                                             {"amount", k19},
                                             {"description", "Fine"},
                                             {"frequency", "monthly"},
                                             {"start_date", "2024-01-01"}}}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Budget b;
    const std::string a = b.account("A");
    EXPECT_EQ(c.write(b, a), kTooFine);
  }
  // At eighteen decimals an ordinary amount still fits beside it.
  Budget b;
  const std::string a = b.account("A");
  b.transaction(a, "income", kTiny, "2024-01-01", "finest");
  b.transaction(a, "income", "10", "2024-01-02", "ten");
  // The sum is exact: 10 at 18 decimals takes 20 digits, well within the 29 that kMax has.
  EXPECT_EQ(b.balance(a), "10.000000000000000001");
}

TEST(OpsMoneyTotals, OneTinyAmountCapsNoBudget) {
  // An amount of 18 decimals in one account, ordinary ones in another: the
  // income of 45,000,000,000 is admitted, and the reports whose sums need
  // the room give up their smallest decimals instead of failing.
  Budget b;
  const std::string eth = b.account("ETH");
  const std::string idr = b.account("IDR", "40000000000");
  const Json dining = {{"category_id", "cat_expense_dining"}};
  b.transaction(eth, "expense", kTiny, "2024-01-05", "gas", dining);
  b.transaction(idr, "expense", "40000000000", "2024-01-10", "rent", dining);
  b.transaction(idr, "income", "45000000000", "2024-01-15", "salary");
  // The magnitudes now come to 40 + 40 + 45 + 45 = 170 billion. Written with 18 decimals that
  // would be 1.7e29, past the limit, so this write can pass only if the tiny amount does not force
  // its scale on the whole budget.
  b.transaction(idr, "expense", "45000000000", "2024-01-20", "feast", dining);
  // Balances stay exact, since each account is summed by itself: 40 - 40 + 45 - 45 billion is 0
  // here, and the other account keeps its single tiny expense.
  EXPECT_EQ(b.balance(idr), "0");
  EXPECT_EQ(b.balance(eth), "-" + kTiny);

  const Json period = {{"startDate", "2024-01-01"}, {"endDate", "2024-01-31"}};
  const auto spending = b.ok("get_spending_by_category", period);
  ASSERT_EQ(spending.size(), 1u);
  // 85 billion with 18 decimals would need the digits of 8.5e28, more than kMax. With 17 decimals
  // it is 8.5e27 and fits, so the result has 17 zeros and the tiny expense is rounded away.
  EXPECT_EQ(spending[0]["total"], "85000000000.00000000000000000");
  const auto flow = b.ok("get_cash_flow_report", period);
  EXPECT_EQ(flow["total_expenses"], "85000000000.00000000000000000");
  // 45 billion of income less 85 billion of expenses. This result would fit at 18 decimals, yet it
  // carries the same 17 as the expenses it is computed with.
  EXPECT_EQ(flow["net_cash_flow"], "-40000000000.00000000000000000");
  const auto trends = b.ok("get_monthly_trends", {{"months", 12}});
  ASSERT_FALSE(trends.empty());
  // The rows are all dated January 2024, so the last month of the trend is expected to show the
  // same rounded total as the two reports above.
  EXPECT_EQ(trends.back()["expenses"], "85000000000.00000000000000000");
  b.ok("get_budget_status");
}

}  // namespace
}  // namespace vk::commands
