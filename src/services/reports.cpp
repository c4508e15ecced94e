/*
 * Turns loaded rows into three reports: spending per category, income and expenses per month, and
 * cash flow with a balance for each day. Each calculation is one template used for full
 * transactions and for report rows, so both public forms share its rules and merely forward to it.
 * The account form of cash flow first works back from current balances to the one before the
 * period, then walks forward day by day. Both directions use the same signed movement; changing it
 * for one alone would make the balances drift. Apart from the field tables, nothing outlives a
 * call.
 */
#include "services/reports.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace vk::services {

using database::repository::ReportRow;
using models::Category;
using models::Date;
using models::Decimal;
using models::Transaction;
using models::TransactionType;

// The table is a local static, built on the first call and shared by later ones, so the returned
// reference stays valid between calls. The quoted name beside a member is independent of the C++
// name: renaming the member alone leaves it unchanged. The other fields() functions here work the
// same way.
const models::FieldTable<SpendingByCategory>& SpendingByCategory::fields() {
  using R = SpendingByCategory;
  using models::field;
  static const models::FieldTable<R> s("SpendingByCategory",
                                       {
                                           field("category_id", &R::category_id),
                                           field("category_name", &R::category_name),
                                           field("category_color", &R::category_color),
                                           field("total", &R::total),
                                           field("percentage", &R::percentage),
                                           field("transaction_count", &R::transaction_count),
                                       });
  return s;
}

const models::FieldTable<MonthlyTrend>& MonthlyTrend::fields() {
  using R = MonthlyTrend;
  using models::field;
  static const models::FieldTable<R> s("MonthlyTrend", {
                                                           field("month", &R::month),
                                                           field("year", &R::year),
                                                           field("income", &R::income),
                                                           field("expenses", &R::expenses),
                                                           field("net", &R::net),
                                                       });
  return s;
}

const models::FieldTable<DailyBalance>& DailyBalance::fields() {
  using R = DailyBalance;
  using models::field;
  static const models::FieldTable<R> s("DailyBalance", {
                                                           field("date", &R::date),
                                                           field("balance", &R::balance),
                                                           field("income", &R::income),
                                                           field("expenses", &R::expenses),
                                                       });
  return s;
}

const models::FieldTable<CashFlowReport>& CashFlowReport::fields() {
  using R = CashFlowReport;
  using models::field;
  static const models::FieldTable<R> s("CashFlowReport",
                                       {
                                           field("period_start", &R::period_start),
                                           field("period_end", &R::period_end),
                                           field("total_income", &R::total_income),
                                           field("total_expenses", &R::total_expenses),
                                           field("net_cash_flow", &R::net_cash_flow),
                                           field("income_by_category", &R::income_by_category),
                                           field("expenses_by_category", &R::expenses_by_category),
                                           field("daily_balances", &R::daily_balances),
                                       });
  return s;
}

namespace {

// Position is month number minus one. month_to_num searches this order and monthly_trends indexes
// it by key % 12, so moving an entry would change both.
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Groups rows by category id in one pass. Rows are referenced, not copied;
// the grouper must not outlive them.
class CategoryGrouper {
 public:
  // Nothing is filtered here: the caller decides which rows belong, and whatever it adds also
  // enters the total that percentages are taken from.
  template <class Row>
  void add(const Row& t) {
    std::string_view key = t.category_id ? std::string_view(*t.category_id) : kUncategorizedId;
    // The index offered is the slot a new group would take, so for a fresh key the push_back below
    // puts the group exactly there. A known key ignores the offer and keeps its earlier slot.
    auto [it, fresh] = index_.try_emplace(key, groups_.size());
    if (fresh) groups_.push_back({key, Decimal(), 0});
    Group& g = groups_[it->second];
    g.total = g.total.add_fitted(t.amount);
    ++g.count;
    // Summed beside the groups so that finish can work out shares without going over the rows
    // again.
    grand_total_ = grand_total_.add_fitted(t.amount);
  }

  // Resolves each key to a name and colour and adds its share of the grand total. With no rows
  // added it returns an empty list.
  std::vector<SpendingByCategory> finish(const std::vector<Category>& categories) const {
    std::unordered_map<std::string_view, const Category*> by_id;
    by_id.reserve(categories.size());
    // try_emplace keeps the first category when an id occurs twice. The map holds pointers into
    // `categories`, used only within this call.
    for (const auto& c : categories) by_id.try_emplace(c.id, &c);

    // Doubles serve the percentage alone; the totals handed out stay decimals.
    const double grand = grand_total_.to_double();
    std::vector<SpendingByCategory> out;
    out.reserve(groups_.size());
    for (const auto& g : groups_) {
      SpendingByCategory s;
      // Copied because the key is only a view, while the result may outlive the rows.
      s.category_id = std::string(g.key);
      // A real category may carry the id "uncategorized"; rows without a
      // category share that key and are named as uncategorised all the same.
      if (g.key == kUncategorizedId) {
        s.category_name = kUncategorizedName;
        s.category_color = kFallbackCategoryColor;
      } else if (auto c = by_id.find(g.key); c != by_id.end()) {
        s.category_name = c->second->name;
        s.category_color = c->second->color;
      } else {
        s.category_name = kUnknownCategoryName;
        s.category_color = kFallbackCategoryColor;
      }
      s.total = g.total;
      // The zero test avoids 0 / 0, which would give NaN. A group of 30 in a grand total of 120
      // gets 30 / 120 * 100 = 25.
      s.percentage = grand_total_.is_zero() ? 0.0 : g.total.to_double() / grand * 100.0;
      s.transaction_count = g.count;
      out.push_back(std::move(s));
    }
    // The groups arrive in first-met order, and only a stable sort promises to keep that order
    // among equal totals.
    std::stable_sort(
        out.begin(), out.end(),
        [](const SpendingByCategory& a, const SpendingByCategory& b) { return a.total > b.total; });
    return out;
  }

 private:
  struct Group {
    std::string_view key;
    Decimal total;
    uint64_t count;
  };
  // Maps a key to a position in groups_ rather than to a pointer, because the vector may
  // reallocate as it grows.
  std::unordered_map<std::string_view, size_t> index_;
  std::vector<Group> groups_;
  Decimal grand_total_;
};

// Shared by the spending, monthly and cash-flow passes. The opening balance does not call it and
// relies on signed_amount giving zero for split parents.
template <class Row>
bool counts(const Row& t) {
  return !t.is_split;
}

}  // namespace

// The result is the array position plus one: "Mar" is at position 2 and gives 3. No month gives 0,
// so 0 can stand for not found.
uint32_t month_to_num(std::string_view month) {
  for (size_t i = 0; i < kMonthNames.size(); ++i)
    if (month == kMonthNames[i]) return static_cast<uint32_t>(i + 1);
  return 0;
}

namespace {

// Income and transfers are dropped before grouping, so the percentages are shares of spending, not
// of all money moved.
template <class Row>
std::vector<SpendingByCategory> spending_by_category(const std::vector<Row>& transactions,
                                                     const std::vector<Category>& categories) {
  CategoryGrouper grouper;
  for (const auto& t : transactions)
    if (counts(t) && t.transaction_type == TransactionType::Expense) grouper.add(t);
  return grouper.finish(categories);
}

// Gathers months from rows in any order, sorts them, then copies out the tail of the list.
template <class Row>
std::vector<MonthlyTrend> monthly_trends(const std::vector<Row>& transactions, uint64_t months) {
  struct Month {
    int64_t key;  // year * 12 + month - 1: ascending key is ascending month
    Decimal income, expenses;
  };
  std::unordered_map<int64_t, size_t> index;
  std::vector<Month> groups;
  for (const auto& t : transactions) {
    if (!counts(t)) continue;
    // Months are shifted to 0..11 so that December stays in its own year. March 2024 gives 2024 *
    // 12 + 2 = 24290; further down, 24290 % 12 = 2 picks "Mar" and 24290 / 12 = 2024 restores the
    // year.
    int64_t key = int64_t(t.date.year()) * 12 + (t.date.month() - 1);
    auto [it, fresh] = index.try_emplace(key, groups.size());
    // The group is made before the type is looked at, so a month holding only transfers also takes
    // one of the `months` places.
    if (fresh) groups.push_back({key, Decimal(), Decimal()});
    Month& m = groups[it->second];
    if (t.transaction_type == TransactionType::Income)
      m.income = m.income.add_fitted(t.amount);
    else if (t.transaction_type == TransactionType::Expense)
      m.expenses = m.expenses.add_fitted(t.amount);
  }
  std::sort(groups.begin(), groups.end(),
            [](const Month& a, const Month& b) { return a.key < b.key; });
  // Capped at the number of groups, so the start index below cannot go under zero. With 5 groups
  // and `months` 3 the copy starts at index 2; `months` 0 gives an empty list.
  size_t keep = months < groups.size() ? static_cast<size_t>(months) : groups.size();
  std::vector<MonthlyTrend> out;
  out.reserve(keep);
  for (size_t i = groups.size() - keep; i < groups.size(); ++i) {
    const Month& m = groups[i];
    MonthlyTrend trend;
    trend.month = kMonthNames[static_cast<size_t>(m.key % 12)];
    trend.year = static_cast<int32_t>(m.key / 12);
    trend.income = m.income;
    trend.expenses = m.expenses;
    trend.net = m.income.add_fitted(-m.expenses);
    out.push_back(std::move(trend));
  }
  return out;
}

// `accounts` selects how the daily balance moves: null means income less expenses of all counted
// rows, otherwise the signed movements of rows in those accounts. Totals and category lists are
// the same either way.
template <class Row>
CashFlowReport cash_flow(const std::vector<Row>& transactions,
                         const std::vector<Category>& categories, const Date& start,
                         const Date& end, const Decimal& opening,
                         const std::unordered_set<std::string_view>* accounts = nullptr) {
  CashFlowReport report;
  report.period_start = start;
  report.period_end = end;

  // One slot per day of the period, filled in the same pass that groups.
  const int64_t days = start <= end ? start.days_until(end) + 1 : 0;
  std::vector<std::pair<Decimal, Decimal>> per_day(static_cast<size_t>(days));
  // With `accounts`, what each day moves their combined balance.
  std::vector<Decimal> moved(accounts != nullptr ? per_day.size() : 0);

  CategoryGrouper income, expenses;
  for (const auto& t : transactions) {
    // Both ends are included, which keeps the offset below within 0..days - 1. For the 10th to the
    // 12th, days is 3 and a row of the 12th lands in slot 2. When start is after end no date
    // passes, so the empty per_day is never indexed.
    if (!counts(t) || t.date < start || t.date > end) continue;
    const auto at = static_cast<size_t>(start.days_until(t.date));
    auto& day = per_day[at];
    // Kept apart from the day's income and expenses, since a transfer can move an account's
    // balance while adding to neither.
    if (accounts != nullptr && accounts->contains(t.account_id))
      moved[at] = moved[at].add_fitted(signed_movement(t));
    if (t.transaction_type == TransactionType::Income) {
      report.total_income = report.total_income.add_fitted(t.amount);
      day.first = day.first.add_fitted(t.amount);
      income.add(t);
    } else if (t.transaction_type == TransactionType::Expense) {
      report.total_expenses = report.total_expenses.add_fitted(t.amount);
      day.second = day.second.add_fitted(t.amount);
      expenses.add(t);
    }
  }
  // Each grouper has its own grand total, so income shares are of total income and expense shares
  // of total expenses.
  report.income_by_category = income.finish(categories);
  report.expenses_by_category = expenses.finish(categories);
  report.net_cash_flow = report.total_income.add_fitted(-report.total_expenses);

  // Every day of the period is a valid date, so stepping through sys_days
  // never forms the day after a 9999-12-31 end.
  report.daily_balances.reserve(per_day.size());
  Decimal running = opening;
  for (int64_t i = 0; i < days; ++i) {
    const auto& [in, out] = per_day[static_cast<size_t>(i)];
    // From an opening 100, a day with income 50, expense 20 and an outgoing transfer of 30, all in
    // the listed accounts, ends at 100 with `accounts` and at 130 without.
    running = accounts != nullptr ? running.add_fitted(moved[static_cast<size_t>(i)])
                                  : running.add_fitted(in).add_fitted(-out);
    report.daily_balances.push_back(
        {Date(start.sys_days() + std::chrono::days(i)), running, in, out});
  }
  return report;
}

}  // namespace

namespace {

// The single sign rule behind both signed_movement overloads. The result is meant to be added to a
// balance, so an expense of 20 comes back as -20.
Decimal signed_amount(bool is_split, TransactionType type, const Decimal& amount,
                      int8_t transfer_direction) {
  if (is_split) return Decimal();
  switch (type) {
    case TransactionType::Income:
      return amount;
    case TransactionType::Expense:
      return -amount;
    case TransactionType::Transfer:
      // Only the sign of the direction matters; zero means the transfer moves nothing.
      if (transfer_direction > 0) return amount;
      if (transfer_direction < 0) return -amount;
      return Decimal();
  }
  // Reached only if `type` holds none of the listed values; such a row moves nothing.
  return Decimal();
}

}  // namespace

// A full transaction carries no direction, so it is derived from the description for each call.
Decimal signed_movement(const Transaction& t) {
  return signed_amount(t.is_split, t.transaction_type, t.amount,
                       models::transfer_direction(t.description));
}

// A report row already carries its transfer direction, so no description is needed.
Decimal signed_movement(const ReportRow& t) {
  return signed_amount(t.is_split, t.transaction_type, t.amount, t.transfer_direction);
}

namespace {

// Starts from the current balances and takes back what happened since. With a balance of 500 now,
// and income of 200 and an expense of 50 since `start`, the result is 500 - 200 + 50 = 350.
template <class Row>
Decimal opening(const std::vector<models::Account>& accounts, const std::vector<Row>& transactions,
                const Date& start) {
  // Holds views into the accounts' ids, so `accounts` must stay unchanged while the set is in use.
  std::unordered_set<std::string_view> ids;
  ids.reserve(accounts.size());
  Decimal total;
  for (const auto& a : accounts) {
    // An account listed twice is still one account.
    if (ids.insert(a.id).second) total = total.add_fitted(a.balance);
  }
  // Rows of the first day itself are undone, because the result is the balance before that day.
  // There is no upper date limit: a movement after the report's end is also part of the current
  // balance.
  for (const auto& t : transactions)
    if (t.date >= start && ids.contains(t.account_id))
      total = total.add_fitted(-signed_movement(t));
  return total;
}

}  // namespace

std::vector<SpendingByCategory> calculate_spending_by_category(
    const std::vector<Transaction>& transactions, const std::vector<Category>& categories) {
  return spending_by_category(transactions, categories);
}
std::vector<SpendingByCategory> spending_by_category_from_rows(
    const std::vector<ReportRow>& rows, const std::vector<Category>& categories) {
  return spending_by_category(rows, categories);
}

std::vector<MonthlyTrend> calculate_monthly_trends(const std::vector<Transaction>& transactions,
                                                   uint64_t months) {
  return monthly_trends(transactions, months);
}
std::vector<MonthlyTrend> monthly_trends_from_rows(const std::vector<ReportRow>& rows,
                                                   uint64_t months) {
  return monthly_trends(rows, months);
}

// Passes no account set, so transfers leave the balances alone and `opening` is taken as given.
CashFlowReport calculate_cash_flow(const std::vector<Transaction>& transactions,
                                   const std::vector<Category>& categories, const Date& start,
                                   const Date& end, const Decimal& opening) {
  return cash_flow(transactions, categories, start, end, opening);
}
namespace {

// Gives the same rows to both steps: opening uses everything from `start` on, while cash_flow
// drops what lies after `end`. Cutting the rows at `end` beforehand would leave later movements
// inside the opening balance.
template <class Row>
CashFlowReport account_cash_flow(const std::vector<Row>& rows,
                                 const std::vector<Category>& categories, const Date& start,
                                 const Date& end, const std::vector<models::Account>& accounts) {
  std::unordered_set<std::string_view> ids;
  ids.reserve(accounts.size());
  for (const auto& a : accounts) ids.insert(a.id);
  // The set is passed even when `accounts` is empty; the balances then stay at 0 instead of
  // following income less expenses.
  return cash_flow(rows, categories, start, end, opening(accounts, rows, start), &ids);
}

}  // namespace

CashFlowReport calculate_account_cash_flow(const std::vector<Transaction>& transactions,
                                           const std::vector<Category>& categories,
                                           const Date& start, const Date& end,
                                           const std::vector<models::Account>& accounts) {
  return account_cash_flow(transactions, categories, start, end, accounts);
}
CashFlowReport account_cash_flow_from_rows(const std::vector<ReportRow>& rows,
                                           const std::vector<Category>& categories,
                                           const Date& start, const Date& end,
                                           const std::vector<models::Account>& accounts) {
  return account_cash_flow(rows, categories, start, end, accounts);
}

Decimal opening_balance(const std::vector<models::Account>& accounts,
                        const std::vector<Transaction>& transactions, const Date& start) {
  return opening(accounts, transactions, start);
}

}  // namespace vk::services
