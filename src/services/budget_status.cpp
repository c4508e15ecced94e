/*
 * Works out each budget's period, adds matching expenses into one sum per budget, and turns the
 * sums into statuses. Periods, sums and results are parallel vectors indexed by the budget's
 * position, which keeps the output in budget order. Both list functions run the same template, so
 * full transactions and report rows follow identical rules, and the single-budget call goes
 * through the list form.
 */
#include "services/budget_status.h"

#include <unordered_map>

#include "services/analysis_error.h"
#include "services/reports.h"

namespace vk::services {

using models::Budget;
using models::BudgetPeriod;
using models::BudgetStatus;
using models::Category;
using models::Date;
using models::Decimal;
using models::Transaction;

namespace {

// The dereference is unchecked: callers must pass a month from 1 to 12 and a year taken from an
// existing Date.
Date first_of_month(int year, unsigned month) { return *Date::from_ymd(year, month, 1); }

Date last_of_month(int year, unsigned month) {
  return *Date::from_ymd(year, month, Date::days_in_month(year, month));
}

// Floor division: the block that holds a day before the start date is the
// one ending before the start, not the first block after it.
int64_t floor_div(int64_t a, int64_t b) {
  // C++ division truncates toward zero, so -1 / 14 gives 0 with remainder -1; the signs differ and
  // q drops to -1. An exact -14 / 14 stays at -1.
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

BudgetStatus finish(const Budget& budget, const Decimal& spent, std::pair<Date, Date> period,
                    const std::unordered_map<std::string_view, const Category*>& categories) {
  BudgetStatus s;
  s.budget = budget;
  if (auto c = categories.find(budget.category_id); c != categories.end()) {
    s.category_name = c->second->name;
    s.category_color = c->second->color;
  } else {
    s.category_name = kUnknownCategoryName;
    s.category_color = kFallbackCategoryColor;
  }
  s.spent = spent;
  s.remaining = budget.amount.add_fitted(-spent);
  // Doubles serve only this percentage, and the zero test avoids dividing by zero. The over-budget
  // flag compares the decimals, so rounding here cannot tip it.
  s.percentage_used =
      budget.amount.is_zero() ? 0.0 : spent.to_double() / budget.amount.to_double() * 100.0;
  s.period_start = period.first;
  s.period_end = period.second;
  s.is_over_budget = spent > budget.amount;
  return s;
}

}  // namespace

std::pair<Date, Date> budget_period(const Budget& budget, const Date& as_of) {
  const int y = as_of.year();
  const unsigned m = as_of.month();
  switch (budget.period) {
    case BudgetPeriod::Weekly: {
      // Shifts a week numbered from Sunday as 0 so that Monday is 0 and Sunday 6; a Sunday
      // therefore steps back six days to its Monday.
      int64_t since_monday = (as_of.weekday() + 6) % 7;
      Date first = add_days_or_throw(as_of, -since_monday);
      return {first, add_days_or_throw(first, 6)};
    }
    case BudgetPeriod::Biweekly: {
      // With a start of June 20, an as-of day of June 19 is -1 days away, so k is -1 and the block
      // runs from June 6 to June 19.
      int64_t k = floor_div(budget.start_date.days_until(as_of), 14);
      Date first = add_days_or_throw(budget.start_date, 14 * k);
      return {first, add_days_or_throw(first, 13)};
    }
    case BudgetPeriod::Monthly:
      return {first_of_month(y, m), last_of_month(y, m)};
    case BudgetPeriod::Quarterly: {
      // Integer division finds the quarter's first month: May gives (5 - 1) / 3 * 3 + 1 = 4, so
      // the period is April to June.
      unsigned q = (m - 1) / 3 * 3 + 1;
      return {first_of_month(y, q), last_of_month(y, q + 2)};
    }
    case BudgetPeriod::Yearly:
      return {first_of_month(y, 1), last_of_month(y, 12)};
  }
  // A period value outside the five cases is treated as monthly.
  return {first_of_month(y, m), last_of_month(y, m)};
}

namespace {

template <class Row>
std::vector<BudgetStatus> statuses(const std::vector<Budget>& budgets,
                                   const std::vector<Row>& transactions,
                                   const std::vector<Category>& categories, const Date& as_of) {
  std::vector<std::pair<Date, Date>> periods;
  periods.reserve(budgets.size());
  // Budgets by category id, so each expense row meets only the budgets of
  // its own category: one pass over the rows, whatever the number of budgets.
  std::unordered_map<std::string_view, std::vector<size_t>> by_category;
  for (size_t i = 0; i < budgets.size(); ++i) {
    periods.push_back(budget_period(budgets[i], as_of));
    // The key is a view into the budget's own string, so budgets must stay unchanged while the map
    // lives. Budgets sharing a category each add their index and are summed separately.
    by_category[budgets[i].category_id].push_back(i);
  }

  std::vector<Decimal> spent(budgets.size());
  for (const auto& t : transactions) {
    // The category test must stay ahead of the dereference below.
    if (t.is_split || t.transaction_type != models::TransactionType::Expense || !t.category_id)
      continue;
    auto it = by_category.find(*t.category_id);
    if (it == by_category.end()) continue;
    for (size_t i : it->second)
      if (periods[i].first <= t.date && t.date <= periods[i].second)
        spent[i] = spent[i].add_fitted(t.amount);
  }

  std::unordered_map<std::string_view, const Category*> by_id;
  by_id.reserve(categories.size());
  for (const auto& c : categories) by_id.try_emplace(c.id, &c);

  std::vector<BudgetStatus> out;
  out.reserve(budgets.size());
  for (size_t i = 0; i < budgets.size(); ++i)
    out.push_back(finish(budgets[i], spent[i], periods[i], by_id));
  return out;
}

}  // namespace

std::vector<BudgetStatus> calculate_budget_statuses(const std::vector<Budget>& budgets,
                                                    const std::vector<Transaction>& transactions,
                                                    const std::vector<Category>& categories,
                                                    const Date& as_of) {
  return statuses(budgets, transactions, categories, as_of);
}

std::vector<BudgetStatus> budget_statuses_from_rows(
    const std::vector<Budget>& budgets, const std::vector<database::repository::ReportRow>& rows,
    const std::vector<Category>& categories, const Date& as_of) {
  return statuses(budgets, rows, categories, as_of);
}

BudgetStatus calculate_budget_status(const Budget& budget,
                                     const std::vector<Transaction>& transactions,
                                     const std::vector<Category>& categories, const Date& as_of) {
  // One budget in gives exactly one status out, so front() is valid; the status is moved out
  // before the temporary vector dies.
  return std::move(calculate_budget_statuses({budget}, transactions, categories, as_of).front());
}

}  // namespace vk::services
