/*
 * Checks how savings goals are built from create requests, changed by update requests and read
 * back from JSON. Each request is decoded from literal text, turned into or applied to a goal, and
 * the result is compared field by field or as the whole encoded text, which also pins key order.
 * The update test carries one goal through all its steps, so each step starts from what the
 * previous one left.
 */
#include <gtest/gtest.h>

#include "models/savings_goal.h"
#include "records_support.h"

namespace vk::models {
namespace {

using namespace testing;

// The frozen clock makes created_at and updated_at predictable, which the whole-text comparisons
// depend on.
class SavingsGoalTest : public FixedClock {};

TEST_F(SavingsGoalTest, FromMinimalRequest) {
  SavingsGoal g = SavingsGoal::from_request(from_json<CreateGoalRequest>(
      R"({"name":"Bike","goal_type":"purchase","target_amount":"800.00"})"));
  // The request carries no id, so a known one is set before the full text is compared.
  g.id = "g1";
  EXPECT_EQ(to_json(g),
            R"({"id":"g1","name":"Bike","goal_type":"purchase","target_amount":"800.00",)"
            R"("current_amount":"0","target_date":null,"account_id":null,"color":"#3b82f6",)"
            R"("icon":null,"notes":null,"status":"active",)"
            R"("created_at":"2024-03-05T14:07:09.250Z","updated_at":"2024-03-05T14:07:09.250Z",)"
            R"("row_version":1})");
}

TEST_F(SavingsGoalTest, FromFullRequest) {
  SavingsGoal g = SavingsGoal::from_request(from_json<CreateGoalRequest>(
      R"({"name":"Fund","goal_type":"emergency","target_amount":1000,"current_amount":"1200.50",)"
      R"("target_date":"2025-02-28","account_id":"acc","color":"","icon":"shield","notes":"n"})"));
  EXPECT_EQ(g.current_amount.to_string(), "1200.50");
  EXPECT_EQ(g.target_date, day("2025-02-28"));
  EXPECT_EQ(g.account_id, "acc");
  // An empty color counts as given and is kept; the null color further down gets the default
  // instead.
  EXPECT_EQ(g.color, "");
  EXPECT_EQ(g.icon, "shield");
  EXPECT_EQ(g.notes, "n");
  EXPECT_EQ(g.status, GoalStatus::Active);  // above target, still active

  EXPECT_EQ(SavingsGoal::from_request(
                from_json<CreateGoalRequest>(
                    R"({"name":"x","goal_type":"custom","target_amount":1,"color":null})"))
                .color,
            "#3b82f6");
}

TEST_F(SavingsGoalTest, CreateRequestRefusals) {
  EXPECT_EQ(refusal<CreateGoalRequest>(R"({"name":"x","goal_type":"savings"})"),
            "missing field `target_amount`");
  EXPECT_EQ(refusal<CreateGoalRequest>(R"({"name":"x","goal_type":"Savings","target_amount":1})"),
            "unknown variant `Savings`, expected one of `savings`, `debt_payoff`, `purchase`, "
            "`emergency`, `custom`");
}

TEST_F(SavingsGoalTest, UpdateRules) {
  SavingsGoal g = SavingsGoal::create("Trip", GoalType::Savings, dec("500"));
  g.target_date = day("2025-01-01");
  g.account_id = "acc";
  g.icon = "plane";
  g.notes = "n";
  const std::string before = to_json(g);

  // Absent and null mean the same to an update: leave the field alone. The goal_type key has no
  // effect either, so the goal stays "savings" although the text says "custom".
  for (const char* nothing :
       {R"({"id":"g"})",
        R"({"id":"g","target_date":null,"account_id":null,"icon":null,"notes":null,)"
        R"("goal_type":"custom","status":null})"}) {
    from_json<UpdateGoalRequest>(nothing).apply_to(g);
    EXPECT_EQ(to_json(g), before) << nothing;
  }

  // The saved amount passes the target, 650.00 against 500, and the status still does not move by
  // itself.
  from_json<UpdateGoalRequest>(R"({"id":"g","current_amount":"650.00"})").apply_to(g);
  EXPECT_EQ(g.current_amount.to_string(), "650.00");
  EXPECT_EQ(g.status, GoalStatus::Active);

  struct Step {
    const char* status;
    GoalStatus expected;
  };
  // The last step returns the goal to active, which the full text at the end of this test relies
  // on.
  for (const Step& s :
       {Step{"completed", GoalStatus::Completed}, Step{"cancelled", GoalStatus::Cancelled},
        Step{"active", GoalStatus::Active}}) {
    from_json<UpdateGoalRequest>(std::string(R"({"id":"g","status":")") + s.status + "\"}")
        .apply_to(g);
    EXPECT_EQ(g.status, s.expected) << s.status;
  }

  // Empty strings are values, not null: they replace "Trip", "acc", "plane" and "n". A zero target
  // is accepted too.
  from_json<UpdateGoalRequest>(
      R"({"id":"g","name":"","target_amount":"0","target_date":"2026-06-30","account_id":"",)"
      R"("color":"red","icon":"","notes":""})")
      .apply_to(g);
  // The goal's own id is spliced in because create() was given none to expect.
  EXPECT_EQ(to_json(g),
            R"({"id":")" + g.id +
                R"(","name":"","goal_type":"savings","target_amount":"0",)"
                R"("current_amount":"650.00","target_date":"2026-06-30","account_id":"",)"
                R"("color":"red","icon":"","notes":"","status":"active",)"
                R"("created_at":"2024-03-05T14:07:09.250Z",)"
                R"("updated_at":"2024-03-05T14:07:09.250Z","row_version":1})");
}

TEST_F(SavingsGoalTest, ReadsTheBackupForm) {
  // The optional keys and row_version are left out here; row_version then reads as 1 and
  // target_date as unset.
  const char* text =
      R"({"id":"g","name":"n","goal_type":"debt_payoff","target_amount":"1","current_amount":"0",)"
      R"("color":"#fff","status":"paused","created_at":"2024-01-01T00:00:00Z",)"
      R"("updated_at":"2024-01-01T00:00:00Z"})";
  SavingsGoal g = from_json<SavingsGoal>(text);
  EXPECT_EQ(g.row_version, 1);
  EXPECT_EQ(g.status, GoalStatus::Paused);
  EXPECT_FALSE(g.target_date);
}

}  // namespace
}  // namespace vk::models
