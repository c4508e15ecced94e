/*
 * Covers budgets and savings goals through their whole life: create, list, read by id, update and
 * delete. Deleting keeps the row and only marks it, so lists leave it out while a read by id still
 * finds it. Each write to an existing row raises row_version by one and takes updated_at from the
 * fixed clock, which the tests move forward to tell writes apart. Writes to unknown ids succeed
 * without effect, and odd stored values are read with fallbacks.
 */
#include <gtest/gtest.h>

#include "database/repository/accounts_store.h"
#include "database/repository/budgets_store.h"
#include "database/repository/goals_store.h"
#include "repo_support.h"

namespace vk::database {
namespace {

using models::Budget;
using models::BudgetPeriod;
using models::GoalStatus;
using models::GoalType;
using models::SavingsGoal;
using namespace repository;
using namespace testing;

class Budgets : public StoreTest {};

// Replaces the generated id with a known one so tests can name the row. The category must exist in
// the test store, since a budget with an unknown category is refused.
Budget budget(const std::string& id, const std::string& name) {
  auto b = Budget::create(name, "cat_expense_groceries", dec("400.00"), BudgetPeriod::Monthly,
                          day("2024-01-01"));
  b.id = id;
  return b;
}

TEST_F(Budgets, StoreListUpdateAndDelete) {
  with([&](Connection& c) {
    create_budget(c, budget("b", "groceries"));
    create_budget(c, budget("a", "Food"));
    create_budget(c, budget("x", "Gone"));
    // The row stays in the table with is_active false, which is why the list omits "Gone" but
    // get_budget still returns it.
    delete_budget(c, "x");

    std::vector<std::string> names;
    for (const auto& b : get_all_budgets(c)) names.push_back(b.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Food", "groceries"}));
    EXPECT_FALSE(get_budget(c, "x").is_active);
    EXPECT_STREQ(error_of([&] { get_budget(c, "never"); }).what(), "Record not found");

    auto a = get_budget(c, "a");
    EXPECT_EQ(a.row_version, 1);
    EXPECT_EQ(a.amount.to_string(), "400.00");
    // Moved before the update so that an unchanged created_at and a new updated_at can be told
    // apart.
    clock_.set("2024-07-01T00:00:00+00:00");
    a.amount = dec("450");
    a.end_date = day("2024-12-31");
    update_budget(c, a);
    auto back = get_budget(c, "a");
    EXPECT_EQ(back.row_version, 2);
    EXPECT_EQ(back.end_date, day("2024-12-31"));
    EXPECT_EQ(back.created_at.to_stored_string(), kNow);
    EXPECT_EQ(back.updated_at.to_stored_string(), "2024-07-01T00:00:00+00:00");

    // Deleting twice succeeds and counts up each time.
    clock_.set("2024-07-02T00:00:00+00:00");
    // The version is 1 on creation, 2 after the first delete above and 3 after this one.
    delete_budget(c, "x");
    EXPECT_EQ(scalar(c, "SELECT row_version || ' ' || updated_at FROM budgets WHERE id = 'x'"),
              "3 2024-07-02T00:00:00+00:00");

    // An update must not insert: the count stays at 3, for b, a and the deleted x.
    update_budget(c, budget("ghost", "Ghost"));
    delete_budget(c, "ghost");
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM budgets"), "3");
  });
}

TEST_F(Budgets, WritesRefusedBySqlite) {
  with([](Connection& c) {
    create_budget(c, budget("b", "B"));
    auto orphan = budget("o", "O");
    orphan.category_id = "no-such-category";
    // The first budget names a category that does not exist, the second reuses the id "b". Both
    // must surface as SQLite errors and leave the single original row.
    for (const auto& bad : {orphan, budget("b", "again")}) {
      auto e = error_of([&] { create_budget(c, bad); });
      EXPECT_TRUE(std::string(e.what()).starts_with("SQLite error: ")) << e.what();
    }
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM budgets"), "1");
  });
}

TEST_F(Budgets, StoredValuesAreReadLeniently) {
  with([](Connection& c) {
    create_budget(c, budget("b", "B"));
    // Each value has a usable storage class but the wrong content, so each falls back: 'lots' to
    // 0, rollover 2 to false, 'fortnightly' to monthly and the date to the clock's day.
    c.execute_batch(
        "UPDATE budgets SET amount = 'lots', rollover = 2, period = 'fortnightly', "
        "start_date = '01/02/2024'");
    auto b = get_all_budgets(c).at(0);
    EXPECT_EQ(b.amount.to_string(), "0");
    EXPECT_EQ(b.period, BudgetPeriod::Monthly);
    EXPECT_FALSE(b.rollover);
    EXPECT_EQ(b.start_date.to_string(), "2024-06-30");
    // Text in a boolean column is a wrong storage class, not a wrong value, so the row cannot be
    // mapped and the list drops it.
    c.execute_batch("UPDATE budgets SET rollover = 'no'");
    EXPECT_TRUE(get_all_budgets(c).empty());
  });
}

class Goals : public StoreTest {};

// Builds the goal from a request, so fields not set here, such as status and colour, get their
// defaults; the id is then fixed for the tests.
SavingsGoal goal(const std::string& id, const std::string& name) {
  models::CreateGoalRequest r;
  r.name = name;
  r.goal_type = GoalType::Emergency;
  r.target_amount = dec("1000");
  auto g = SavingsGoal::from_request(r);
  g.id = id;
  return g;
}

TEST_F(Goals, StoredWithDefaultsAndListedWhenActiveOrPaused) {
  with([](Connection& c) {
    create_goal(c, goal("1", "b"));
    create_goal(c, goal("2", "B"));
    create_goal(c, goal("3", "a"));
    auto done = goal("4", "Done");
    done.status = GoalStatus::Completed;
    create_goal(c, done);
    auto paused = goal("5", "Paused");
    paused.status = GoalStatus::Paused;
    // Creating a goal must store the times it carries, not the clock's; the read by id below
    // checks this.
    paused.created_at = paused.updated_at = stamp("2023-01-01T00:00:00+00:00");
    create_goal(c, paused);

    EXPECT_EQ(scalar(c,
                     "SELECT current_amount || ' ' || status || ' ' || color || ' ' || "
                     "row_version FROM savings_goals WHERE id = '1'"),
              "0 active #3b82f6 1");
    std::vector<std::string> names;
    for (const auto& g : get_all_goals(c)) names.push_back(g.name);
    // Names sort by bytes, so capitals come before small letters: "B", "Paused", "a", "b". The
    // completed goal is missing, though get_goal still finds it.
    EXPECT_EQ(names, (std::vector<std::string>{"B", "Paused", "a", "b"}));
    auto p = get_goal(c, "5");
    EXPECT_EQ(p.created_at.to_stored_string(), "2023-01-01T00:00:00+00:00");
    EXPECT_EQ(p.updated_at, p.created_at);
    EXPECT_EQ(get_goal(c, "4").status, GoalStatus::Completed);
    EXPECT_STREQ(error_of([&] { get_goal(c, "never"); }).what(), "Record not found");
  });
}

TEST_F(Goals, ProgressCancelAndUpdate) {
  with([&](Connection& c) {
    create_goal(c, goal("g", "Rainy day"));
    clock_.set("2024-07-01T00:00:00+00:00");
    update_goal_amount(c, "g", dec("1000.00"));  // reaching the target changes no status
    auto g = get_goal(c, "g");
    EXPECT_EQ(g.current_amount.to_string(), "1000.00");
    EXPECT_EQ(g.status, GoalStatus::Active);
    EXPECT_EQ(g.row_version, 2);
    EXPECT_EQ(g.updated_at.to_stored_string(), "2024-07-01T00:00:00+00:00");

    g.name = "Rainy days";
    g.notes = "for the roof";
    update_goal(c, g);
    // Deleting sets the status to Cancelled and keeps the row, so the list is empty while the read
    // by id still works.
    delete_goal(c, "g");
    EXPECT_TRUE(get_all_goals(c).empty());
    g = get_goal(c, "g");
    EXPECT_EQ(g.status, GoalStatus::Cancelled);
    EXPECT_EQ(g.name, "Rainy days");
    // Creation gives 1, then the amount, the update and the delete add one each, making 4.
    EXPECT_EQ(g.row_version, 4);

    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // three would have different types and could not share one braced list.
    for (auto write : {+[](Connection& c) { update_goal_amount(c, "ghost", dec("1")); },
                       +[](Connection& c) { delete_goal(c, "ghost"); },
                       +[](Connection& c) { update_goal(c, goal("ghost", "x")); }})
      write(c);
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM savings_goals"), "1");

    // The account reference is enforced by the database, so an unknown account is refused with an
    // Sqlite error.
    auto orphan = goal("o", "O");
    orphan.account_id = "no-such-account";
    EXPECT_EQ(error_of([&] { create_goal(c, orphan); }).kind(), DatabaseError::Kind::Sqlite);
  });
}

TEST_F(Goals, StoredValuesAreReadLeniently) {
  with([](Connection& c) {
    create_goal(c, goal("g", "G"));
    c.execute_batch(
        "UPDATE savings_goals SET goal_type = 'Savings', target_amount = 'much', "
        "target_date = '31/12/2024'");
    // An unknown type reads as Custom, an unreadable amount as 0 and an unreadable date as the
    // clock's day, without failing the row.
    auto g = get_goal(c, "g");
    EXPECT_EQ(g.goal_type, GoalType::Custom);
    EXPECT_EQ(g.target_amount.to_string(), "0");
    EXPECT_EQ(g.target_date, day("2024-06-30"));
    // Read as active, but the listing compares the stored text.
    c.execute_batch("UPDATE savings_goals SET status = 'Active'");
    EXPECT_EQ(get_goal(c, "g").status, GoalStatus::Active);
    EXPECT_TRUE(get_all_goals(c).empty());
  });
}

}  // namespace
}  // namespace vk::database
