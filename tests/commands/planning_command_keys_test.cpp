// The argument keys and the frame of the planning, report, recurring and
// notification commands: every required key is named when it is missing,
// and every database command refuses before a budget is open.
#include <gtest/gtest.h>

#include "commands_support.h"

namespace vk::commands {
namespace {

using testing::App;
using testing::Json;
using testing::TempDir;

// One row serves one of two tests, chosen by missing. A row with a key there must fail on its
// arguments, and a row with null must get past them and fail on the closed database. A command
// with two required keys can take two rows, each leaving out a different one, as
// get_cash_flow_report does.
struct Call {
  const char* command;
  Json args;
  const char* missing;  // the key the error must name; null when none is missing
};

// The table is built on the first call and then shared by reference, so the tests must not depend
// on changing it.
const std::vector<Call>& calls() {
  static const std::vector<Call> c = {
      {"create_budget", Json::object(), "request"},
      {"get_budgets", Json::object(), nullptr},
      {"get_budget", Json::object(), "id"},
      {"update_budget", Json::object(), "request"},
      {"delete_budget", Json::object(), "id"},
      {"get_budget_status", Json::object(), nullptr},
      {"create_goal", Json::object(), "request"},
      {"get_goals", Json::object(), nullptr},
      {"get_goal", Json::object(), "id"},
      {"update_goal", Json::object(), "request"},
      {"update_goal_progress", {{"id", "g"}}, "amount"},
      {"delete_goal", Json::object(), "id"},
      {"get_spending_by_category", Json::object(), nullptr},
      {"get_monthly_trends", Json::object(), nullptr},
      {"get_cash_flow_report", {{"startDate", "2025-01-01"}}, "endDate"},
      {"get_cash_flow_report", {{"endDate", "2025-01-01"}}, "startDate"},
      {"create_recurring", Json::object(), "request"},
      {"get_recurring", Json::object(), nullptr},
      {"get_recurring_by_id", Json::object(), "id"},
      {"update_recurring", Json::object(), "request"},
      {"get_upcoming_recurring", Json::object(), nullptr},
      {"detect_recurring_patterns", Json::object(), nullptr},
      {"create_recurring_from_detected", Json::object(), "detected"},
      {"deactivate_recurring", {{"reason", "too dear"}}, "id"},
      {"get_cancelled_subscriptions", Json::object(), nullptr},
      {"get_savings_summary", Json::object(), nullptr},
      {"get_bill_reminders", Json::object(), nullptr},
      {"check_and_send_notifications", {{"showAmount", true}}, "daysBefore"},
      {"check_and_send_notifications", {{"daysBefore", 3}}, "showAmount"},
      {"send_bill_notification", {{"title", "t"}}, "body"},
      {"send_bill_notification", {{"body", "b"}}, "title"},
  };
  return c;
}

TEST(PlanningCommandKeys, AMissingRequiredKeyIsNamedAndNothingRuns) {
  TempDir dir;
  App app(dir.path());
  for (const auto& call : calls()) {
    if (call.missing == nullptr) continue;
    // init_app has not been called here. Getting the argument error instead of "Database not
    // initialized" shows that the arguments are read before the database is looked for.
    const std::string text = app.err(call.command, call.args);
    const std::string expected =
        std::string("invalid args `") + call.missing + "` for command `" + call.command + "`";
    // rfind with position 0 can match only at the start, so this is a prefix test; whatever
    // follows the command name in the message is left open.
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
  }
}

TEST(PlanningCommandKeys, EveryDatabaseCommandNeedsAnOpenBudget) {
  TempDir dir;
  App app(dir.path());
  for (const auto& call : calls()) {
    // A row that lacks a key would stop at the argument error and never reach the database check.
    if (call.missing != nullptr) continue;
    EXPECT_EQ(app.err(call.command, call.args), "Database not initialized") << call.command;
  }
  // Commands with required keys need complete arguments to get as far as the database check. The
  // id need not exist, since no store is open to look it up in.
  Json full = {{"id", "x"}, {"amount", "1"}};
  EXPECT_EQ(app.err("update_goal_progress", full), "Database not initialized");
  // No reason is given, so this also shows that the reason is optional.
  EXPECT_EQ(app.err("deactivate_recurring", {{"id", "x"}}), "Database not initialized");
  EXPECT_EQ(
      app.err("get_cash_flow_report", {{"startDate", "2025-01-01"}, {"endDate", "2025-01-02"}}),
      "Database not initialized");
  EXPECT_EQ(app.err("check_and_send_notifications", {{"daysBefore", 1}, {"showAmount", true}}),
            "Database not initialized");
}

TEST(PlanningCommandKeys, ValuesOfTheWrongKindAreRefused) {
  TempDir dir;
  App app(dir.path());
  app.ok("init_app");
  // Each row holds exactly one argument, because the loop takes the first key as the one the error
  // must name. 2025-02-30 has the right shape but is no real day, and 4294967296 is 2 to the power
  // 32, which would turn into 0 if it were cut to 32 bits.
  const std::vector<std::pair<const char*, Json>> bad = {
      {"get_monthly_trends", {{"months", -1}}},
      {"get_monthly_trends", {{"months", 1.5}}},
      {"get_budget_status", {{"asOfDate", "2025-02-30"}}},
      {"get_spending_by_category", {{"startDate", "yesterday"}}},
      {"get_upcoming_recurring", {{"days", 4294967296LL}}},
      {"get_bill_reminders", {{"daysAhead", "7"}}},
  };
  for (const auto& [command, args] : bad) {
    const std::string text = app.err(command, args);
    EXPECT_EQ(text.rfind("invalid args `" + args.begin().key() + "` for command `" + command, 0),
              0u)
        << text;
  }
}

}  // namespace
}  // namespace vk::commands
