// The recurring-item commands through the dispatcher.
#include <gtest/gtest.h>

#include "database/repository/accounts_store.h"
#include "database/repository/categories_store.h"
#include "planning_fixture.h"

namespace vk::commands {
namespace {

using models::TransactionType;
using testing::Json;
using testing::OpenBudget;
using testing::OrderedJson;

// Builds the smallest request that create_recurring accepts in these tests. The start date also
// serves as the first due date, which the tests of upcoming items and bill reminders use to place
// an item on a chosen day. Optional fields are added afterwards under the "request" key.
Json item_request(const std::string& account, const std::string& description, const char* amount,
                  const char* frequency, const char* start, const char* type = "expense") {
  return {{"request",
           {{"account_id", account},
            {"transaction_type", type},
            {"amount", amount},
            {"description", description},
            {"frequency", frequency},
            {"start_date", start}}}};
}

std::string create(OpenBudget& b, const Json& request) {
  return b.app.ok("create_recurring", request)["id"];
}

TEST(RecurringCommands, CreateAndUpdateValidateAlikeAndUpdateReadsBack) {
  OpenBudget b;
  const std::string acc = b.add_account("Checking");
  const std::string id = create(b, item_request(acc, "Rent", "1200.00", "monthly", "2025-04-01"));
  // A full snapshot. Comparing whole records after each refusal also catches a changed version or
  // time stamp, not just a changed field.
  const OrderedJson before = b.app.ok("get_recurring_by_id", {{"id", id}});

  // The same change is merged into an update and into a create request, so its keys must mean the
  // same to both commands.
  struct Refusal {
    Json change;
    const char* text;
  };
  // The values sit at the edges of the rules. A description of blanks counts as empty, "0.00" is
  // still zero, and 0 and 32 are the first days outside 1 to 31. The end date 2025-03-31 is one
  // day before the item's next due date, 2025-04-01.
  const std::vector<Refusal> refusals = {
      {{{"description", " \t"}}, "Invalid data: Give the scheduled transaction a description."},
      {{{"amount", "0.00"}},
       "Invalid data: The amount must be more than zero. Choose Expense or Income for the "
       "direction."},
      {{{"amount", "-5"}},
       "Invalid data: The amount must be more than zero. Choose Expense or Income for the "
       "direction."},
      {{{"day_of_month", 0}}, "Invalid data: The day of the month must be between 1 and 31."},
      {{{"day_of_month", 32}}, "Invalid data: The day of the month must be between 1 and 31."},
      {{{"end_date", "2025-03-31"}},
       "Invalid data: The next due date is after the end date, so nothing would ever be due. "
       "Move the end date later, or clear it."},
  };
  for (const auto& r : refusals) {
    Json request = r.change;
    // The id goes into a copy, so that the change itself stays free of it and can be reused for
    // the create request below.
    request["id"] = id;
    EXPECT_EQ(b.app.err("update_recurring", {{"request", request}}), r.text) << r.change.dump();
    EXPECT_EQ(b.app.ok("get_recurring_by_id", {{"id", id}}), before) << r.change.dump();
    // A new item breaking the same rule is refused with the same sentence
    // and stores nothing (an end date is checked against the start date).
    Json create = item_request(acc, "Rent", "1200.00", "monthly", "2025-04-01");
    // Overwriting single keys of a valid request means that only the rule under test is broken.
    // Inside this loop the local variable hides the helper function of the same name.
    for (const auto& [key, value] : r.change.items()) create["request"][key] = value;
    EXPECT_EQ(b.app.err("create_recurring", create), r.text) << r.change.dump();
  }
  // Only the first item is there, so none of the refused create requests left a row behind.
  EXPECT_EQ(b.app.ok("get_recurring").size(), 1u);
  // Finer amounts than every other amount may have are refused on both.
  const std::string too_fine =
      "Invalid data: an amount may have at most 18 digits after the decimal point";
  // The amount is above zero, so the more-than-zero rule does not stop it and the digit limit has
  // to.
  EXPECT_EQ(b.app.err("create_recurring",
                      item_request(acc, "Fine", "0.0000000000000000001", "monthly", "2025-04-01")),
            too_fine);
  EXPECT_EQ(b.app.err("update_recurring",
                      {{"request", {{"id", id}, {"amount", "0.0000000000000000001"}}}}),
            too_fine);

  OrderedJson updated = b.app.ok(
      "update_recurring", {{"request", {{"id", id}, {"amount", "1250.00"}, {"day_of_month", 31}}}});
  EXPECT_EQ(updated["amount"], "1250.00");
  EXPECT_EQ(updated["day_of_month"], 31);
  EXPECT_EQ(updated["row_version"], 2);  // read back after the write
  // Unlike update_budget and update_goal, this command replies with the stored record, so a fresh
  // read must equal it. Version 2 also confirms that the refused updates before it were not
  // counted.
  EXPECT_EQ(b.app.ok("get_recurring_by_id", {{"id", id}}), updated);

  for (const char* command : {"get_recurring_by_id", "deactivate_recurring"})
    EXPECT_EQ(b.app.err(command, {{"id", "missing"}}), "Record not found") << command;
  EXPECT_EQ(b.app.err("update_recurring", {{"request", {{"id", "missing"}, {"amount", "1"}}}}),
            "Record not found");
  const std::string fk =
      b.app.err("create_recurring", item_request("no-account", "X", "1", "monthly", "2025-04-01"));
  // An unknown account is refused by the database, so only the start of the message is fixed.
  EXPECT_EQ(fk.rfind("SQLite error: ", 0), 0u) << fk;
}

TEST(RecurringCommands, DeactivatingTwiceKeepsOneRecordAndTheSummaryCountsItOnce) {
  OpenBudget b;
  const std::string acc = b.add_account("Checking");
  const std::string tv =
      create(b, item_request(acc, "Streaming", "15.00", "monthly", "2025-04-01"));
  const std::string gym = create(b, item_request(acc, "Gym", "2.50", "weekly", "2025-04-01"));
  const std::string pay =
      create(b, item_request(acc, "Salary", "3000", "monthly", "2025-04-01", "income"));

  // With nothing cancelled, the summary is a zero total and an empty list, not an error.
  OrderedJson empty = b.app.ok("get_savings_summary");
  EXPECT_EQ(empty["total_yearly_savings"], "0");
  EXPECT_EQ(empty["cancelled_count"], 0);
  EXPECT_TRUE(empty["cancelled_subscriptions"].empty());

  OrderedJson first = b.app.ok("deactivate_recurring", {{"id", tv}, {"reason", "too dear"}});
  // Twelve monthly payments of 15.00 make 180.00 a year.
  EXPECT_EQ(first["estimated_yearly_savings"], "180.00");
  EXPECT_EQ(first["reason"], "too dear");
  EXPECT_EQ(first["cancelled_at"], "2025-03-14");
  // The second call succeeds and returns the first cancellation unchanged, so its new reason is
  // dropped.
  OrderedJson again = b.app.ok("deactivate_recurring", {{"id", tv}, {"reason", "clicked twice"}});
  EXPECT_EQ(again, first);

  // A weekly payment is counted 52 times: 2.50 x 52 = 130.00.
  EXPECT_EQ(
      b.app.ok("deactivate_recurring", {{"id", gym}, {"reason", ""}})["estimated_yearly_savings"],
      "130.00");
  OrderedJson income = b.app.ok("deactivate_recurring", {{"id", pay}});
  EXPECT_EQ(income["estimated_yearly_savings"], "0");  // stopping an income saves nothing
  EXPECT_EQ(income["amount"], "3000");
  // A reason that is left out is reported as null.
  EXPECT_EQ(income["reason"], nullptr);

  EXPECT_TRUE(b.app.ok("get_recurring").empty());
  // Deactivated items leave the list but stay readable by id.
  EXPECT_EQ(b.app.ok("get_recurring_by_id", {{"id", tv}})["is_active"], false);
  // Four calls on three items leave three records, because the repeated one added none.
  EXPECT_EQ(b.app.ok("get_cancelled_subscriptions").size(), 3u);

  OrderedJson summary = b.app.ok("get_savings_summary");
  // 180.00 for the streaming, 130.00 for the gym and 0 for the salary. Had the repeated call been
  // stored as well, the total would be 490.00.
  EXPECT_EQ(summary["total_yearly_savings"], "310.00");
  // The yearly total divided by 12, not rounded to cents: 310.00 / 12 has no finite decimal form.
  EXPECT_EQ(summary["total_monthly_savings"], "25.833333333333333333333333333");
  // The cancelled income is counted although it adds nothing to the savings.
  EXPECT_EQ(summary["cancelled_count"], 3);
  EXPECT_EQ(summary["cancelled_subscriptions"].size(), 3u);
}

TEST(RecurringCommands, AFailedDeactivationStoresNoCancellation) {
  OpenBudget b;
  const std::string acc = b.add_account("Checking");
  const std::string id = create(b, item_request(acc, "Paper", "9", "monthly", "2025-04-01"));
  // The trigger makes every update of a recurring item fail, so the item cannot be switched off.
  // The cancellation and the switch-off must succeed or fail together; otherwise the summary would
  // report savings for an item that is still active.
  b.with_db([](database::Connection& c) {
    c.execute_batch(
        "CREATE TRIGGER refuse_update BEFORE UPDATE ON recurring_transactions "
        "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  });
  const std::string text = b.app.err("deactivate_recurring", {{"id", id}});
  // The trigger's own message must reach the caller, which shows that the failure came from the
  // update and not from an earlier check.
  EXPECT_NE(text.find("refused by test"), std::string::npos) << text;
  EXPECT_TRUE(b.app.ok("get_cancelled_subscriptions").empty());
  EXPECT_EQ(b.app.ok("get_recurring_by_id", {{"id", id}})["is_active"], true);
}

TEST(UpcomingRecurringCommand, WindowOverdueItemsAndNames) {
  OpenBudget b;  // today 2025-03-14
  const std::string acc = b.add_account("Checking");
  const std::string old_acc = b.add_account("Old");
  const std::string cat = b.add_category("Bills");
  // The wanted due date is passed as the start date, since a new item first falls due on the day
  // it starts.
  auto item = [&](const std::string& account, const char* name, const char* next) {
    Json r = item_request(account, name, "10", "monthly", next);
    r["request"]["category_id"] = cat;
    return create(b, r);
  };
  item(acc, "Overdue", "2025-02-02");  // 40 days ago
  item(acc, "Today", "2025-03-14");
  item(old_acc, "Soon", "2025-04-13");  // 30 days ahead
  // 31 days ahead, one day past the default window.
  create(b, item_request(acc, "Later", "10", "monthly", "2025-04-14"));
  // Made without the lambda so that it has no category, and made last so that its place in the
  // list shows the sorting.
  const std::string plain = create(b, item_request(acc, "Tomorrow", "10", "monthly", "2025-03-15"));
  // The account is deleted only after its item has been created; the item must stay in the list.
  b.with_db([&](database::Connection& c) { database::repository::delete_account(c, old_acc); });

  // Joins each description with its day count, so that one comparison checks which items are
  // listed, their order and their distance from today.
  auto names = [&](Json args) {
    std::vector<std::string> out;
    for (const auto& u : b.app.ok("get_upcoming_recurring", args))
      out.push_back(u["recurring"]["description"].get<std::string>() + ":" +
                    std::to_string(u["days_until"].get<int64_t>()));
    return out;
  };
  using V = std::vector<std::string>;
  // Without an argument the window is 30 days and includes the last one, so Soon is in and Later
  // is out. The order is by due date, not by creation.
  EXPECT_EQ(names({}), (V{"Overdue:-40", "Today:0", "Tomorrow:1", "Soon:30"}));
  EXPECT_EQ(names({{"days", 0}}), (V{"Overdue:-40", "Today:0"}));
  // The window now ends on 2025-03-09, before today. Overdue was due earlier than that and stays,
  // while Today drops out.
  EXPECT_EQ(names({{"days", -5}}), (V{"Overdue:-40"}));

  OrderedJson list = b.app.ok("get_upcoming_recurring");
  EXPECT_EQ(list[0]["category_name"], "Bills");
  EXPECT_EQ(list[0]["account_name"], "Checking");
  EXPECT_EQ(list[0]["next_date"], "2025-02-02");
  // Index 2 is Tomorrow, the item without a category.
  EXPECT_EQ(list[2]["category_name"], nullptr);
  EXPECT_EQ(list[2]["recurring"]["id"], plain);
  // The name of a deleted account comes back as an empty string, whereas an absent category is
  // null. Callers have to handle both forms.
  EXPECT_EQ(list[3]["account_name"], "");

  // Both values fit the 32-bit argument, but adding them to today leaves the range of dates. The
  // command must report that and not wrap around to some other day.
  for (int32_t days : {INT32_MAX, INT32_MIN}) {
    const std::string refused = b.app.err("get_upcoming_recurring", {{"days", days}});
    EXPECT_EQ(refused.rfind("Date out of range: 2025-03-14 ", 0), 0u) << refused;
  }
}

// The defaults describe a monthly expense last seen on 2025-02-15 with no typical day. An override
// replaces a whole top-level value, so a new occurrence_dates array takes the place of the old one
// and is not merged with it.
Json detected(const std::string& account, Json overrides) {
  Json d = {{"description", "gym club"},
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
            {"suggested_category_id", "cat-suggested"}};
  d.update(overrides);
  return d;
}

TEST(RecurringFromDetected, NextOccurrenceAndStartDate) {
  // The expected start is the first occurrence date, or today when there are none; next is the due
  // date worked out from the overrides and the clock.
  struct Case {
    const char* today;
    Json overrides;
    const char* start;
    const char* next;
  };
  // A typical day must come after today: on 15 March the 15th moves on to April, while on the 14th
  // it is the next day. Day 31 is cut to the 28th. Without a typical day the step is a number of
  // days, not a calendar month: 2023-01-31 plus 30 days is 2023-03-02, but 2024-01-31 plus 30 is
  // 2024-03-01 because of the leap day. Counted from 2025-02-15, weekly adds 7, biweekly 14 and
  // quarterly 91 days, and daily takes the same 30 as monthly.
  const std::vector<Case> cases = {
      // A typical day: that day after today, at most the 28th.
      {"2025-03-14T10:00:00Z", {{"typical_day_of_month", 31}}, "2025-01-15", "2025-03-28"},
      {"2025-03-15T10:00:00Z", {{"typical_day_of_month", 15}}, "2025-01-15", "2025-04-15"},
      {"2025-03-14T10:00:00Z", {{"typical_day_of_month", 15}}, "2025-01-15", "2025-03-15"},
      {"2025-12-20T10:00:00Z", {{"typical_day_of_month", 15}}, "2025-01-15", "2026-01-15"},
      // Otherwise one step after the last date, even in the past.
      {"2025-03-14T10:00:00Z",
       {{"occurrence_dates", {"2023-01-01", "2023-01-31"}}},
       "2023-01-01",
       "2023-03-02"},
      {"2025-03-14T10:00:00Z",
       {{"occurrence_dates", {"2024-01-01", "2024-01-31"}}},
       "2024-01-01",
       "2024-03-01"},
      {"2025-03-14T10:00:00Z",
       {{"frequency", "yearly"}, {"occurrence_dates", {"2023-03-01", "2024-02-29"}}},
       "2023-03-01",
       "2025-02-28"},
      {"2025-03-14T10:00:00Z", {{"frequency", "weekly"}}, "2025-01-15", "2025-02-22"},
      {"2025-03-14T10:00:00Z", {{"frequency", "biweekly"}}, "2025-01-15", "2025-03-01"},
      {"2025-03-14T10:00:00Z", {{"frequency", "quarterly"}}, "2025-01-15", "2025-05-17"},
      {"2025-03-14T10:00:00Z", {{"frequency", "daily"}}, "2025-01-15", "2025-03-17"},
      // Nothing to go by: today.
      {"2025-03-14T23:59:00Z", {{"occurrence_dates", Json::array()}}, "2025-03-14", "2025-03-14"},
  };
  OpenBudget b;
  const std::string acc = b.add_account("Checking");
  for (const auto& c : cases) {
    // Must come before the command, since the typical-day cases and the case without dates are
    // worked out from today.
    b.clock.set(c.today);
    OrderedJson item =
        b.app.ok("create_recurring_from_detected", {{"detected", detected(acc, c.overrides)}});
    EXPECT_EQ(item["start_date"], c.start) << c.overrides.dump();
    EXPECT_EQ(item["next_occurrence"], c.next) << c.overrides.dump();
    // The reply must equal the stored record in full, not only in the two dates.
    EXPECT_EQ(b.app.ok("get_recurring_by_id", {{"id", item["id"]}}), item) << c.overrides.dump();
  }
  b.clock.set("2025-03-14T10:00:00Z");
  OrderedJson item = b.app.ok("create_recurring_from_detected",
                              {{"detected", detected(acc, {{"typical_day_of_month", 31}})}});
  // The item keeps the typical day as 31; the cut to the 28th applies only to its first next
  // occurrence.
  EXPECT_EQ(item["day_of_month"], 31);
  EXPECT_EQ(item["amount"], "29.99");
  EXPECT_EQ(item["description"], "gym club");
  EXPECT_EQ(item["payee"], "Gym Club Ltd");
  EXPECT_EQ(item["category_id"], nullptr);  // never the suggestion
  EXPECT_EQ(item["reminder_days"], 3);
  EXPECT_EQ(item["auto_post"], false);
  EXPECT_EQ(item["end_date"], nullptr);
  EXPECT_EQ(item["row_version"], 1);
}

TEST(RecurringFromDetected, RefusesImpossibleDaysAndDatesAndStoresNothing) {
  OpenBudget b;
  const std::string acc = b.add_account("Checking");
  // 0 and 32 are just outside the range. 4294967295 is the largest unsigned 32-bit number; it must
  // get the same sentence and not be read as some other day.
  for (int64_t d : {0LL, 32LL, 4294967295LL}) {
    EXPECT_EQ(b.app.err("create_recurring_from_detected",
                        {{"detected", detected(acc, {{"typical_day_of_month", d}})}}),
              "Invalid data: The day of the month must be between 1 and 31.")
        << d;
  }
  const std::string refused =
      b.app.err("create_recurring_from_detected",
                {{"detected",
                  detected(acc, {{"frequency", "weekly"}, {"occurrence_dates", {"9999-12-28"}}})}});
  // Seven days after 9999-12-28 would be 10000-01-04. The message names the date and the step, and
  // the text after them is left open.
  EXPECT_EQ(refused.rfind("Date out of range: 9999-12-28 plus 7 days", 0), 0u) << refused;
  // Checked once at the end, so it covers the refused days as well as the refused date.
  EXPECT_TRUE(b.app.ok("get_recurring").empty());
}

TEST(DetectRecurringPatterns, FindsStoredPaymentsAndTheirCandidateRoundTrips) {
  OpenBudget b;
  // With no transactions the reply is an empty list, not an error.
  EXPECT_TRUE(b.app.ok("detect_recurring_patterns").empty());
  const std::string acc = b.add_account("Checking");
  const std::string cat = b.add_category("Streaming");
  b.with_db([&](database::Connection& c) {
    // The rule looks for "flix" in the description and has to match "NETFLIX" despite the
    // different case. It is the source of the suggested category expected below, as the payments
    // themselves have none.
    database::repository::create_category_rule(
        c, models::CategoryRule::create(cat, "flix", "description"));
  });
  // The dates are exactly 30 days apart, which makes the series a clear monthly one.
  for (const char* d : {"2024-11-03", "2024-12-03", "2025-01-02", "2025-02-01"})
    b.add_tx(acc, TransactionType::Expense, "12.99", d, "NETFLIX #4411");
  // A single payment shows no rhythm, so it must not turn up as a second pattern.
  b.add_tx(acc, TransactionType::Expense, "3", "2025-01-09", "Coffee");

  OrderedJson found = b.app.ok("detect_recurring_patterns");
  ASSERT_EQ(found.size(), 1u);
  // The stored text "NETFLIX #4411" is reported in lower case and without the number.
  EXPECT_EQ(found[0]["description"], "netflix");
  EXPECT_EQ(found[0]["frequency"], "monthly");
  EXPECT_EQ(found[0]["occurrence_count"], 4);
  EXPECT_EQ(found[0]["suggested_category_id"], cat);

  // The detected entry is sent back as it came, with only the JSON type converted. The field names
  // in the detection reply must therefore stay the same as those that the create command reads.
  OrderedJson item =
      b.app.ok("create_recurring_from_detected", {{"detected", models::to_sorted(found[0])}});
  // The start is the oldest of the four payments, not the newest and not today.
  EXPECT_EQ(item["start_date"], "2024-11-03");
  EXPECT_EQ(item["amount"], "12.99");
  EXPECT_EQ(b.app.ok("get_recurring").size(), 1u);
}

TEST(BillRemindersCommand, SevenDaysUnlessToldOtherwise) {
  OpenBudget b;  // today 2025-03-14
  const std::string acc = b.add_account("Checking");
  // These two items lie 7 and 8 days ahead, on either side of the default window's end.
  create(b, item_request(acc, "Week", "5", "monthly", "2025-03-21"));
  create(b, item_request(acc, "Eight", "5", "monthly", "2025-03-22"));
  const std::string quiet = create(b, item_request(acc, "Quiet", "5", "monthly", "2025-03-15"));
  // An explicit null clears the reminder setting here, whereas a null end date in update_budget
  // keeps the stored value. Quiet is due tomorrow, so only the cleared setting can keep it out of
  // the list.
  b.app.ok("update_recurring", {{"request", {{"id", quiet}, {"reminder_days", nullptr}}}});

  OrderedJson seven = b.app.ok("get_bill_reminders");
  ASSERT_EQ(seven.size(), 1u);
  EXPECT_EQ(seven[0]["description"], "Week");
  EXPECT_EQ(seven[0]["days_until"], 7);
  EXPECT_EQ(seven[0]["account_name"], "Checking");
  // One more day adds Eight; Quiet stays out however wide the window is.
  EXPECT_EQ(b.app.ok("get_bill_reminders", {{"daysAhead", 8}}).size(), 2u);
  // A negative window is accepted and simply finds nothing here.
  EXPECT_TRUE(b.app.ok("get_bill_reminders", {{"daysAhead", -1}}).empty());
  const std::string refused = b.app.err("get_bill_reminders", {{"daysAhead", INT32_MAX}});
  // The largest 32-bit number is a valid argument, but the window's end would lie past the
  // calendar, so the command refuses it.
  EXPECT_EQ(refused.rfind("Date out of range: ", 0), 0u) << refused;
}

}  // namespace
}  // namespace vk::commands
