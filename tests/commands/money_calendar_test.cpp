// Calendar events: the stored transactions of a range and the projected due
// dates of the active recurring items, in date order.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "database/repository/recurring_store.h"
#include "money_support.h"

namespace vk::commands {
namespace {

using models::Date;
using models::RecurrenceFrequency;
using models::RecurringTransaction;
using models::TransactionType;
using testing::Budget;
using testing::Json;
using testing::OrderedJson;

// Fills a budget with stored transactions and recurring items, asks for the calendar events of a
// date range and compares the reply. Transactions go in through the budget helper, while add_item
// writes recurring items straight through the store, which lets a test set their end date,
// category, day of month and active flag. A projected event's id is the item's id, an underscore
// and the due date, so the tests need the ids that add_item returns. Order, content, range edges
// and split transactions are checked in turn.
Date day(int y, unsigned m, unsigned d) { return *Date::from_ymd(y, m, d); }

// Each item is an expense of 9.99, the amount a projected event is later expected to show. The
// optional settings are assigned after create, which takes only the basic ones, and before the
// item is stored.
std::string add_item(Budget& b, const std::string& account, const std::string& description,
                     RecurrenceFrequency frequency, Date next,
                     std::optional<Date> end = std::nullopt,
                     std::optional<std::string> category = std::nullopt,
                     std::optional<int32_t> day_of_month = std::nullopt, bool active = true) {
  auto item =
      RecurringTransaction::create(account, TransactionType::Expense,
                                   *models::Decimal::parse("9.99"), description, frequency, next);
  item.end_date = end;
  item.category_id = category;
  item.day_of_month = day_of_month;
  item.is_active = active;
  b.with_connection(
      [&](database::Connection& c) { database::repository::create_recurring(c, item); });
  return item.id;
}

// Both dates belong to the range: events on its first and last day are expected below.
OrderedJson events(Budget& b, const char* start, const char* end) {
  return b.ok("get_calendar_events", {{"startDate", start}, {"endDate", end}});
}

TEST(MoneyCalendar, StoredTransactionsThenProjectedDueDatesByDate) {
  Budget b;
  const std::string checking = b.account("Checking");
  const std::string closed = b.account("Closed");
  const std::string mine = b.ok(
      "create_category",
      {{"request", {{"name", "Mine"}, {"category_type", "expense"}, {"color", "#123456"}}}})["id"];

  const std::string food = b.transaction(checking, "expense", "20", "2024-03-10", "Food",
                                         {{"category_id", "cat_expense_groceries"}});
  const std::string on_closed =
      b.transaction(closed, "expense", "5", "2024-03-15", "Old card", {{"category_id", mine}});
  b.transaction(checking, "expense", "5", "2024-04-01", "Outside the range");
  const std::string posted = b.transaction(checking, "expense", "9.99", "2024-03-31", "Posted");
  // No item with this id is added here, so is_recurring has to follow from the column being filled
  // and not from finding the item.
  b.exec("UPDATE transactions SET recurring_id = 'some-item' WHERE id = '" + posted + "'");
  // The account and category are deactivated only after a transaction refers to them, which leaves
  // that stored row pointing at inactive records.
  b.ok("delete_account", {{"id", closed}});
  b.ok("delete_category", {{"id", mine}});

  // Monthly from two months before the range: only its March date shows.
  const std::string rent = add_item(b, checking, "Rent", RecurrenceFrequency::Monthly,
                                    day(2024, 1, 15), std::nullopt, "cat_expense_groceries");
  // Weekly from the first day of the range up to its end date (inclusive).
  const std::string gym =
      add_item(b, checking, "Gym", RecurrenceFrequency::Weekly, day(2024, 3, 1), day(2024, 3, 15));
  // On its day of the month, which March has: the last day of the range.
  const std::string phone = add_item(b, checking, "Phone", RecurrenceFrequency::Monthly,
                                     day(2024, 1, 31), std::nullopt, std::nullopt, 31);
  // Weekly steps from January 1 reach February 19; the next, February 26, is past the end date, so
  // nothing is left for March.
  add_item(b, checking, "Ended", RecurrenceFrequency::Weekly, day(2024, 1, 1), day(2024, 2, 20));
  // Due on every day of the range, so it would flood the list if the active flag were ignored.
  add_item(b, checking, "Switched off", RecurrenceFrequency::Daily, day(2024, 3, 1), std::nullopt,
           std::nullopt, std::nullopt, false);

  auto list = events(b, "2024-03-01", "2024-03-31");
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& e : list) seen.emplace_back(e["date"], e["id"]);
  // On a shared date the stored transaction comes before the projected ones, as on March 15 and
  // 31. Gym stops at its end date, so March 22 is absent. Phone steps through February, which has
  // no 31st, and must still land on March 31.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"2024-03-01", gym + "_2024-03-01"},
      {"2024-03-08", gym + "_2024-03-08"},
      {"2024-03-10", food},
      {"2024-03-15", on_closed},
      {"2024-03-15", rent + "_2024-03-15"},
      {"2024-03-15", gym + "_2024-03-15"},
      {"2024-03-31", posted},
      {"2024-03-31", phone + "_2024-03-31"},
  };
  EXPECT_EQ(seen, expected);

  // The checks below pick events by position, so a list of another length has to stop the test
  // here.
  ASSERT_EQ(list.size(), expected.size());
  const auto& stored = list[2];
  EXPECT_EQ(stored["title"], "Food");
  EXPECT_EQ(stored["amount"], "20");
  EXPECT_EQ(stored["transaction_type"], "expense");
  EXPECT_EQ(stored["category_name"], "Groceries");
  EXPECT_EQ(stored["category_color"], "#eab308");
  EXPECT_EQ(stored["is_recurring"], false);
  EXPECT_EQ(stored["account_name"], "Checking");
  // The key is left out altogether, not set to null; only projected events carry it.
  EXPECT_FALSE(stored.contains("recurring_id"));

  const auto& inactive_refs = list[3];  // deactivated account and category
  // The two inactive records show differently: the account name becomes an empty text, the
  // category fields become null.
  EXPECT_EQ(inactive_refs["account_name"], "");
  EXPECT_EQ(inactive_refs["category_name"], nullptr);
  EXPECT_EQ(inactive_refs["category_color"], nullptr);

  EXPECT_EQ(list[6]["is_recurring"], true);  // posted by a recurring item
  EXPECT_FALSE(list[6].contains("recurring_id"));

  // Rent's event on March 15, right after the stored transaction of that day.
  const auto& projected = list[4];
  EXPECT_EQ(projected["title"], "Rent (scheduled)");
  EXPECT_EQ(projected["amount"], "9.99");
  EXPECT_EQ(projected["category_name"], "Groceries");
  EXPECT_EQ(projected["is_recurring"], true);
  EXPECT_EQ(projected["account_name"], "Checking");
  EXPECT_EQ(projected["recurring_id"], rent);
}

TEST(MoneyCalendar, RangeEdges) {
  Budget b;
  const std::string a = b.account("Checking");
  b.transaction(a, "expense", "1", "2024-03-10", "Inside");
  // Due from March 9 on, one day after the last range below ends and one day before the single-day
  // range.
  add_item(b, a, "Daily", RecurrenceFrequency::Daily, day(2024, 3, 9));

  // A range whose end comes before its start gives an empty list, not an error.
  EXPECT_EQ(events(b, "2024-03-31", "2024-03-01"), OrderedJson::array());
  auto one_day = events(b, "2024-03-10", "2024-03-10");
  ASSERT_EQ(one_day.size(), 2u);
  EXPECT_EQ(one_day[0]["title"], "Inside");
  EXPECT_EQ(one_day[1]["title"], "Daily (scheduled)");
  EXPECT_EQ(events(b, "2024-03-01", "2024-03-08"), OrderedJson::array());
}

TEST(MoneyCalendar, ASplitTransactionIsShownThroughItsParts) {
  Budget b;
  const std::string a = b.account("Checking");
  const std::string parent = b.transaction(a, "expense", "212.40", "2024-03-10", "Store");
  // The parts add up to the parent, 200.00 + 12.40 = 212.40, so listing the parent too would count
  // the money twice.
  b.split(parent, {"200.00", "12.40"});

  std::vector<std::string> amounts;
  for (const auto& e : events(b, "2024-03-10", "2024-03-10")) amounts.push_back(e["amount"]);
  // Sorted as text, where 12.40 comes before 200.00, so the check does not depend on the order of
  // two parts with the same date.
  std::sort(amounts.begin(), amounts.end());
  EXPECT_EQ(amounts, (std::vector<std::string>{"12.40", "200.00"}));
}

}  // namespace
}  // namespace vk::commands
