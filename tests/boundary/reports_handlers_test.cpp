// The three reports through the registry: who may read them, the defaults
// that unreadable arguments fall back to, and the refusals of the cash flow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/repository/transactions_store.h"
#include "models/transaction.h"
#include "planning_support.h"

using namespace vk::boundary;
using namespace vk::boundary::testing;
using namespace vk::boundary::testing::plan;
using vk::models::Date;
using vk::models::Decimal;
using vk::models::Transaction;
using vk::models::TransactionType;

namespace {

constexpr const char* kGroceries = "cat_expense_groceries";

// One 10.00 expense on the 10th of each month from 2023-05 to 2024-06 (14 months).
struct ReportOps : ::testing::Test {
  Budget budget;
  Registry registry = build_registry();
  Actor reporter = person("u-rex", "Rex", Grants{{Area::Reports, Access::Read}});

  // The rows go straight into the store and not through the registry, so the setup needs no grants
  // of its own.
  void SetUp() override {
    std::string account = add_account(budget.db);
    budget.db.with_connection([&](Connection& c) {
      for (int i = 0; i < 14; ++i) {
        int month = 5 + i;
        // month runs on past December, counted from January 2023. For i = 0 it is 5, giving May
        // 2023; for i = 8 it is 13, giving year 2023 + 12 / 12 = 2024 and month 12 % 12 + 1 = 1;
        // for i = 13 it is 18, giving June 2024.
        Date day = *Date::from_ymd(2023 + (month - 1) / 12, (month - 1) % 12 + 1, 10);
        auto t = Transaction::create(account, TransactionType::Expense, *Decimal::parse("10.00"),
                                     day, "Shop");
        t.category_id = kGroceries;
        vk::database::repository::create_transaction(c, t);
      }
    });
  }
  Response call(const Actor& a, const std::string& op, Json args = nullptr) {
    return budget.call(registry, a, op, std::move(args));
  }
  // The expense count of the grocery line of spending_by_category.
  int64_t spent_rows(const Json& args) {
    Json list = ok(call(reporter, "get_spending_by_category", args));
    // All the expenses share one category, so the first line holds the whole count. An empty list
    // means that no expense fell in the range.
    return list.empty() ? 0 : list[0]["transaction_count"].get<int64_t>();
  }
};

TEST_F(ReportOps, MonthlyTrendsFallBackToTwelveMonthsOnAnythingUnreadable) {
  EXPECT_EQ(ok(call(reporter, "get_monthly_trends", {{"months", 2}})).size(), 2u);
  // Zero is a readable number and gives an empty list; it does not fall back to twelve.
  EXPECT_EQ(ok(call(reporter, "get_monthly_trends", {{"months", 0}})), Json::array());
  Json twelve = ok(call(reporter, "get_monthly_trends", {{"months", 12}}));
  ASSERT_EQ(twelve.size(), 12u);
  // Counting twelve months back from June 2024, the last month with an expense, starts at July
  // 2023.
  EXPECT_EQ(twelve[0]["month"], "Jul");
  // 6.0 and "6" look like six but are not whole JSON numbers, so they give twelve months as well.
  for (const Json& args :
       {Json(nullptr), Json::object(), Json{{"months", nullptr}}, Json{{"months", -1}},
        Json{{"months", 6.0}}, Json{{"months", "6"}}, Json("6")})
    EXPECT_EQ(ok(call(reporter, "get_monthly_trends", args)), twelve) << args.dump();
}

TEST_F(ReportOps, SpendingDropsBothDatesWhenEitherCannotBeRead) {
  EXPECT_EQ(spent_rows(Json::object()), 14);
  // A missing end date is not an unreadable one: the start still holds and leaves March, April,
  // May and June.
  EXPECT_EQ(spent_rows({{"startDate", "2024-03-01"}}), 4);
  EXPECT_EQ(spent_rows({{"startDate", "2024-03-01"}, {"endDate", "2024-04-30"}}), 2);
  // If only the bad end date were dropped, the first two cases would count 4 as above. The 14
  // shows that the good start date goes with it.
  for (const Json& args :
       {Json{{"startDate", "2024-03-01"}, {"endDate", "2024-13-01"}},
        Json{{"startDate", "2024-03-01"}, {"endDate", 5}}, Json("x"), Json(nullptr)})
    EXPECT_EQ(spent_rows(args), 14) << args.dump();
}

TEST_F(ReportOps, CashFlowNeedsBothDatesAndAtMostAHundredYears) {
  Json report = ok(call(reporter, "get_cash_flow_report",
                        {{"startDate", "2024-06-09"}, {"endDate", "2024-06-11"}}));
  EXPECT_EQ(report["total_expenses"], "10.00");
  // Both ends count, so the 9th to the 11th is three days, with the one expense on the 10th.
  ASSERT_EQ(report["daily_balances"].size(), 3u);
  EXPECT_EQ(report["daily_balances"][2]["date"], "2024-06-11");

  struct Case {
    Json args;
    std::string prefix;  // of the sentence
  };
  const std::string malformed = "Those details were not in the expected form: ";
  // Unlike the other two reports, this one refuses what it cannot read. The range from 2000 ends
  // one day past a hundred years, the shortest that is too long.
  const std::vector<Case> cases = {
      {{{"startDate", "2024-01-01"}}, malformed},
      {{{"startDate", "2024-01-01"}, {"endDate", nullptr}}, malformed},
      {{{"startDate", "2024-02-30"}, {"endDate", "2024-03-01"}}, malformed},
      {nullptr, malformed},
      {{{"startDate", "2000-01-01"}, {"endDate", "2100-01-02"}}, "That date range is too long."},
      {{{"startDate", "0000-01-01"}, {"endDate", "9999-12-31"}}, "That date range is too long."},
  };
  for (const auto& c : cases) {
    Response r = call(reporter, "get_cash_flow_report", c.args);
    EXPECT_EQ(refusal(r).kind(), ErrorKind::Invalid) << c.args.dump();
    EXPECT_EQ(r.sentence().rfind(c.prefix, 0), 0u) << r.sentence();
  }
  // Exactly a hundred years is still a report; so is a reversed range (no days).
  Json century = ok(call(reporter, "get_cash_flow_report",
                         {{"startDate", "2000-01-01"}, {"endDate", "2100-01-01"}}));
  // 100 × 365 = 36500 days, plus 25 leap days from 2000 to 2096, plus 1 because both ends count.
  EXPECT_EQ(century["daily_balances"].size(), 36526u);
  Json reversed = ok(call(reporter, "get_cash_flow_report",
                          {{"startDate", "2024-06-11"}, {"endDate", "2024-06-09"}}));
  EXPECT_EQ(reversed["daily_balances"], Json::array());
}

TEST_F(ReportOps, OnlyReportsAccessCountsAndMaintenanceDoesNotStopThem) {
  // Write access to two other areas gives no reading of Reports.
  Actor clerk =
      person("u-cy", "Cy", Grants{{Area::Money, Access::Write}, {Area::Structure, Access::Write}});
  // Only the cash flow is given dates, because null would be refused there as malformed.
  const std::vector<std::pair<const char*, Json>> ops = {
      {"get_spending_by_category", nullptr},
      {"get_monthly_trends", nullptr},
      {"get_cash_flow_report", {{"startDate", "2024-06-01"}, {"endDate", "2024-06-30"}}},
  };
  budget.shared.maintenance().close(Actor::local_owner());
  // Taken after closing, so the comparison at the end covers only the reports and the refusals,
  // none of which may publish a notice.
  uint64_t seq = budget.seq();
  for (const auto& [op, args] : ops) {
    EXPECT_EQ(call(clerk, op, args).sentence(),
              "Cy needs read access to Reports to do that, but currently has no access.");
    ok(call(reporter, op, args));
  }
  EXPECT_EQ(budget.seq(), seq);
}

}  // namespace
