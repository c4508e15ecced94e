// An update refuses a key its request does not have, and changes nothing:
// a misspelt key must not pass for a successful update. (Creates and the
// transaction filter on both roads: tests/lib/request_keys_roads_test.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "money_support.h"

namespace vk::commands {
namespace {

using testing::Budget;
using testing::Json;

// Makes one record of each kind, then sends each update command a valid id together with the
// unknown key `nmae`. As the id exists, the refusal can come from the key alone.
TEST(UpdateKeys, AMisspeltKeyIsRefusedAndTheRowKeepsItsVersion) {
  Budget b;
  const std::string account = b.account("Checking");
  const std::string transaction = b.transaction(account, "expense", "5", "2024-01-01", "Lunch");
  const std::string category = b.ok(
      "create_category",
      {{"request", {{"name", "Pets"}, {"category_type", "expense"}, {"color", "#123456"}}}})["id"];
  // The budget names a built-in category, so it does not depend on the category made above.
  const std::string budget = b.ok("create_budget", {{"request",
                                                     {{"name", "Food"},
                                                      {"category_id", "cat_expense_dining"},
                                                      {"amount", "100"},
                                                      {"period", "monthly"},
                                                      {"start_date", "2024-01-01"}}}})["id"];
  const std::string goal = b.ok("create_goal", {{"request",
                                                 {{"name", "Trip"},
                                                  {"goal_type", "savings"},
                                                  {"target_amount", "500"},
                                                  {"color", "#654321"}}}})["id"];
  const std::string recurring = b.ok("create_recurring", {{"request",
                                                           {{"account_id", account},
                                                            {"transaction_type", "expense"},
                                                            {"amount", "9.99"},
                                                            {"description", "Music"},
                                                            {"frequency", "monthly"},
                                                            {"start_date", "2024-01-05"}}}})["id"];
  // One row for each kind of record: the update command, the command that reads the record back,
  // the id to use, and the field list the error must quote. A field added to a request has to be
  // added here too, in the same place in the list, because the message is compared as a whole.
  struct Case {
    const char* update;
    const char* read;
    std::string id;
    // Not everything a request accepts is listed: `goal_type` is missing from the goal's list, yet
    // the goal update at the end of this test sends it without being refused.
    const char* expected;  // the fields the request has
  } cases[] = {
      {"update_account", "get_account", account,
       "`id`, `name`, `account_type`, `starting_balance`, `balance`, `currency`, `institution`, "
       "`account_number_last4`, `is_active`"},
      {"update_transaction", "get_transaction", transaction,
       "`id`, `account_id`, `transaction_type`, `amount`, `date`, `description`, `category_id`, "
       "`payee`, `notes`, `status`, `is_split`"},
      {"update_category", "get_category", category,
       "`id`, `name`, `color`, `icon`, `parent_id`, `is_active`"},
      {"update_budget", "get_budget", budget,
       "`id`, `name`, `amount`, `period`, `start_date`, `end_date`, `rollover`, `is_active`"},
      {"update_goal", "get_goal", goal,
       "`id`, `name`, `target_amount`, `current_amount`, `target_date`, `account_id`, `color`, "
       "`icon`, `notes`, `status`"},
      {"update_recurring", "get_recurring_by_id", recurring,
       "`id`, `account_id`, `transaction_type`, `amount`, `description`, `category_id`, `payee`, "
       "`frequency`, `next_occurrence`, `end_date`, `day_of_month`, `auto_post`, "
       "`reminder_days`, `is_active`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.update);
    // The whole record is kept for comparison, so a changed version or any other field in the
    // reply counts as a change, not just the name.
    const auto before = b.ok(c.read, {{"id", c.id}});
    // The message names the command, the key as it was sent and the accepted fields. For an
    // account it begins "invalid args `request` for command `update_account`: unknown field
    // `nmae`".
    EXPECT_EQ(b.err(c.update, {{"request", {{"id", c.id}, {"nmae", "New"}}}}),
              std::string("invalid args `request` for command `") + c.update +
                  "`: unknown field `nmae`, expected one of " + c.expected);
    // Read again after the refusal: a request that is partly understood must not be partly
    // applied.
    EXPECT_EQ(b.ok(c.read, {{"id", c.id}}), before);
  }
  // A second name of a field is no unknown key.
  EXPECT_EQ(b.ok("update_account", {{"request", {{"id", account}, {"name", "Main"}}}})["name"],
            "Main");
  // Edit Goal sends the type it shows; the goal keeps the type it was made with.
  const auto edited = b.ok(
      "update_goal", {{"request", {{"id", goal}, {"name", "Trip 2"}, {"goal_type", "emergency"}}}});
  EXPECT_EQ(edited["name"], "Trip 2");
  // The type sent was "emergency". It is accepted without an error and then ignored, so a caller
  // cannot tell from success alone that it was dropped; the reply shows the type that was kept.
  EXPECT_EQ(edited["goal_type"], "savings");
}

// Separates two cases that look alike: an id that was never given out is an error, while a goal
// that has been deleted can still be found by its id.
TEST(UpdateKeys, GoalProgressAndDeletesOfAnIdThatNamesNothingAreNotFound) {
  Budget b;
  // The arguments are otherwise well formed, so each command gets as far as looking for the
  // record. All three must then answer with the same text.
  for (const auto& [command, args] : std::initializer_list<std::pair<const char*, Json>>{
           {"update_goal_progress", {{"id", "nope"}, {"amount", "10"}}},
           {"delete_goal", {{"id", "nope"}}},
           {"delete_budget", {{"id", "nope"}}},
       }) {
    SCOPED_TRACE(command);
    EXPECT_EQ(b.err(command, args), "Record not found");
  }
  // A goal deleted before is still there to delete again.
  const std::string goal = b.ok("create_goal", {{"request",
                                                 {{"name", "Trip"},
                                                  {"goal_type", "savings"},
                                                  {"target_amount", "500"},
                                                  {"color", "#654321"}}}})["id"];
  // Deleting a goal leaves its record in place, which is why the second delete succeeds, progress
  // can still be set and get_goal still returns it. If the delete removed the row, the calls that
  // follow would fail with "Record not found".
  b.ok("delete_goal", {{"id", goal}});
  b.ok("delete_goal", {{"id", goal}});
  b.ok("update_goal_progress", {{"id", goal}, {"amount", "10"}});
  // The amount is read back through the command, which shows that the update reached the deleted
  // goal's record and was not silently skipped.
  EXPECT_EQ(b.ok("get_goal", {{"id", goal}})["current_amount"], "10");
}

}  // namespace
}  // namespace vk::commands
