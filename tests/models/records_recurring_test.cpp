/*
 * Checks recurring items: the step from one due date to the next, the validity check, the JSON
 * forms, and the create and update requests. Reading, creating and updating accept doubtful values
 * as they are, and check() is the separate step that reports them. Finding the next date is a pure
 * calculation that leaves the stored next_occurrence untouched. Update requests tell a missing key
 * from a null one for some fields, and this decides whether a value is kept or cleared.
 */
#include <gtest/gtest.h>

#include "models/recurring_transaction.h"
#include "models/upcoming_recurring.h"
#include "records_support.h"

namespace vk::models {
namespace {

using namespace testing;

class RecurringTest : public FixedClock {
 protected:
  // The start date also becomes the first next_occurrence, so tests that need another due date set
  // it afterwards.
  static RecurringTransaction item(RecurrenceFrequency f, const char* start = "2024-01-01") {
    return RecurringTransaction::create("acc", TransactionType::Expense, dec("15.99"), "Music", f,
                                        day(start));
  }
};

constexpr auto kDaily = RecurrenceFrequency::Daily;
constexpr auto kWeekly = RecurrenceFrequency::Weekly;
constexpr auto kBiweekly = RecurrenceFrequency::Biweekly;
constexpr auto kMonthly = RecurrenceFrequency::Monthly;
constexpr auto kQuarterly = RecurrenceFrequency::Quarterly;
constexpr auto kYearly = RecurrenceFrequency::Yearly;

TEST_F(RecurringTest, NextOccurrence) {
  // from is the date the step starts at. It is passed in separately and need not match the item's
  // start date or its stored next_occurrence.
  struct Case {
    RecurrenceFrequency frequency;
    std::optional<int32_t> day_of_month;
    const char* end_date;  // nullptr: none
    const char* from;
    const char* next;  // nullptr: none
  };
  const std::optional<int32_t> none;
  // Daily, weekly and biweekly steps add 1, 7 or 14 days: 14 days after 2024-02-20 is 03-05 in a
  // leap year, but 03-06 in 2023. Monthly, quarterly and yearly steps move the month or year and
  // then clamp the day, so 2023-11-30 plus three months becomes 2024-02-29. A day_of_month outside
  // 1 to 31 gives the month's last day: 0 from 2024-01-15 leads to 2024-02-29, and 40 from
  // 2024-11-15 to 2024-12-31. A step beyond the end date gives nothing: 2024-03-05 plus a week is
  // 03-12, after 03-10.
  const Case cases[] = {
      {kDaily, none, nullptr, "2024-02-28", "2024-02-29"},
      {kDaily, none, nullptr, "2024-02-29", "2024-03-01"},
      {kDaily, none, nullptr, "2023-02-28", "2023-03-01"},
      {kDaily, none, nullptr, "2024-12-31", "2025-01-01"},
      {kWeekly, none, nullptr, "2024-02-26", "2024-03-04"},
      {kWeekly, none, nullptr, "2024-12-30", "2025-01-06"},
      {kBiweekly, none, nullptr, "2024-02-20", "2024-03-05"},
      {kBiweekly, none, nullptr, "2023-02-20", "2023-03-06"},
      // The monthly step keeps the day it comes from, clamped to the month.
      {kMonthly, none, nullptr, "2024-01-31", "2024-02-29"},
      {kMonthly, none, nullptr, "2024-02-29", "2024-03-29"},
      {kMonthly, none, nullptr, "2023-01-31", "2023-02-28"},
      {kMonthly, none, nullptr, "2024-03-31", "2024-04-30"},
      {kMonthly, none, nullptr, "2024-12-15", "2025-01-15"},
      // ...or prefers day_of_month, the month's last day when it has none such.
      {kMonthly, 31, nullptr, "2025-01-31", "2025-02-28"},
      {kMonthly, 31, nullptr, "2025-02-28", "2025-03-31"},
      {kMonthly, 31, nullptr, "2025-03-31", "2025-04-30"},
      {kMonthly, 29, nullptr, "2024-01-29", "2024-02-29"},
      {kMonthly, 29, nullptr, "2025-01-29", "2025-02-28"},
      {kMonthly, 15, nullptr, "2024-01-10", "2024-02-15"},
      {kMonthly, 40, nullptr, "2024-11-15", "2024-12-31"},
      {kMonthly, 0, nullptr, "2024-01-15", "2024-02-29"},
      {kMonthly, -3, nullptr, "2024-03-15", "2024-04-30"},
      {kQuarterly, none, nullptr, "2025-01-31", "2025-04-30"},
      {kQuarterly, none, nullptr, "2025-04-30", "2025-07-30"},
      {kQuarterly, none, nullptr, "2023-11-30", "2024-02-29"},
      {kQuarterly, none, nullptr, "2024-11-29", "2025-02-28"},
      {kQuarterly, 5, nullptr, "2025-01-31", "2025-04-30"},  // day_of_month is monthly only
      {kYearly, none, nullptr, "2024-02-29", "2025-02-28"},
      {kYearly, none, nullptr, "2025-02-28", "2026-02-28"},
      {kYearly, none, nullptr, "2023-03-01", "2024-03-01"},
      {kYearly, 1, nullptr, "2023-12-31", "2024-12-31"},
      // The end date is the last day an occurrence may fall on.
      {kDaily, none, "2024-03-10", "2024-03-09", "2024-03-10"},
      {kDaily, none, "2024-03-10", "2024-03-10", nullptr},
      {kDaily, none, "2024-03-10", "2024-04-01", nullptr},
      {kWeekly, none, "2024-03-10", "2024-03-05", nullptr},
      {kMonthly, none, "2024-02-29", "2024-01-31", "2024-02-29"},
      {kYearly, none, "2025-02-27", "2024-02-29", nullptr},
      // Leaving the calendar gives none too.
      {kDaily, none, nullptr, "9999-12-31", nullptr},
      {kMonthly, none, nullptr, "9999-12-15", nullptr},
      {kYearly, none, nullptr, "9999-06-01", nullptr},
  };
  for (const auto& tc : cases) {
    RecurringTransaction r = item(tc.frequency);
    r.day_of_month = tc.day_of_month;
    if (tc.end_date) r.end_date = day(tc.end_date);
    // Names the frequency and the date in failure output, as the rows have no names of their own.
    SCOPED_TRACE(std::string(to_str(tc.frequency)) + " from " + tc.from);
    std::optional<Date> got = r.calculate_next_occurrence(day(tc.from));
    if (tc.next) {
      // Must stop the test here, since the next line reads the value and an empty optional has
      // none.
      ASSERT_TRUE(got);
      EXPECT_EQ(got->to_string(), tc.next);
    } else {
      // The text after << is evaluated only on failure, and then got does hold a value, so reading
      // it here is valid.
      EXPECT_FALSE(got) << got->to_string();
    }
    EXPECT_EQ(r.next_occurrence, day("2024-01-01"));  // never advanced here
  }
}

// Each date is computed from the one before. After the clamp to 2025-02-28 only day_of_month still
// knows about the 31st; without it the series would stay on the 28th in March and April.
TEST_F(RecurringTest, MonthlySeriesDoesNotDriftBackWithDayOfMonth) {
  RecurringTransaction r = item(kMonthly, "2025-01-31");
  r.day_of_month = 31;
  std::vector<std::string> series;
  std::optional<Date> d = r.start_date;
  // The third part of the loop runs only after a pass in which d held a value, so *d is valid
  // there. An empty result ends the loop early.
  for (int i = 0; i < 4 && d; ++i, d = r.calculate_next_occurrence(*d))
    series.push_back(d->to_string());
  EXPECT_EQ(series,
            (std::vector<std::string>{"2025-01-31", "2025-02-28", "2025-03-31", "2025-04-30"}));
}

TEST_F(RecurringTest, Check) {
  // The messages are compared in full, so a change of wording in check() must be repeated here and
  // in UpdateThenCheck.
  constexpr const char* kDesc = "Give the scheduled transaction a description.";
  constexpr const char* kAmount =
      "The amount must be more than zero. Choose Expense or Income for the direction.";
  constexpr const char* kDay = "The day of the month must be between 1 and 31.";
  constexpr const char* kEnd =
      "The next due date is after the end date, so nothing would ever be due. Move the end date "
      "later, or clear it.";
  struct Case {
    const char* description;
    const char* amount;
    std::optional<int32_t> day_of_month;
    const char* end_date;  // next_occurrence is 2024-03-10
    const char* message;   // nullptr: sound
  };
  const std::optional<int32_t> none;
  // The tests run in the order description, amount, day, end date. The second row breaks all four
  // and gets the description message; "0.01" with day 0 passes the amount and fails on the day.
  // Blank means any of the tested white space, including the ideographic and the no-break space.
  // An end date equal to the next due date is still sound, since that one payment can happen; a
  // day earlier it is refused.
  const Case cases[] = {
      {"Rent", "900", none, nullptr, nullptr},
      {" \t\n", "0", 40, "2024-01-01", kDesc},  // the first failing test decides
      {"", "900", none, nullptr, kDesc},
      {"\u3000\u00a0", "900", none, nullptr, kDesc},
      {"Rent", "0.00", none, nullptr, kAmount},
      {"Rent", "-900", 0, nullptr, kAmount},
      {"Rent", "0.01", 0, nullptr, kDay},
      {"Rent", "900", 32, "2024-01-01", kDay},
      {"Rent", "900", 1, nullptr, nullptr},
      {"Rent", "900", 31, nullptr, nullptr},
      {"Rent", "900", none, "2024-03-10", nullptr},
      {"Rent", "900", none, "2024-03-09", kEnd},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(std::string(tc.description) + "|" + tc.amount);
    RecurringTransaction r = item(kMonthly, "2024-05-01");  // start after end plays no part
    r.description = tc.description;
    r.amount = dec(tc.amount);
    r.day_of_month = tc.day_of_month;
    // Set explicitly because item() made it equal to the start date, and the end date is tested
    // against this field.
    r.next_occurrence = day("2024-03-10");
    if (tc.end_date) r.end_date = day(tc.end_date);
    // A sound item gives an empty optional; otherwise the result is the message of the first
    // failed test, and nothing is thrown.
    std::optional<std::string> got = r.check();
    if (tc.message)
      EXPECT_EQ(got, tc.message);
    else
      EXPECT_FALSE(got) << *got;
  }
}

TEST_F(RecurringTest, NewItemWritesAllNineteenKeys) {
  // A new item starts with auto_post off, three reminder days and row version 1. day_of_week stays
  // null even for a weekly item: it is not derived from the start date.
  RecurringTransaction r = item(kWeekly, "2024-02-29");
  r.id = "r1";
  EXPECT_EQ(to_json(r),
            R"({"id":"r1","account_id":"acc","transaction_type":"expense","amount":"15.99",)"
            R"("description":"Music","category_id":null,"payee":null,"frequency":"weekly",)"
            R"("start_date":"2024-02-29","end_date":null,"next_occurrence":"2024-02-29",)"
            R"("day_of_month":null,"day_of_week":null,"auto_post":false,"reminder_days":3,)"
            R"("is_active":true,"created_at":"2024-03-05T14:07:09.250Z",)"
            R"("updated_at":"2024-03-05T14:07:09.250Z","row_version":1})");
}

TEST_F(RecurringTest, ReadsTheStoredForm) {
  // Reading keeps what is stored and recalculates nothing. A null reminder_days stays null, and
  // the due date of 2025-02-28 is taken as given beside day_of_month 29.
  const char* full =
      R"({"id":"r","account_id":"a","transaction_type":"income","amount":"10","description":"d",)"
      R"("category_id":"c","payee":"p","frequency":"yearly","start_date":"2020-02-29",)"
      R"("end_date":"2030-01-01","next_occurrence":"2025-02-28","day_of_month":29,)"
      R"("day_of_week":3,"auto_post":true,"reminder_days":null,"is_active":false,)"
      R"("created_at":"2020-01-01T00:00:00Z","updated_at":"2021-01-01T00:00:00Z",)"
      R"("row_version":12})";
  EXPECT_EQ(to_json(from_json<RecurringTransaction>(full)), full);

  // Eighteen values for nineteen fields: only row_version, the last one, is left out and becomes
  // 1.
  RecurringTransaction r = from_json<RecurringTransaction>(
      R"(["r","a","income","10","d",null,null,"daily","2024-01-01",null,"2024-01-01",null,null,)"
      R"(false,null,true,"2024-01-01T00:00:00Z","2024-01-01T00:00:00Z"])");
  EXPECT_EQ(r.row_version, 1);
  // The default of three reminder days belongs to new items and is not applied to stored ones.
  EXPECT_FALSE(r.reminder_days);
  // The unknown frequency is reported although required keys are missing as well, so a bad value
  // is noticed before the missing keys are.
  EXPECT_EQ(refusal<RecurringTransaction>(R"({"id":"r","frequency":"Monthly"})"),
            "unknown variant `Monthly`, expected one of `daily`, `weekly`, `biweekly`, "
            "`monthly`, `quarterly`, `yearly`");
}

TEST_F(RecurringTest, FromRequest) {
  // Left open so that each request below can add its own optional keys and the closing brace.
  const std::string head =
      R"({"account_id":"a","transaction_type":"expense","amount":"9.99","description":" x ",)"
      R"("frequency":"monthly","start_date":"2024-01-31")";
  RecurringTransaction plain =
      RecurringTransaction::from_request(from_json<CreateRecurringRequest>(head + "}"));
  EXPECT_FALSE(plain.auto_post);
  EXPECT_EQ(plain.reminder_days, 3);  // as every other way an item comes to be
  // The first due date is the start date itself, not one month after it.
  EXPECT_EQ(plain.next_occurrence, day("2024-01-31"));
  // Surrounding spaces are kept, as creation does not trim text.
  EXPECT_EQ(plain.description, " x ");

  // Creation stores an empty category_id and a blank payee as given, while an update would clear
  // them. It also lets day 40 through, which only check() would object to.
  RecurringTransaction full = RecurringTransaction::from_request(from_json<CreateRecurringRequest>(
      head + R"(,"category_id":"","payee":" ","end_date":"2024-12-31","day_of_month":40,)"
             R"("auto_post":null,"reminder_days":7})"));
  EXPECT_EQ(full.category_id, "");
  EXPECT_EQ(full.payee, " ");
  EXPECT_EQ(full.end_date, day("2024-12-31"));
  EXPECT_EQ(full.day_of_month, 40);
  EXPECT_FALSE(full.auto_post);
  EXPECT_EQ(full.reminder_days, 7);
  // Day 40 falls back to the last day of the target month: 29 February from January, 30 April from
  // March. Both lie before the end date, so there is a value to read.
  EXPECT_EQ(full.calculate_next_occurrence(day("2024-01-31"))->to_string(), "2024-02-29");
  EXPECT_EQ(full.calculate_next_occurrence(day("2024-03-15"))->to_string(), "2024-04-30");

  EXPECT_EQ(RecurringTransaction::from_request(
                from_json<CreateRecurringRequest>(head + R"(,"auto_post":true})"))
                .auto_post,
            true);
  // Numbers are not converted: quoted digits and a fraction are both refused for a 32-bit field.
  EXPECT_EQ(refusal<CreateRecurringRequest>(head + R"(,"day_of_month":"5"})"),
            "invalid type: string \"5\", expected i32");
  EXPECT_EQ(refusal<CreateRecurringRequest>(head + R"(,"reminder_days":1.5})"),
            "invalid type: floating point `1.5`, expected i32");
  // The array form of the request needs its positions filled; seven values are too few even though
  // the trailing fields are optional in the object form.
  EXPECT_EQ(refusal<CreateRecurringRequest>(R"(["a","expense","1","d",null,null,"monthly"])"),
            "invalid length 7, expected struct CreateRecurringRequest with 12 elements");
}

// These five fields have three states in a request: a missing key keeps the value, null clears it,
// and a value replaces it.
TEST_F(RecurringTest, UpdateThreeStateKeys) {
  struct Case {
    const char* request;
    const char* category_id;  // expected; nullptr = absent
    const char* payee;
    const char* end_date;
    std::optional<int32_t> day_of_month;
    std::optional<int32_t> reminder_days;
  };
  // Before each update: category "c", payee "p", end 2025-01-01, day 15, reminders 3.
  const std::optional<int32_t> none;
  // Text fields have a further way to clear. An empty category_id clears the category but a single
  // space is stored, whereas a payee of nothing but white space is cleared, even if it is U+2003.
  // A payee with other text keeps its spaces, as " Bob " shows. For reminder_days, 0 is a value
  // and does not clear.
  const Case cases[] = {
      {R"({"id":"r"})", "c", "p", "2025-01-01", 15, 3},
      {R"({"id":"r","category_id":null,"payee":null,"end_date":null,"day_of_month":null,)"
       R"("reminder_days":null})",
       nullptr, nullptr, nullptr, none, none},
      {R"({"id":"r","category_id":"","payee":"   "})", nullptr, nullptr, "2025-01-01", 15, 3},
      {R"({"id":"r","category_id":" ","payee":" Bob "})", " ", " Bob ", "2025-01-01", 15, 3},
      {R"({"id":"r","payee":"\u2003"})", "c", nullptr, "2025-01-01", 15, 3},
      {R"({"id":"r","end_date":"2026-02-28","day_of_month":31,"reminder_days":0})", "c", "p",
       "2026-02-28", 31, 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.request);
    // Each of the five fields holds a value before the update (reminder_days gets its 3 from
    // creation), so that both keeping and clearing can be seen.
    RecurringTransaction r = item(kMonthly);
    r.category_id = "c";
    r.payee = "p";
    r.end_date = day("2025-01-01");
    r.day_of_month = 15;
    from_json<UpdateRecurringRequest>(tc.request).apply_to(r);
    // An absent field is checked apart from an empty one, because a cleared value must not remain
    // as an empty string.
    if (tc.category_id)
      EXPECT_EQ(r.category_id, tc.category_id);
    else
      EXPECT_FALSE(r.category_id);
    if (tc.payee)
      EXPECT_EQ(r.payee, tc.payee);
    else
      EXPECT_FALSE(r.payee);
    if (tc.end_date)
      EXPECT_EQ(r.end_date, day(tc.end_date));
    else
      EXPECT_FALSE(r.end_date);
    EXPECT_EQ(r.day_of_month, tc.day_of_month);
    EXPECT_EQ(r.reminder_days, tc.reminder_days);
  }
}

// For these fields null means the same as a missing key, since an item cannot be without them.
// start_date, day_of_week and row_version are ignored even when they have a value.
TEST_F(RecurringTest, UpdatePlainKeys) {
  RecurringTransaction r = item(kMonthly, "2024-01-31");
  // Differs from the 5 sent below, so an update that did take over day_of_week would show in the
  // text.
  r.day_of_week = 2;
  const std::string before = to_json(r);
  from_json<UpdateRecurringRequest>(
      R"({"id":"r","amount":null,"description":null,"frequency":null,"next_occurrence":null,)"
      R"("is_active":null,"auto_post":null,"start_date":"2020-01-01","day_of_week":5,)"
      R"("row_version":4})")
      .apply_to(r);
  EXPECT_EQ(to_json(r), before);

  // A new frequency alone does not move the due date: next_occurrence stays until a request sets
  // it or other code advances it.
  from_json<UpdateRecurringRequest>(R"({"id":"r","frequency":"quarterly"})").apply_to(r);
  EXPECT_EQ(r.frequency, kQuarterly);
  EXPECT_EQ(r.next_occurrence, day("2024-01-31"));
  EXPECT_EQ(r.start_date, day("2024-01-31"));
  EXPECT_EQ(r.updated_at, ts(kNow));

  // Cleared first so that the true in the request has something to change.
  r.is_active = false;
  from_json<UpdateRecurringRequest>(
      R"({"id":"zzz","account_id":"b","transaction_type":"income","amount":"20.00",)"
      R"("description":"Pay","next_occurrence":"2024-02-29","auto_post":true,"is_active":true})")
      .apply_to(r);
  EXPECT_EQ(r.account_id, "b");
  EXPECT_EQ(r.transaction_type, TransactionType::Income);
  EXPECT_EQ(r.amount.to_string(), "20.00");
  EXPECT_EQ(r.description, "Pay");
  EXPECT_EQ(r.next_occurrence, day("2024-02-29"));
  EXPECT_TRUE(r.auto_post);
  EXPECT_TRUE(r.is_active);
  // Still the value set at the top, after three updates.
  EXPECT_EQ(r.day_of_week, 2);
  // The id in a request does not rename the item it is applied to.
  EXPECT_NE(r.id, "zzz");
}

TEST_F(RecurringTest, UpdateThenCheck) {
  // apply_to stores an empty description or a zero amount without complaint. Callers have to run
  // check() on the updated item to find out whether it is still sound.
  RecurringTransaction r = item(kMonthly);
  from_json<UpdateRecurringRequest>(R"({"id":"r","description":""})").apply_to(r);
  EXPECT_EQ(r.check(), "Give the scheduled transaction a description.");

  RecurringTransaction s = item(kMonthly);
  from_json<UpdateRecurringRequest>(R"({"id":"r","amount":"0.00"})").apply_to(s);
  EXPECT_EQ(s.check(),
            "The amount must be more than zero. Choose Expense or Income for the direction.");
}

TEST_F(RecurringTest, UpdateRequestRefusals) {
  // The id is required although apply_to does not use it to change the item.
  EXPECT_EQ(refusal<UpdateRecurringRequest>(R"({"end_date":null})"), "missing field `id`");
  // A well-formed date that is not in the calendar is refused while reading, before apply_to could
  // touch an item.
  EXPECT_EQ(refusal<UpdateRecurringRequest>(R"({"id":"r","end_date":"2024-02-30"})"),
            "input is out of range");
  EXPECT_EQ(refusal<UpdateRecurringRequest>(R"({"id":"r","day_of_month":2147483648})"),
            "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(refusal<UpdateRecurringRequest>(R"({"id":"r","payee":7})"),
            "invalid type: integer `7`, expected a string");
  // The array form must have exactly the 14 positions here; a missing last value is not filled in.
  EXPECT_EQ(refusal<UpdateRecurringRequest>(R"(["r",null,null,null,null,null,null,null,null,)"
                                            R"(null,null,null,null])"),
            "invalid length 13, expected struct UpdateRecurringRequest with 14 elements");

  // In the array form a null three-state position clears.
  UpdateRecurringRequest a = from_json<UpdateRecurringRequest>(
      R"(["r",null,null,null,null,null,"x",null,null,null,null,null,4,null])");
  EXPECT_TRUE(a.category_id.is_null());
  EXPECT_EQ(a.payee, UpdateKey<std::string>::of("x"));
  EXPECT_EQ(a.reminder_days, UpdateKey<int32_t>::of(4));
}

TEST_F(RecurringTest, UpcomingWritesTheItemInside) {
  // The fields are filled by hand, and writing derives none of them.
  UpcomingRecurring u;
  // The optional keys are left out of this text. They are read as absent and written back as null,
  // and row_version appears as 1.
  u.recurring = from_json<RecurringTransaction>(
      R"({"id":"r","account_id":"a","transaction_type":"expense","amount":"10","description":"d",)"
      R"("frequency":"monthly","start_date":"2024-01-01","next_occurrence":"2024-03-01",)"
      R"("auto_post":false,"is_active":true,"created_at":"2024-01-01T00:00:00Z",)"
      R"("updated_at":"2024-01-01T00:00:00Z"})");
  u.next_date = day("2024-03-01");
  // Negative for a due date that has passed: 2024-03-01 is four days before the fixture's date of
  // 2024-03-05.
  u.days_until = -4;
  u.account_name = "Main";
  // The item is nested under "recurring" with its own keys in their usual order. category_name was
  // not set, so it is written as null and not left out.
  EXPECT_EQ(to_json(u),
            R"({"recurring":{"id":"r","account_id":"a","transaction_type":"expense",)"
            R"("amount":"10","description":"d","category_id":null,"payee":null,)"
            R"("frequency":"monthly","start_date":"2024-01-01","end_date":null,)"
            R"("next_occurrence":"2024-03-01","day_of_month":null,"day_of_week":null,)"
            R"("auto_post":false,"reminder_days":null,"is_active":true,)"
            R"("created_at":"2024-01-01T00:00:00Z","updated_at":"2024-01-01T00:00:00Z",)"
            R"("row_version":1},"next_date":"2024-03-01","days_until":-4,)"
            R"("category_name":null,"account_name":"Main"})");
}

}  // namespace
}  // namespace vk::models
