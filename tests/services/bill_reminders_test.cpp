/*
 * Checks which recurring items become bill reminders, how these are ordered and named, and how
 * their notification texts read. The fixture pins the models clock to one instant, hands in-memory
 * items and name maps to get_bill_reminders and compares what comes back. One test stores its
 * records in a temporary database instead and lets load_bill_reminders gather them under the same
 * pinned clock. The title and body tests need neither clock nor database: they format BillReminder
 * values filled in by hand.
 */
#include "services/bill_reminders.h"

#include <gtest/gtest.h>

#include "database/database.h"
#include "database/db_support.h"
#include "database/repository/accounts_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/recurring_store.h"
#include "models/account.h"
#include "models/category.h"
#include "models/record_codec.h"
#include "models/timestamp.h"
#include "services/analysis_error.h"
#include "services/bill_reminders_store.h"

namespace vk::services {
namespace {

using models::Date;
using models::RecurringTransaction;
using models::Timestamp;
using models::TransactionType;

// The text must be a well-formed date, because the parse result is dereferenced without a check.
Date day(std::string_view text) { return *Date::parse(text); }

RecurringTransaction item(std::string id, std::string_view due, std::string_view amount = "10",
                          TransactionType type = TransactionType::Expense) {
  // id is still read here for the description, so it may be moved away only afterwards.
  auto r = RecurringTransaction::create("acc", type, *models::Decimal::parse(amount), "Bill " + id,
                                        models::RecurrenceFrequency::Monthly, day(due));
  r.id = std::move(id);
  return r;
}

// Late in the evening of 1 March 2025, UTC: west of Greenwich it is still
// 1 March, east of it already 2 March; reminders follow the UTC date.
class BillReminders : public ::testing::Test {
 protected:
  void SetUp() override {
    // If the local date were used, a zone one hour east of UTC would already be at 2 March and
    // "tomorrow" would come out with 0 days instead of 1.
    Timestamp::set_clock([] { return *Timestamp::parse_relaxed("2025-03-01T23:30:00Z"); });
  }
  // The clock is set through a static function, so without this the fixed instant would carry over
  // into later tests.
  void TearDown() override { Timestamp::set_clock({}); }

  // Joins id and distance into one string, so a single comparison covers selection, order and day
  // count: "eight", due 9 March, gives "eight+8".
  std::vector<std::string> ids(int32_t days_ahead) const {
    std::vector<std::string> out;
    for (const auto& r : get_bill_reminders(items_, accounts_, categories_, days_ahead))
      out.push_back(r.recurring_id + "+" + std::to_string(r.days_until));
    return out;
  }

  // The list is out of date order on purpose, so that the expected results show the sorting. The
  // edits below go by position: an item inserted in the middle shifts them onto the wrong entries.
  std::vector<RecurringTransaction> items_ = [] {
    std::vector<RecurringTransaction> v = {
        item("later", "2025-03-08"),    item("today", "2025-03-01"),
        item("week", "2025-03-08"),     item("yesterday", "2025-02-28"),
        item("inactive", "2025-03-02"), item("silent", "2025-03-02"),
        item("tomorrow", "2025-03-02"), item("eight", "2025-03-09"),
    };
    v[4].is_active = false;
    // "silent" is active and due tomorrow, so the missing reminder_days alone must keep it out.
    v[5].reminder_days.reset();
    v[7].reminder_days = 0;  // any value set asks for a reminder
    return v;
  }();
  NameById accounts_ = {{"acc", "Checking"}};
  NameById categories_ = {{"cat-rent", "Rent"}};
};

TEST_F(BillReminders, WindowFromTodayToDaysAhead) {
  using V = std::vector<std::string>;
  // A window of -1 ends on 28 February, yet "yesterday", due that very day, must not come back.
  EXPECT_EQ(ids(-1), V{});
  EXPECT_EQ(ids(0), V{"today+0"});
  // "inactive" and "silent" are due on 2 March as well and must stay out.
  EXPECT_EQ(ids(1), (V{"today+0", "tomorrow+1"}));
  // Due on the last day of the window is in; a day later is out. Items due
  // the same day keep the order they were given in.
  EXPECT_EQ(ids(7), (V{"today+0", "tomorrow+1", "later+7", "week+7"}));
  // "eight" has reminder_days 0 and still shows up 8 days ahead: the window comes from the
  // argument, not from the item's own value.
  EXPECT_EQ(ids(8), (V{"today+0", "tomorrow+1", "later+7", "week+7", "eight+8"}));
}

TEST_F(BillReminders, NamesAndJsonForm) {
  // The later item is given first, so rs[0] below is "odd" only if the result is sorted by due
  // date.
  items_ = {item("rent", "2025-03-05", "1200.00"), item("odd", "2025-03-03", "15.5")};
  items_[0].category_id = "cat-rent";
  items_[1].account_id = "closed-account";
  items_[1].category_id = "deactivated";
  const auto rs = get_bill_reminders(items_, accounts_, categories_, 7);
  ASSERT_EQ(rs.size(), 2u);
  // The whole text is compared, which fixes the key order too. An unknown account gives an empty
  // string, an unknown category null.
  EXPECT_EQ(models::encode(rs[0]).dump(),
            R"({"recurring_id":"odd","description":"Bill odd","amount":"15.5",)"
            R"("due_date":"2025-03-03","days_until":2,"transaction_type":"expense",)"
            R"("account_name":"","category_name":null})");
  EXPECT_EQ(rs[1].account_name, "Checking");
  EXPECT_EQ(rs[1].category_name, "Rent");
  // The amount keeps the decimals it was written with and is not shortened to 1200.
  EXPECT_EQ(rs[1].amount, "1200.00");
}

TEST_F(BillReminders, WindowPastTheCalendarIsRefused) {
  try {
    get_bill_reminders(items_, accounts_, categories_, INT32_MAX);
    FAIL() << "no refusal";
  } catch (const AnalysisError& e) {
    EXPECT_STREQ(e.what(),
                 "Date out of range: 2025-03-01 plus 2147483647 days is outside the supported "
                 "calendar (0000-01-01 to 9999-12-31)");
  }
  // Going back 2147483648 days would leave the calendar too, but a negative window gives an empty
  // list instead of an error.
  EXPECT_TRUE(get_bill_reminders(items_, accounts_, categories_, INT32_MIN).empty());
}

TEST_F(BillReminders, StoredItemsNamedFromActiveRecords) {
  namespace repo = database::repository;
  // Declared before the database, so the folder is destroyed after it.
  database::testing::TempDir dir;
  database::Database db(dir / "vornkettle.db");
  const auto reminders = db.with_connection([](database::Connection& c) {
    for (const char* id : {"open", "closed"}) {
      auto a = models::Account::create(std::string("Account ") + id, models::AccountType::Checking);
      a.id = id;
      repo::create_account(c, a);
    }
    // Both deletions come before any item is stored, so "water" goes in pointing at an account and
    // a category already deleted.
    repo::delete_account(c, "closed");
    auto cat = models::Category::create("Utilities", models::CategoryType::Expense, "#fff");
    cat.id = "util";
    repo::create_category(c, cat);
    auto gone = models::Category::create("Gone", models::CategoryType::Expense, "#000");
    gone.id = "gone";
    repo::create_category(c, gone);
    repo::delete_category(c, "gone");

    auto power = item("power", "2025-03-03");
    power.account_id = "open";
    power.category_id = "util";
    auto water = item("water", "2025-03-02");
    water.account_id = "closed";
    water.category_id = "gone";
    auto stopped = item("stopped", "2025-03-02");
    stopped.account_id = "open";
    for (const auto& r : {power, water, stopped}) repo::create_recurring(c, r);
    // "stopped" has an open account and a due date inside the window, so only this call keeps it
    // out.
    repo::deactivate_recurring(c, "stopped");
    return load_bill_reminders(c, 7);
  });
  ASSERT_EQ(reminders.size(), 2u);
  // "power" was stored first, but "water" is due a day earlier.
  EXPECT_EQ(reminders[0].recurring_id, "water");
  EXPECT_EQ(reminders[0].account_name, "");
  EXPECT_FALSE(reminders[0].category_name);
  EXPECT_EQ(reminders[1].account_name, "Account open");
  EXPECT_EQ(reminders[1].category_name, "Utilities");
}

// due and days_until are independent here, so the title cases can vary the count under one date.
BillReminder reminder(TransactionType type, std::string amount, std::string_view due,
                      int64_t days_until = 3) {
  BillReminder r;
  r.description = "Electricity";
  r.transaction_type = type;
  r.amount = std::move(amount);
  r.due_date = day(due);
  r.days_until = days_until;
  return r;
}

TEST(NotificationText, Titles) {
  const std::pair<int64_t, const char*> cases[] = {{0, "Electricity Due Today"},
                                                   {1, "Electricity Due Tomorrow"},
                                                   {3, "Electricity Due in 3 Days"},
                                                   {30, "Electricity Due in 30 Days"}};
  for (const auto& [days, title] : cases)
    EXPECT_EQ(
        format_notification_title(reminder(TransactionType::Expense, "1", "2025-03-05", days)),
        title);
}

TEST(NotificationText, Bodies) {
  struct Case {
    TransactionType type;
    const char* amount;
    const char* due;
    bool show_amount;
    const char* body;
  };
  // With show_amount off, the amount disappears and the wording changes to "due on". Days are
  // padded to two digits and years to four, as in the year 999 case.
  const Case cases[] = {
      {TransactionType::Expense, "1200.00", "2025-03-05", true,
       "Payment: $1200.00 - March 05, 2025"},
      {TransactionType::Expense, "15.5", "2025-12-31", true, "Payment: $15.5 - December 31, 2025"},
      {TransactionType::Income, "3000", "2025-03-01", false, "Income due on March 01, 2025"},
      {TransactionType::Transfer, "50", "0999-01-09", true, "Transfer: $50 - January 09, 0999"},
      {TransactionType::Transfer, "50", "2025-07-04", false, "Transfer due on July 04, 2025"},
      // Whatever reaches the body is escaped for the server's markup reader.
      {TransactionType::Expense, "<b>9</b> & co", "2025-03-05", true,
       "Payment: $&lt;b&gt;9&lt;/b&gt; &amp; co - March 05, 2025"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_notification_body(reminder(c.type, c.amount, c.due), c.show_amount), c.body);
}

TEST(NotificationText, MarkupEscaping) {
  EXPECT_EQ(escape_notification_markup("AT&T <Wireless> \"Plan\" 'x'"),
            "AT&amp;T &lt;Wireless&gt; \"Plan\" 'x'");
  // Text that is already escaped gets escaped again, so the function must run once per text.
  EXPECT_EQ(escape_notification_markup("&amp;"), "&amp;amp;");
  EXPECT_EQ(escape_notification_markup(""), "");
}

}  // namespace
}  // namespace vk::services
