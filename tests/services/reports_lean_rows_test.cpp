// The report commands read the lean report listing; the figures must be
// exactly those of the same calculations over the full transaction listing,
// awkward stored rows included.
#include <gtest/gtest.h>

#include <algorithm>

#include "database/database.h"
#include "database/db_support.h"
#include "database/readers.h"
#include "database/repository/accounts_store.h"
#include "database/repository/budgets_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/transaction_listing.h"
#include "reports_support.h"
#include "services/budget_status.h"
#include "services/budget_status_store.h"
#include "services/reports_store.h"

namespace vk::services {
namespace {

using namespace testing;
namespace repo = database::repository;
using database::Connection;
using models::Date;
using OptDate = std::optional<Date>;

// Each test gets a fresh database with the accounts, categories, budgets and awkward rows set up
// here. The tests then work out the same figures twice, once by the load function or lean listing
// and once by the plain calculation over get_transactions, and compare the two. The expected side
// is computed, so most tests hold no figures of their own: a row added to the set-up is covered by
// the comparisons at once, but the tests with fixed figures may need changing.
class LeanReports : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.with_connection([&](Connection& c) {
      // The id doubles as the name, so the rows below can refer to an account by a short fixed
      // text.
      auto account = [&](const char* id, const char* starting) {
        auto a = models::Account::create(id, models::AccountType::Checking);
        a.id = id;
        a.starting_balance = dec(starting);
        repo::create_account(c, a);
      };
      account("chk", "1000.00");
      account("sav", "0");
      account("old", "500");
      // This makes "old" the inactive account of the tests. Its rows are inserted afterwards, so
      // transactions of an account that is no longer active are part of the data.
      repo::delete_account(c, "old");
      for (auto cat : {category("food", "Food", "#22c55e"), category("fun", "Fun", "#f97316"),
                       category("gone", "Gone", "#000000")})
        repo::create_category(c, cat);
      // Same idea for categories: row r13 still points at "gone", and so does a yearly budget,
      // which makes both listings face a category that is no longer active.
      repo::delete_category(c, "gone");

      // Rows as they may be found in a file: written by hand, some of them
      // unreadable in one column or another, created out of row order.
      c.execute_batch(R"sql(
INSERT INTO transactions (id, account_id, transaction_type, amount, date, description,
  category_id, payee, is_split, parent_transaction_id, created_at, updated_at) VALUES
 ('r01','chk','income','1000.00','2024-01-05','Salary',NULL,NULL,0,NULL,'2024-01-05T09:00:00+00:00','x'),
 ('r02','chk','expense','50','2024-01-10','Groceries','food',NULL,0,NULL,'2024-01-10T08:00:00+00:00','x'),
 ('r03','chk','expense','50.00','2024-01-10','Cinema','fun',NULL,0,NULL,'2024-01-10T09:00:00+00:00','x'),
 ('r04','chk','transfer','75','2024-01-12','Transfer to Savings',NULL,NULL,0,NULL,'2024-01-12T00:00:00+00:00','x'),
 ('r05','sav','transfer','75','2024-01-12','Transfer from Checking',NULL,NULL,0,NULL,'2024-01-12T00:00:00+00:00','x'),
 ('r06','old','transfer','30','2024-01-13','Transfer to Checking',NULL,NULL,0,NULL,'2024-01-13T00:00:00+00:00','x'),
 ('r07','chk','transfer','30','2024-01-13','Transfer from Old',NULL,NULL,0,NULL,'2024-01-13T00:00:00+00:00','x'),
 ('r08','chk','expense','100','2024-01-15','Market','food',NULL,1,NULL,'2024-01-15T10:00:00+00:00','x'),
 ('r09','chk','expense','60','2024-01-15','Market','food',NULL,0,'r08','2024-01-15T10:00:00+00:00','x'),
 ('r10','chk','expense','40','2024-01-15','Market','fun',NULL,0,'r08','2024-01-15T10:00:00+00:00','x'),
 ('r11','chk','expense','abc','2024-01-16','Bad amount','food',NULL,0,NULL,'2024-01-16T00:00:00+00:00','x'),
 ('r12','chk','refund','7','2024-01-17','Odd type','food',NULL,0,NULL,'2024-01-17T00:00:00+00:00','x'),
 ('r13','chk','expense','5','2024-01-18','Gone','gone',NULL,0,NULL,'2024-01-18T00:00:00+00:00','x'),
 ('r14','old','income','999','2024-01-20','Old income',NULL,NULL,0,NULL,'2024-01-20T00:00:00+00:00','x'),
 ('r15','chk','expense','12','2024-1-9','Short date','food',NULL,0,NULL,'2024-01-09T00:00:00+00:00','x'),
 ('r16','chk','expense','3','2023-02-30','No such day','food',NULL,0,NULL,'2023-03-01T00:00:00+00:00','x'),
 ('r17','chk','income','4','soon','Word date',NULL,NULL,0,NULL,'2024-01-01T00:00:00+00:00','x'),
 ('r18','chk','expense','9','2024-01-19','Blob payee','food',x'4142',0,NULL,'2024-01-19T00:00:00+00:00','x'),
 ('r19','chk','expense','8','2024-01-19',CAST(x'ff' AS TEXT),'food',NULL,0,NULL,'2024-01-19T00:00:00+00:00','x'),
 ('r20','chk','expense','2','2024-01-19','Split two','fun',NULL,2,NULL,'2024-01-19T00:00:00+00:00','x'),
 ('r21','chk','expense','25','2024-02-01','Later','food',NULL,0,NULL,'2024-02-01T00:00:00+00:00','x'),
 ('r22','chk','income','10','2023-11-03','Old month',NULL,NULL,0,NULL,'2023-11-03T00:00:00+00:00','x'),
 ('r23','sav','expense','1.5','2023-12-24','Gift',NULL,NULL,0,NULL,'not a time','x'),
 ('r24','chk','expense','6','2023-12-24','Gift card','fun',NULL,0,NULL,'2023-12-24T00:00:00+00:00','x'),
 ('r25','chk','expense','1','2024-01-19 ','Trailing space','fun',NULL,0,NULL,'2024-01-19T00:00:00+00:00','x'),
 ('r26','chk','expense','1','2024-01-19 at noon','Long date','fun',NULL,0,NULL,'2024-01-19T00:00:00+00:00','x'),
 ('r27','chk','expense','1','2024-01-19 at noon, late','Longer date','fun',NULL,0,NULL,'2024-01-19T00:00:00+00:00','x'),
 ('r28','chk','expense','1','2024-01-19 at noon','Long date again','food',NULL,0,NULL,'2024-01-19T00:00:00+00:00','x'),
 ('r29','chk','expense','2','2024-01-19','Plain date','food',NULL,0,NULL,'2024-01-19T00:00:00+00:00','x');
)sql");
      // The periods differ in length so that their ranges nest and overlap, and "food" has two
      // budgets to share its rows between.
      for (auto b : {budget("food", "100", models::BudgetPeriod::Weekly),
                     budget("fun", "80", models::BudgetPeriod::Monthly),
                     budget("gone", "10", models::BudgetPeriod::Yearly),
                     budget("food", "300", models::BudgetPeriod::Quarterly)}) {
        // The period is part of the name, which keeps the two "food" budgets apart.
        b.name = "Budget " + b.category_id + " " + std::string(models::to_str(b.period));
        repo::create_budget(c, b);
      }
    });
  }

  // Returns the callback's result by value, so a report can be kept after the connection has been
  // given back.
  template <class F>
  auto with(F&& f) {
    return db_.with_connection(std::forward<F>(f));
  }

  // The folder is declared before the database, which is built from its path. Members are
  // destroyed in reverse, so the database closes before the folder is removed.
  database::testing::TempDir dir_;
  database::Database db_{dir_ / "vornkettle.db"};
};

// Unreadable dates count as today, so the clock decides where they land:
// inside the stored months, or after all of them.
const char* const kClocks[] = {"2024-02-10T12:00:00+00:00", "2026-06-01T00:00:00+00:00"};

// The reference side of the comparisons. An empty start or end leaves that side open, and
// expenses_only adds the type filter that the spending and budget figures need.
std::vector<models::Transaction> full_listing(Connection& c, OptDate start, OptDate end,
                                              bool expenses_only) {
  models::TransactionFilter filter;
  filter.start_date = start;
  filter.end_date = end;
  if (expenses_only) filter.transaction_types = std::vector{kExpense};
  return repo::get_transactions(c, filter);
}

// The periods cover open and closed ends, a few days, a month and a whole year, under both clocks.
// Unreadable dates count as today, so they fall into the open periods and, with the first clock,
// also into the one for all of 2024.
TEST_F(LeanReports, SpendingMatchesTheFullListing) {
  const std::pair<OptDate, OptDate> periods[] = {
      {std::nullopt, std::nullopt},           {day("2024-01-01"), day("2024-01-31")},
      {day("2024-01-10"), day("2024-01-15")}, {day("2024-02-01"), std::nullopt},
      {std::nullopt, day("2023-12-31")},      {day("2024-01-01"), day("2024-12-31")}};
  for (const char* now : kClocks) {
    // Must stay alive around both calculations. If they saw different days, rows with unreadable
    // dates would land in different places and the comparison would mean nothing.
    database::testing::FixedClock clock(now);
    for (const auto& [start, end] : periods) {
      SCOPED_TRACE(std::string(now) + " " + (start ? start->to_string() : "-") + " .. " +
                   (end ? end->to_string() : "-"));
      // start and end are structured bindings; naming them in the capture makes ordinary
      // references of them, as not all language versions let a lambda capture a binding directly.
      with([&, &start = start, &end = end](Connection& c) {
        const auto full = calculate_spending_by_category(full_listing(c, start, end, true),
                                                         repo::get_all_categories(c));
        // The encoded text is compared, not the numbers, so a different scale such as 50 against
        // 50.00, or a different order of categories, fails too.
        EXPECT_EQ(models::encode(load_spending_by_category(c, start, end)).dump(),
                  models::encode(full).dump());
      });
    }
  }
}

// The counts go from no month at all, through steps that cut between the stored months, to 60,
// which is more than the readable rows span under either clock.
TEST_F(LeanReports, TrendsMatchTheFullListing) {
  for (const char* now : kClocks) {
    database::testing::FixedClock clock(now);
    for (uint64_t months : {0, 1, 2, 3, 4, 5, 60}) {
      SCOPED_TRACE(std::string(now) + " months " + std::to_string(months));
      with([&](Connection& c) {
        // An empty filter lists every transaction. The plain calculation picks its months from the
        // full set, while the lean path is handed just the count and has to find the rows itself.
        const auto full = calculate_monthly_trends(repo::get_transactions(c, {}), months);
        EXPECT_EQ(models::encode(load_monthly_trends(c, months)).dump(),
                  models::encode(full).dump());
      });
    }
  }
}

TEST_F(LeanReports, TrendsTestOlderDatesInPartsAsTheFullListing) {
  // A readable earliest date lets the older rows be tested in month ranges
  // on several threads; unreadable dates below, inside and between those
  // ranges must all still be found.
  with([&](Connection& c) {
    // As text, ' 2023-05-01' sorts below any date that starts with a digit, so it lies under the
    // earliest one. '2022-13-01' sorts after December 2022 and before January 2023, between two
    // months, and '2023-06-31' sorts inside June. A search by month ranges has to look in all
    // three places.
    c.execute_batch(R"sql(
INSERT INTO transactions (id, account_id, transaction_type, amount, date, description,
  category_id, created_at, updated_at) VALUES
 ('e1','chk','expense','3','2022-01-03','Earliest','food','2022-01-03T00:00:00+00:00','x'),
 ('e2','chk','expense','4',' 2023-05-01','Leading space','food','2023-05-01T00:00:00+00:00','x'),
 ('e3','chk','expense','5','2022-13-01','No such month','fun','2022-12-01T00:00:00+00:00','x'),
 ('e4','chk','expense','6','2023-06-31','No such day','fun','2023-06-01T00:00:00+00:00','x'),
 ('e5','chk','income','7','2022-07-15','Mid',NULL,'2022-07-15T00:00:00+00:00','x');
)sql");
  });
  for (const char* now : kClocks) {
    database::testing::FixedClock clock(now);
    // Small counts leave most of the rows on the older side, which is the side tested in parts; 13
    // moves the border back by more than a year.
    for (uint64_t months : {1, 2, 3, 13}) {
      SCOPED_TRACE(std::string(now) + " months " + std::to_string(months));
      with([&](Connection& c) {
        const auto full = calculate_monthly_trends(repo::get_transactions(c, {}), months);
        EXPECT_EQ(models::encode(load_monthly_trends(c, months)).dump(),
                  models::encode(full).dump());
      });
    }
  }
  // The memo shows that further reading connections were set up for this one. With a single thread
  // there is no work to share, so nothing is expected then.
  if (database::Readers::threads() > 1)
    with([&](Connection& c) { EXPECT_NE(c.memo("readers"), nullptr); });
}

TEST_F(LeanReports, CashFlowMatchesTheFullListing) {
  // The last period ends before it starts, so the two paths must also agree on an empty report.
  // The two-day one holds just the transfers of 12 and 13 January.
  const std::pair<Date, Date> periods[] = {{day("2024-01-01"), day("2024-01-31")},
                                           {day("2024-01-12"), day("2024-01-13")},
                                           {day("2023-11-01"), day("2024-02-29")},
                                           {day("2024-03-01"), day("2024-02-01")}};
  for (const char* now : kClocks) {
    database::testing::FixedClock clock(now);
    for (const auto& [start, end] : periods) {
      SCOPED_TRACE(std::string(now) + " " + start.to_string() + " .. " + end.to_string());
      with([&, &start = start, &end = end](Connection& c) {
        // The listing has a start but no end. The opening balance is found by working back from
        // the present balances, so rows after the period, such as r21 on 1 February, are needed
        // even though the report does not show them.
        const auto full = calculate_account_cash_flow(full_listing(c, start, std::nullopt, false),
                                                      repo::get_all_categories(c), start, end,
                                                      repo::get_all_accounts(c));
        EXPECT_EQ(models::encode(load_cash_flow_report(c, start, end)).dump(),
                  models::encode(full).dump());
      });
    }
  }
}

// The daily balance is the active accounts' own: money from the inactive
// account moves it on the day it arrives, the inactive account's income
// does not, and a transfer between two active accounts changes nothing.
TEST_F(LeanReports, CashFlowBalancesFollowTheActiveAccounts) {
  // The first clock puts unreadable dates on 10 February, outside the period looked at below, so
  // they cannot disturb the fixed figures.
  database::testing::FixedClock clock(kClocks[0]);
  const auto r = with(
      [](Connection& c) { return load_cash_flow_report(c, day("2024-01-11"), day("2024-01-20")); });
  // Both ends count: 11 to 20 January is ten days. Entry 0 is the 11th, so entry i is day 11 + i.
  ASSERT_EQ(r.daily_balances.size(), 10u);
  // The running balance keeps the scale of the 1000.00 it started from.
  auto change = [&](size_t i) {
    return (r.daily_balances[i].balance - r.daily_balances[i - 1].balance).to_string();
  };
  EXPECT_EQ(change(1), "0.00");     // 12th: checking to savings
  EXPECT_EQ(change(2), "30.00");    // 13th: from the inactive account
  EXPECT_EQ(change(4), "-100.00");  // 15th: the parts, not their parent
  // The income column covers all accounts, so the 999 appears here although the check below finds
  // the balance unmoved. The two are not meant to add up for such a row.
  EXPECT_EQ(r.daily_balances[9].income.to_string(), "999");
  EXPECT_EQ(change(9), "0.00");  // 20th: the inactive account's income
}

TEST_F(LeanReports, BudgetStatusesMatchTheFullListing) {
  for (const char* now : kClocks) {
    database::testing::FixedClock clock(now);
    // One day in the middle of the stored months, one equal to the first clock's today, and one in
    // early 2023, before the readable dates.
    for (const char* as_of : {"2024-01-16", "2024-02-10", "2023-03-01"}) {
      SCOPED_TRACE(std::string(now) + " as of " + as_of);
      with([&](Connection& c) {
        const auto budgets = repo::get_all_budgets(c);
        // The smallest range that covers all the budgets' periods, so one listing serves them all.
        // As of 2024-01-16 the yearly budget sets it to 2024-01-01 to 2024-12-31. Rows in it that
        // belong to no shorter period are sorted out by the calculation for each budget.
        OptDate first, last;
        for (const auto& b : budgets) {
          const auto [from, to] = budget_period(b, day(as_of));
          if (!first || from < *first) first = from;
          if (!last || to > *last) last = to;
        }
        const auto full = calculate_budget_statuses(budgets, full_listing(c, first, last, true),
                                                    repo::get_all_categories(c), day(as_of));
        const auto lean = load_budget_statuses(c, day(as_of));
        // Both lists follow the order of the budgets and are compared by position, so their sizes
        // must agree before the loop.
        ASSERT_EQ(lean.size(), full.size());
        for (size_t i = 0; i < lean.size(); ++i)
          EXPECT_EQ(models::encode(lean[i]).dump(), models::encode(full[i]).dump());
      });
    }
  }
}

// The lean listing judges rows as the full one does: the same rows, in the
// same order, with the same readings of bad stored values.
TEST_F(LeanReports, ListingKeepsTheRowsAndOrderOfTheFullListing) {
  // Both listings replace an unreadable date by today, so the day has to stand still between the
  // two calls.
  database::testing::FixedClock clock(kClocks[0]);
  with([&](Connection& c) {
    const auto full = repo::get_transactions(c, {});
    const auto lean = repo::list_report_rows(c, std::nullopt, std::nullopt);
    // Asserted, because the loop indexes the lean rows by the length of the full list.
    ASSERT_EQ(lean.rows.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i) {
      SCOPED_TRACE(full[i].id);
      const auto& r = lean.rows[i];
      EXPECT_EQ(r.date, full[i].date);
      // Text again, so that a bad amount such as 'abc' and the scale of a good one must be read
      // alike on both sides.
      EXPECT_EQ(r.amount.to_string(), full[i].amount.to_string());
      EXPECT_EQ(r.transaction_type, full[i].transaction_type);
      EXPECT_EQ(r.is_split, full[i].is_split);
      EXPECT_EQ(r.account_id, full[i].account_id);
      // Presence is compared first and the values just when both are there, so a category missing
      // on one side is reported as a failure and not dereferenced.
      EXPECT_EQ(r.category_id.has_value(), full[i].category_id.has_value());
      if (r.category_id && full[i].category_id) {
        EXPECT_EQ(*r.category_id, *full[i].category_id);
      }
      // Signed movements depend on more than the columns compared above: for transfers the
      // direction comes from the description. This checks that the lean row has kept enough to
      // tell r04, going out, from r05, coming in.
      EXPECT_EQ(signed_movement(r).to_string(), signed_movement(full[i]).to_string());
    }
  });
}

// A long listing is read in parts on several threads; the parts must join
// into exactly the single reading, across the ties and bad rows that fall on
// either side of a cut. Inside an open transaction the connection's own
// rows count, so it reads alone.
TEST_F(LeanReports, ListingReadInPartsMatchesTheFullListing) {
  // Fixed before the rows are copied, as the copies include unreadable dates that both listings
  // must place on the same day.
  database::testing::FixedClock clock(kClocks[0]);
  with([&](Connection& c) {
    // 600 copies of the fixture rows, each copy with its own ids.
    c.execute_batch(R"sql(
WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 600)
INSERT INTO transactions (id, account_id, transaction_type, amount, date, description,
  category_id, payee, is_split, parent_transaction_id, created_at, updated_at)
SELECT t.id || '-' || n.k, t.account_id, t.transaction_type, t.amount, t.date, t.description,
  t.category_id, t.payee, t.is_split, t.parent_transaction_id, t.created_at, t.updated_at
FROM n, (SELECT * FROM transactions WHERE id LIKE 'r__' ORDER BY rowid) AS t ORDER BY n.k, t.rowid;
)sql");
    // Both days have rows of their own or just beside them, among them the dates with text after
    // 2024-01-19, so the borders cut through awkward values.
    const OptDate jan1 = Date::parse("2024-01-01"), jan19 = Date::parse("2024-01-19");
    struct Case {
      OptDate start, end;
      bool expenses_only;
    };
    // No limits, a start alone, an end with a type, and all three together: each combination
    // changes which rows are left to be divided into parts.
    for (const Case& k : {Case{std::nullopt, std::nullopt, false}, Case{jan1, std::nullopt, false},
                          Case{std::nullopt, jan19, true}, Case{jan1, jan19, true}}) {
      SCOPED_TRACE(::testing::Message()
                   << (k.start ? k.start->to_string() : "-") << " "
                   << (k.end ? k.end->to_string() : "-") << " " << k.expenses_only);
      const auto full = full_listing(c, k.start, k.end, k.expenses_only);
      // Makes sure that the listing is long, or the test would say nothing about reading in parts.
      // There are now 601 of each set-up row, the first one and its 600 copies, so passing 5000
      // takes at least nine different ones.
      ASSERT_GT(full.size(), 5000u);
      // An empty type means no filter, matching what full_listing does when expenses_only is
      // false.
      const auto type = k.expenses_only ? std::optional(kExpense) : std::nullopt;
      const auto lean = repo::list_report_rows(c, k.start, k.end, type);
      ASSERT_EQ(lean.rows.size(), full.size());
      for (size_t i = 0; i < full.size(); ++i) {
        const auto& r = lean.rows[i];
        // ASSERT and not EXPECT: one row lost or doubled at a join shifts all the rows after it,
        // and thousands of failures would hide the first. The position printed shows where the
        // join went wrong.
        ASSERT_EQ(r.date, full[i].date) << i;
        ASSERT_EQ(r.amount.to_string(), full[i].amount.to_string()) << i;
        ASSERT_EQ(r.transaction_type, full[i].transaction_type) << i;
        ASSERT_EQ(r.is_split, full[i].is_split) << i;
        ASSERT_EQ(r.account_id, full[i].account_id) << i;
        ASSERT_EQ(r.category_id, full[i].category_id) << i;
        ASSERT_EQ(signed_movement(r).to_string(), signed_movement(full[i]).to_string()) << i;
      }
    }
    // The parts were read through connections of their own.
    EXPECT_NE(c.memo("readers"), nullptr);

    // From here the connection holds a row that has not been committed, which other connections to
    // the same file cannot see. A listing read through them would miss it.
    c.execute_batch("BEGIN");
    c.execute_batch(R"sql(
INSERT INTO transactions (id, account_id, transaction_type, amount, date, description,
  created_at, updated_at) VALUES ('mine','chk','income','1','2030-01-01','Not yet committed','x','x');
)sql");
    // Read while the transaction is still open. The listing is a result of its own, so it can be
    // examined after the rollback has taken the row away.
    const auto lean = repo::list_report_rows(c, std::nullopt, std::nullopt);
    c.execute_batch("ROLLBACK");
    // The full listing runs after the rollback and so lacks the new row, hence the one more on the
    // lean side.
    EXPECT_EQ(lean.rows.size(), full_listing(c, std::nullopt, std::nullopt, false).size() + 1);
    // The count alone could be right by accident, with some other row listed twice. No other row
    // is dated 2030-01-01, so finding that day proves that the new row itself was read.
    EXPECT_TRUE(std::any_of(lean.rows.begin(), lean.rows.end(), [](const repo::ReportRow& r) {
      return r.date == *Date::parse("2030-01-01");
    }));
  });
}

}  // namespace
}  // namespace vk::services
