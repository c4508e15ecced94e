// A create request or a transaction filter with a key that names no field is
// refused on both roads with the reader's sentence, and nothing is written:
// a misspelt key must not pass for a default or for "no condition".
#include <gtest/gtest.h>

#include <string>

#include "commands/money_support.h"
#include "lib/program.h"

namespace vk::commands {
namespace {

using testing::Budget;
using testing::Json;

// Each record is sent twice, once straight to the command and once through `boundary_invoke`. The
// direct call fails and its value is the sentence itself. The shared call succeeds as a call, and
// the refusal sits inside its reply as a status, an error kind and a sentence.
TEST(RequestKeys, AKeyThatNamesNoFieldIsRefusedOnBothRoadsAndNothingIsWritten) {
  Budget b(lib::program_commands());
  const std::string account = b.account("Checking", "10");
  const std::string savings = b.account("Savings");
  // This expense belongs to `account` and not to `savings`. The filters at the end depend on that:
  // asking for `savings` must give 0 rows and asking for `account` must give 1, so a filter that
  // was dropped on the way would show as a wrong count.
  b.transaction(account, "expense", "5", "2024-03-01", "Lunch");
  struct Case {
    const char* command;
    const char* argument;
    Json record;
    const char* text;  // the reader's: the key that names no field, then the fields there are
  } cases[] = {
      {"create_account",
       "request",
       {{"name", "Cash"}, {"account_type", "cash"}, {"startng_balance", "100"}},
       "unknown field `startng_balance`, expected one of `name`, `account_type`, "
       "`starting_balance`, `currency`, `institution`, `account_number_last4`"},
      {"create_transaction",
       "request",
       {{"account_id", account},
        {"transaction_type", "expense"},
        {"amount", "3"},
        {"date", "2024-03-02"},
        {"description", "Bus"},
        {"paye", "City"}},
       "unknown field `paye`, expected one of `account_id`, `transaction_type`, `amount`, "
       "`date`, `description`, `category_id`, `payee`, `notes`, `status`, `transfer_account_id`, "
       "`parent_transaction_id`"},
      {"create_transfer",
       "request",
       {{"from_account_id", account},
        {"to_account_id", savings},
        {"amount", "2"},
        {"date", "2024-03-03"},
        {"note", "rent"}},
       "unknown field `note`, expected one of `from_account_id`, `to_account_id`, `amount`, "
       "`date`, `description`, `notes`"},
      {"create_category",
       "request",
       {{"name", "Pets"}, {"category_type", "expense"}, {"color", "#123456"}, {"icn", "paw"}},
       "unknown field `icn`, expected one of `name`, `category_type`, `color`, `icon`, "
       "`parent_id`"},
      {"create_budget",
       "request",
       {{"name", "Food"},
        {"category_id", "cat_expense_dining"},
        {"amount", "100"},
        {"period", "monthly"},
        {"start_date", "2024-01-01"},
        {"rolover", true}},
       "unknown field `rolover`, expected one of `name`, `category_id`, `amount`, `period`, "
       "`start_date`, `end_date`, `rollover`"},
      {"create_goal",
       "request",
       {{"name", "Trip"},
        {"goal_type", "savings"},
        {"target_amount", "500"},
        {"color", "#654321"},
        {"targt_date", "2025-01-01"}},
       "unknown field `targt_date`, expected one of `name`, `goal_type`, `target_amount`, "
       "`current_amount`, `target_date`, `account_id`, `color`, `icon`, `notes`"},
      {"create_recurring",
       "request",
       {{"account_id", account},
        {"transaction_type", "expense"},
        {"amount", "9.99"},
        {"description", "Music"},
        {"frequency", "monthly"},
        {"start_date", "2024-01-05"},
        {"end_dat", "2024-06-05"}},
       "unknown field `end_dat`, expected one of `account_id`, `transaction_type`, `amount`, "
       "`description`, `category_id`, `payee`, `frequency`, `start_date`, `end_date`, "
       "`day_of_month`, `auto_post`, `reminder_days`"},
      {"get_transactions",
       "filter",
       {{"acount_ids", Json::array({savings})}},
       "unknown field `acount_ids`, expected one of `account_ids`, `category_ids`, "
       "`transaction_types`, `start_date`, `end_date`, `min_amount`, `max_amount`, "
       "`search_text`, `status`"},
  };
  // Adds up the row counts of six tables in one number. Comparing the sum before and after is
  // enough to notice a stray insert, and it does not matter how many rows the budget held when it
  // was opened.
  auto rows = [&] {
    return b.scalar(
        "SELECT (SELECT COUNT(*) FROM accounts) + (SELECT COUNT(*) FROM transactions) + "
        "(SELECT COUNT(*) FROM categories) + (SELECT COUNT(*) FROM budgets) + "
        "(SELECT COUNT(*) FROM savings_goals) + (SELECT COUNT(*) FROM recurring_transactions)");
  };
  // Taken after the setup, so the two accounts and the expense are in both counts.
  const int64_t before = rows();
  for (const auto& c : cases) {
    // Names the command in a failure message, as the checks below are shared by all the cases.
    SCOPED_TRACE(c.command);
    // Wraps the record under its argument name, giving for example {"request": {"name": "Cash",
    // ...}} or {"filter": {"acount_ids": [...]}}.
    const Json args = {{c.argument, c.record}};
    const auto local = b.app().call(c.command, args);
    ASSERT_FALSE(local.ok) << local.value.dump();
    // `ok` here concerns the outer call. That the inner command was refused has to be read from
    // `status`.
    const auto shared = b.ok("boundary_invoke", {{"command", c.command}, {"args", args}});
    EXPECT_EQ(shared["status"], "err") << shared.dump();
    EXPECT_EQ(shared["error"]["kind"], "invalid");
    // The direct road puts the argument and the command in front of the reader's text. The first
    // case gives "invalid args `request` for command `create_account`: unknown field
    // `startng_balance`, expected one of ...".
    EXPECT_EQ(local.value, std::string("invalid args `") + c.argument + "` for command `" +
                               c.command + "`: " + c.text);
    // The shared road puts a plain opening before the same text and names neither the argument nor
    // the command. A change to the reader's wording therefore shows on both roads.
    EXPECT_EQ(shared["sentence"],
              std::string("Those details were not in the expected form: ") + c.text);
  }
  // Checked once after all sixteen calls, so a difference here does not tell which command wrote
  // the row.
  EXPECT_EQ(rows(), before);

  // The same records spelt right are taken, a second name included.
  const auto made =
      b.ok("create_account",
           {{"request", {{"name", "Cash"}, {"account_type", "cash"}, {"balance", "100"}}}});
  // `balance` is not among the fields the refusal lists for `create_account`, yet it fills
  // `starting_balance`. The listed names are thus not the full set of accepted spellings.
  EXPECT_EQ(made["starting_balance"], "100");
  EXPECT_EQ(
      b.ok("get_transactions", {{"filter", {{"account_ids", Json::array({savings})}}}}).size(), 0u);
  const auto listed =
      b.ok("boundary_invoke", {{"command", "get_transactions"},
                               {"args", {{"filter", {{"account_ids", Json::array({account})}}}}}});
  // One row is the expense from the setup. It also shows that the refused "Bus" record was not
  // stored on this account.
  EXPECT_EQ(listed["value"].size(), 1u) << listed.dump();
}

// The counterpart of the test above: here a key that names no field must not cause a refusal.
TEST(RequestKeys, ADetectedPatternIsStillReadLeniently) {
  Budget b(lib::program_commands());
  const std::string account = b.account("Checking");
  // `shown_by_the_screen` stands for a key the command has no use for, and two keys are null. The
  // account id is a real one, so the record can be turned into a recurring entry.
  const Json detected = {{"description", "gym club"},
                         {"payee", "Gym Club Ltd"},
                         {"frequency", "monthly"},
                         {"average_amount", "29.99"},
                         {"amount_is_consistent", true},
                         {"transaction_type", "expense"},
                         {"occurrence_count", 3},
                         {"occurrence_dates", {"2025-01-15", "2025-02-15"}},
                         {"typical_day_of_month", nullptr},
                         {"confidence", 0.8},
                         {"account_id", account},
                         {"category_id", nullptr},
                         {"suggested_category_id", "cat-suggested"},
                         {"shown_by_the_screen", true}};
  EXPECT_TRUE(b.app().call("create_recurring_from_detected", {{"detected", detected}}).ok);
  // The same record goes in a second time by the shared road, so having been accepted once must
  // not make it fail.
  const auto shared = b.ok("boundary_invoke", {{"command", "create_recurring_from_detected"},
                                               {"args", {{"detected", detected}}}});
  EXPECT_EQ(shared["status"], "ok") << shared.dump();
}

}  // namespace
}  // namespace vk::commands
