// Recurring items through the registry: versions and stamps, the update's
// three kinds of refusal in their order, cancelling, turning a detected
// payment into an item, and the day counts of the upcoming list and the
// bill reminders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "planning_support.h"

using namespace vk::boundary;
using namespace vk::boundary::testing;
using namespace vk::boundary::testing::plan;

namespace {

// Runs the recurring operations through the registry against a new budget per test, with the clock
// held at one noon so that due dates and horizons come out as fixed strings. A test sets up items
// as the local owner or Ana, makes the call in question, then compares the reply, the row's stamps
// read straight from the table, and the notices that followed. The sequence number has to be taken
// just before that call, because setup writes move it too. Where a call is refused, an unmoved
// sequence number shows that nothing was announced.
constexpr const char* kToday = "2024-06-15";

// Members are built in this order and destroyed in reverse. The day comes first, so the clock is
// already fixed when the account is made and is released last; the account needs the budget, so it
// must stay below it.
struct RecurringOps : ::testing::Test {
  FixedDay day{kToday};
  Budget budget;
  Registry registry = build_registry();
  Actor local = Actor::local_owner();
  // Write access to Planning is all she holds, and it is enough for the operations here. Her id
  // differs from "local", so a stamp shows which of the two made a change.
  Actor ana = person("u-ana", "Ana", Grants{{Area::Planning, Access::Write}});
  std::string account = add_account(budget.db);

  Response call(const Actor& a, const std::string& op, Json args = nullptr) {
    return budget.call(registry, a, op, std::move(args));
  }
  // Passes the item rules as it stands, so a test can change one value and know what caused the
  // refusal. The amount of 1200 a month is also what the yearly saving is worked out from later.
  Json request(const std::string& start = kToday, const std::string& description = "Rent") {
    return {{"account_id", account},      {"transaction_type", "expense"}, {"amount", "1200"},
            {"description", description}, {"frequency", "monthly"},        {"start_date", start}};
  }
  // Acts as the local owner whoever the test uses afterwards, so an item made here starts with
  // stamps {2, "local", "local"} and a later stamp by Ana would stand out.
  std::string create(const Json& req) {
    return ok(call(local, "create_recurring", {{"request", req}}))["id"].get<std::string>();
  }
  // The three values are the row version, who created the row and who last stamped it.
  Stamps stamps(const std::string& id) {
    return stamps_of(budget.db, "recurring_transactions", id);
  }
};

TEST_F(RecurringOps, CreateAndUpdateStampAndReplyWithTheItemAsStored) {
  uint64_t seq = budget.seq();
  Json created = ok(call(ana, "create_recurring", {{"request", request()}}));
  std::string id = created["id"];
  // Stamping takes a version step of its own, so a stamped create ends at 2 and the stamped update
  // below goes from 2 to 4. An unstamped change, such as cancelling, adds only one.
  EXPECT_EQ(created["row_version"], 2);
  EXPECT_EQ(created["next_occurrence"], kToday);
  EXPECT_EQ(stamps(id), (Stamps{2, "u-ana", "u-ana"}));
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{changed("recurring", id)});

  seq = budget.seq();
  // The expected version equals the stored 2, so the guard lets the update through.
  Json args = {{"request", {{"id", id}, {"amount", "1250"}, {"payee", nullptr}}},
               {"expected_row_version", 2}};
  Json updated = ok(call(local, "update_recurring", args));
  EXPECT_EQ(updated["row_version"], 4);
  EXPECT_EQ(updated["amount"], "1250");
  EXPECT_EQ(stamps(id), (Stamps{4, "u-ana", "local"}));
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{changed("recurring", id)});
  // A separate read must equal the update's reply in full. A reply taken before the stamp would
  // still carry the version from before it and differ here.
  EXPECT_EQ(ok(call(ana, "get_recurring_by_id", {{"id", id}})), updated);
}

TEST_F(RecurringOps, ACreateIsRefusedByTheItemsRulesAsAnUpdateIs) {
  struct Case {
    Json change;
    std::string sentence;
  };
  // The first case breaks two rules at once and pins their order: the description is reported, not
  // the amount. "0.00" shows that zero is judged by value, not by spelling. The end date is one
  // day before the first due date of 2024-06-15. The last amount is above zero, so it passes that
  // rule and is refused for its digits instead.
  const std::vector<Case> cases = {
      {{{"description", " "}, {"amount", "0"}}, "Give the scheduled transaction a description."},
      {{{"amount", "-45"}},
       "The amount must be more than zero. Choose Expense or Income for the direction."},
      {{{"amount", "0.00"}},
       "The amount must be more than zero. Choose Expense or Income for the direction."},
      {{{"day_of_month", 32}}, "The day of the month must be between 1 and 31."},
      {{{"end_date", "2024-06-14"}},
       "The next due date is after the end date, so nothing would ever be due. Move the end date "
       "later, or clear it."},
      {{{"amount", "0.0000000000000000001"}},
       "Invalid data: an amount may have at most 18 digits after the decimal point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change.dump());
    Json req = request();
    // Replaces the amount or description of a newly built request, or adds a day or end date it
    // lacks. Rebuilding the request each round keeps one case's bad value out of the next.
    for (const auto& [key, value] : c.change.items()) req[key] = value;
    uint64_t seq = budget.seq();
    Response r = call(ana, "create_recurring", {{"request", req}});
    EXPECT_EQ(refusal(r).kind(), ErrorKind::Invalid);
    EXPECT_EQ(r.sentence(), c.sentence);
    EXPECT_EQ(budget.seq(), seq);
  }
  EXPECT_EQ(count_rows(budget.db, "recurring_transactions"), 0);
}

TEST_F(RecurringOps, AnUpdateIsRefusedByTheGuardThenTheReadThenTheItemsRules) {
  std::string id = create(request());
  struct Case {
    std::string label;
    Json args;
    ErrorKind kind;
    std::string sentence;
  };
  // Leaves the version key out altogether when none is given, which is how a caller asks for an
  // update without the guard.
  auto upd = [](Json req, Json expected = nullptr) {
    Json a = {{"request", std::move(req)}};
    if (!expected.is_null()) a["expected_row_version"] = expected;
    return a;
  };
  // The sentences tell which step refused. A missing id with an expected version is stopped by the
  // guard and called a recurring payment; without one it gets as far as the read and is called a
  // scheduled transaction. Two cases carry a second bad value to fix the order of the rules:
  // description before amount, and amount before day.
  const std::vector<Case> cases = {
      {"stale", upd({{"id", id}, {"amount", "5"}}, 1), ErrorKind::Stale,
       "This recurring payment was changed by someone else while you were editing it (you "
       "started from version 1, it is now version 2). Reopen it to see their changes."},
      {"gone, guarded", upd({{"id", "nope"}}, 2), ErrorKind::Invalid,
       "That recurring payment has been deleted."},
      {"gone", upd({{"id", "nope"}}), ErrorKind::Invalid,
       "That scheduled transaction has been deleted."},
      // The guard comes before the rules: a stale edit with a bad value is stale.
      {"stale before rules", upd({{"id", id}, {"amount", "0"}}, 7), ErrorKind::Stale,
       "This recurring payment was changed by someone else while you were editing it (you "
       "started from version 7, it is now version 2). Reopen it to see their changes."},
      {"description", upd({{"id", id}, {"description", "  "}, {"amount", "0"}}), ErrorKind::Invalid,
       "Give the scheduled transaction a description."},
      {"amount", upd({{"id", id}, {"amount", "-3"}, {"day_of_month", 40}}), ErrorKind::Invalid,
       "The amount must be more than zero. Choose Expense or Income for the direction."},
      {"day", upd({{"id", id}, {"day_of_month", 0}}), ErrorKind::Invalid,
       "The day of the month must be between 1 and 31."},
      {"end", upd({{"id", id}, {"end_date", "2024-06-01"}}), ErrorKind::Invalid,
       "The next due date is after the end date, so nothing would ever be due. Move the end date "
       "later, or clear it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    uint64_t seq = budget.seq();
    Response r = call(ana, "update_recurring", c.args);
    EXPECT_EQ(refusal(r).kind(), c.kind);
    EXPECT_EQ(r.sentence(), c.sentence);
    // The item must still be at version 2 after every case. The cases share it, and the stale
    // sentences quote that number.
    EXPECT_EQ(stamps(id), (Stamps{2, "local", "local"}));
    EXPECT_EQ(budget.seq(), seq);
  }
}

TEST_F(RecurringOps, AMissingAccountOrCategoryStoresNothing) {
  Json no_account = request();
  no_account["account_id"] = "no-such-account";
  Json no_category = request();
  no_category["category_id"] = "no-such-category";
  // This valid item is the one row that the count at the end expects, so a row left by either
  // failed create would make it 2.
  std::string id = create(request());
  for (const Json& args : {Json{{"request", no_account}}, Json{{"request", no_category}}}) {
    uint64_t seq = budget.seq();
    Response r = call(ana, "create_recurring", args);
    // An unknown account or category is caught by the database, not by the item rules, so it
    // reaches the caller as an internal error and not as an invalid request.
    EXPECT_EQ(refusal(r).kind(), ErrorKind::Internal);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the sentence is SQLite's own wording and is left open.
    EXPECT_EQ(r.sentence().rfind("SQLite error: ", 0), 0u) << r.sentence();
    EXPECT_EQ(budget.seq(), seq);
  }
  Response r = call(ana, "update_recurring",
                    {{"request", {{"id", id}, {"category_id", "no-such-category"}}}});
  EXPECT_EQ(r.sentence().rfind("SQLite error: ", 0), 0u) << r.sentence();
  EXPECT_EQ(count_rows(budget.db, "recurring_transactions"), 1);
  // The failed update leaves no trace either: neither a version step nor Ana as the last editor.
  EXPECT_EQ(stamps(id), (Stamps{2, "local", "local"}));
}

TEST_F(RecurringOps, CancellingRecordsOneSavingWithoutAStampAndCanRevive) {
  std::string id = create(request());
  uint64_t seq = budget.seq();
  Json args = {{"id", id}, {"reason", "Moved out"}};
  Json cancelled = ok(call(ana, "deactivate_recurring", args));
  EXPECT_EQ(cancelled["recurring_id"], id);
  EXPECT_EQ(cancelled["cancelled_at"], kToday);
  EXPECT_EQ(cancelled["reason"], "Moved out");
  // 1200 a month times 12 months.
  EXPECT_EQ(cancelled["estimated_yearly_savings"], "14400");
  // One step, from 2 to 3, and the last editor is still "local" although Ana cancelled: the row
  // changed but was not stamped.
  EXPECT_EQ(stamps(id), (Stamps{3, "local", "local"}));
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{changed("recurring", id)});

  // Asked again, the earlier record stands: one saving, not two.
  EXPECT_EQ(ok(call(ana, "deactivate_recurring", args)), cancelled);
  // A second record would show here as two entries, and in the summary below as a count of 2 and a
  // total of 28800.
  EXPECT_EQ(ok(call(ana, "get_cancelled_subscriptions")), Json::array({cancelled}));
  Json summary = ok(call(ana, "get_savings_summary", "anything"));
  EXPECT_EQ(summary["cancelled_count"], 1);
  EXPECT_EQ(summary["total_yearly_savings"], "14400");
  // The cancelled item leaves the list but its row stays, which is what lets the update below
  // revive it.
  EXPECT_EQ(ok(call(ana, "get_recurring")), Json::array());

  // An update brings the item back.
  Json revived =
      ok(call(ana, "update_recurring", {{"request", {{"id", id}, {"is_active", true}}}}));
  EXPECT_EQ(revived["is_active"], true);
  EXPECT_EQ(ok(call(ana, "get_recurring")).size(), 1u);

  // An id without a row is the store's refusal, and nothing is announced.
  seq = budget.seq();
  Response r = call(ana, "deactivate_recurring", {{"id", "nope"}});
  EXPECT_EQ(refusal(r).kind(), ErrorKind::Internal);
  EXPECT_EQ(r.sentence(), "Record not found");
  EXPECT_EQ(budget.seq(), seq);
  // Arguments that cannot be read, a missing id or a reason that is not text, are invalid, unlike
  // the well-formed but unknown id above.
  for (const Json& bad : {Json::object(), Json{{"id", id}, {"reason", 5}}})
    EXPECT_EQ(refusal(call(ana, "deactivate_recurring", bad)).kind(), ErrorKind::Invalid);
}

TEST_F(RecurringOps, ADetectedPaymentBecomesAStampedItem) {
  Json detected = {{"description", "Netflix"},
                   {"payee", nullptr},
                   {"frequency", "monthly"},
                   {"average_amount", "15.99"},
                   {"amount_is_consistent", true},
                   {"transaction_type", "expense"},
                   {"occurrence_count", 3},
                   {"occurrence_dates", {"2024-03-20", "2024-04-20", "2024-05-20"}},
                   {"typical_day_of_month", 20},
                   {"confidence", 0.9},
                   {"account_id", account},
                   {"category_id", nullptr},
                   {"suggested_category_id", nullptr}};
  uint64_t seq = budget.seq();
  Json item = ok(call(ana, "create_recurring_from_detected", {{"detected", detected}}));
  std::string id = item["id"];
  EXPECT_EQ(item["row_version"], 2);
  // The payment was last seen on 20 May and falls on day 20, so from 15 June the next one is 20
  // June. The start date stays at the first sighting, 20 March.
  EXPECT_EQ(item["next_occurrence"], "2024-06-20");
  EXPECT_EQ(item["start_date"], "2024-03-20");
  EXPECT_EQ(stamps(id), (Stamps{2, "u-ana", "u-ana"}));
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{changed("recurring", id)});

  // A typical day that no month has is the item's own refusal, and nothing is stored.
  for (Json day : {Json(0), Json(32), Json(4000000000u)}) {
    // 4000000000 does not fit a signed 32-bit integer, yet it must meet the same range rule as 0
    // and 32 and not wrap into some other value.
    detected["typical_day_of_month"] = day;
    seq = budget.seq();
    Response r = call(ana, "create_recurring_from_detected", {{"detected", detected}});
    EXPECT_EQ(refusal(r).kind(), ErrorKind::Invalid) << day;
    EXPECT_EQ(r.sentence(), "The day of the month must be between 1 and 31.");
    EXPECT_EQ(budget.seq(), seq);
  }
  // Only the first conversion left a row; the three refused days added none.
  EXPECT_EQ(count_rows(budget.db, "recurring_transactions"), 1);
  EXPECT_EQ(refusal(call(ana, "create_recurring_from_detected", {{"detected", "x"}})).kind(),
            ErrorKind::Invalid);
}

// Items due two days ago, today and in 2, 4, 6, 10 and 40 days.
TEST_F(RecurringOps, DayCountsChooseTheHorizonAndNeverRefuseAnUnreadableRecord) {
  for (const char* start : {"2024-06-13", "2024-06-15", "2024-06-17", "2024-06-19", "2024-06-21",
                            "2024-06-25", "2024-07-25"})
    create(request(start, std::string("Due ") + start));
  // The upcoming list calls its date next_date and the reminders call theirs due_date. Dates are
  // kept in reply order, so the comparisons below check the sorting as well.
  auto due = [&](const std::string& op, const Json& args) {
    std::vector<std::string> dates;
    for (const auto& e : ok(call(ana, op, args)))
      dates.push_back(e.contains("next_date") ? e["next_date"] : e["due_date"]);
    return dates;
  };
  using Dates = std::vector<std::string>;
  // What the default horizon yields: it reaches the item 10 days ahead but not the one at 40, and
  // it includes the item already two days overdue.
  const Dates to30 = {"2024-06-13", "2024-06-15", "2024-06-17",
                      "2024-06-19", "2024-06-21", "2024-06-25"};
  struct Case {
    std::string op;
    Json args;
    Dates dates;
  };
  // The last day counts: 4 days from 15 June takes in 19 June. Text and 4.0 are not read as whole
  // numbers, so the default applies. Reminders start at today and leave out the overdue item;
  // their default reaches 6 days but not 10. They also know daysAhead, which wins over days: 5
  // reaches 19 June where 3 stops at 17 June. The upcoming list ignores that key.
  const std::vector<Case> cases = {
      {"get_upcoming_recurring", nullptr, to30},
      {"get_upcoming_recurring", {{"daysAhead", 5}}, to30},
      {"get_upcoming_recurring", {{"days", 0}}, {"2024-06-13", "2024-06-15"}},
      {"get_upcoming_recurring",
       {{"days", 4}},
       {"2024-06-13", "2024-06-15", "2024-06-17", "2024-06-19"}},
      {"get_upcoming_recurring", {{"days", "4"}}, to30},
      {"get_upcoming_recurring", {{"days", 4.0}}, to30},
      {"get_bill_reminders", nullptr, {"2024-06-15", "2024-06-17", "2024-06-19", "2024-06-21"}},
      {"get_bill_reminders",
       Json::object(),
       {"2024-06-15", "2024-06-17", "2024-06-19", "2024-06-21"}},
      {"get_bill_reminders", {{"days", 3}}, {"2024-06-15", "2024-06-17"}},
      {"get_bill_reminders",
       {{"daysAhead", 5}, {"days", 3}},
       {"2024-06-15", "2024-06-17", "2024-06-19"}},
      // One unreadable key drops the whole record, the good one beside it included.
      {"get_bill_reminders",
       {{"daysAhead", "5"}, {"days", 3}},
       {"2024-06-15", "2024-06-17", "2024-06-19", "2024-06-21"}},
      {"get_bill_reminders", {{"days", -1}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(due(c.op, c.args), c.dates) << c.op << " " << c.args.dump();

  // A count whose horizon leaves the calendar is refused, never a crash.
  for (const char* op : {"get_upcoming_recurring", "get_bill_reminders"}) {
    // These are the ends of the 32-bit range. The lower one is written as a subtraction because
    // 2147483648 itself does not fit an int before the minus sign is applied.
    for (Json n : {Json(2147483647), Json(-2147483647 - 1)}) {
      if (std::string(op) == "get_bill_reminders" && n < 0) continue;  // negative: none due
      Response r = call(ana, op, {{"days", n}});
      EXPECT_EQ(refusal(r).kind(), ErrorKind::Invalid) << op << " " << n;
      EXPECT_EQ(r.sentence(),
                "That number of days reaches beyond the supported calendar (0000-01-01 to "
                "9999-12-31).");
    }
  }
}

TEST_F(RecurringOps, ListingsIgnoreTheirArgumentsAndReadRefusesAMalformedId) {
  std::string id = create(request());
  // Null, an array, plain text and an object with an unreadable value must all give the same
  // listing as no arguments.
  for (const Json& args : {Json(nullptr), Json::array({1}), Json("x"), Json{{"days", "x"}}}) {
    EXPECT_EQ(ok(call(ana, "get_recurring", args)).size(), 1u);
    EXPECT_TRUE(ok(call(ana, "detect_recurring_patterns", args)).is_array());
    EXPECT_TRUE(ok(call(ana, "get_cancelled_subscriptions", args)).is_array());
    EXPECT_EQ(ok(call(ana, "get_savings_summary", args))["cancelled_count"], 0);
  }
  EXPECT_EQ(refusal(call(ana, "get_recurring_by_id", {{"id", 5}})).kind(), ErrorKind::Invalid);
  EXPECT_EQ(call(ana, "get_recurring_by_id", {{"id", "nope"}}).sentence(), "Record not found");
  // The id may also be sent by position, as the first element of an array.
  EXPECT_EQ(ok(call(ana, "get_recurring_by_id", Json::array({id})))["id"], id);
}

TEST_F(RecurringOps, ReadersReadWritersWriteAndMaintenancePausesOnlyWrites) {
  std::string id = create(request());
  struct Op {
    const char* name;
    Json args;
    bool writes;
  };
  // The detected value is malformed on purpose. The access and maintenance refusals expected below
  // therefore also show that both checks come before the arguments are read, or the call would be
  // refused as invalid.
  const std::vector<Op> ops = {
      {"create_recurring", {{"request", request()}}, true},
      {"get_recurring", nullptr, false},
      {"get_recurring_by_id", {{"id", id}}, false},
      {"update_recurring", {{"request", {{"id", id}, {"amount", "9"}}}}, true},
      {"get_upcoming_recurring", nullptr, false},
      {"detect_recurring_patterns", nullptr, false},
      {"create_recurring_from_detected", {{"detected", "x"}}, true},
      {"deactivate_recurring", {{"id", id}}, true},
      {"get_cancelled_subscriptions", nullptr, false},
      {"get_savings_summary", nullptr, false},
      {"get_bill_reminders", nullptr, false},
  };
  Actor reader = person("u-pat", "Pat", Grants{{Area::Planning, Access::Read}});
  // She does hold a grant, but for Money, which gives her nothing in Planning, not even reading.
  Actor outsider = person("u-rita", "Rita", Grants{{Area::Money, Access::Read}});
  uint64_t seq = budget.seq();
  for (const auto& op : ops) {
    SCOPED_TRACE(op.name);
    EXPECT_EQ(call(outsider, op.name, op.args).sentence(),
              std::string("Rita needs ") + (op.writes ? "write" : "read") +
                  " access to Planning to do that, but currently has no access.");
    Response r = call(reader, op.name, op.args);
    if (op.writes)
      EXPECT_EQ(r.sentence(),
                "Pat needs write access to Planning to do that, but currently has read.");
    else
      ok(r);
  }
  // The calls after this are made by the local owner, who passes the access check, so a refused
  // write can only come from maintenance. Being the owner gives no exemption.
  budget.shared.maintenance().close(local);
  // Taken again after closing, so that only the calls in the loop are measured.
  seq = budget.seq();
  for (const auto& op : ops) {
    SCOPED_TRACE(op.name);
    Response r = call(local, op.name, op.args);
    if (op.writes)
      EXPECT_EQ(refusal(r).kind(), ErrorKind::Maintenance);
    else
      ok(r);
  }
  EXPECT_EQ(budget.seq(), seq);
  EXPECT_EQ(stamps(id), (Stamps{2, "local", "local"}));
}

}  // namespace
