// A realistic benchmark budget, built once through the real store functions
// and reused by every benchmark that needs data.
//
// Shape (the same for every build; ids, times and amounts come from a fixed
// seed, a fixed clock and a seeded id source, so two builds are identical):
//   - 10 accounts: checking, savings, credit cards, cash, investment, loan;
//   - the built-in categories and 50 user categories (some with parents);
//   - 200 category rules: plain description and payee rules, regular
//     expressions, and the user's own keyword rules;
//   - 30 budgets and 40 recurring items (4 of them cancelled, which leaves
//     cancelled-subscription records);
//   - exactly 100,000 transactions dated from 2020-01-01 to 2024-12-31
//     (or as many as asked for, 100,000 or more: the extra ones are more
//     purchases over the same five years, the rest stays as it is):
//     card purchases with statement-style merchant descriptions (some with
//     non-ASCII letters), payees on about half, a quarter left
//     uncategorised, import keys on most bank rows; paired transfers
//     ("Transfer to ..." / "Transfer from ..."); split purchases with their
//     parts; and the occurrences of the recurring items; statuses mixed
//     (recent rows pending, a few void, older ones often reconciled).
//
// ensure_generated_budget builds the budget into the folder unless a
// complete build of this shape is already there (a stamp file marks it), so
// the cost is paid once per build folder. The build goes to a temporary
// folder that is renamed into place, so an interrupted build is never
// mistaken for a complete one. Benchmarks that only read may open the
// database in place; benchmarks that write take their own copy with
// copy_generated_budget. Opening takes the database's lock file, so one
// process at a time.
#pragma once

#include <cstddef>
#include <filesystem>

#include "models/date.h"

namespace vk::bench {

struct GeneratedBudget {
  std::filesystem::path database;  // the vornkettle.db file
  models::Date first_day;          // the earliest transaction date
  models::Date last_day;           // the latest transaction date
};

inline constexpr int kGeneratedAccounts = 10;
inline constexpr int kGeneratedTransactions = 100000;
inline constexpr int kGeneratedUserCategories = 50;
inline constexpr int kGeneratedRules = 200;
inline constexpr int kGeneratedBudgets = 30;
inline constexpr int kGeneratedRecurring = 40;

// $VK_BENCH_BUDGET_DIR when set and not empty, else the folder bench-budget
// beside the running program (build/bench-budget for build/vk_bench).
std::filesystem::path default_budget_folder();
// The folder of the budget of `transactions` transactions: the one above for
// 100,000, else that folder's name followed by "-" and the number
// (build/bench-budget-1000000).
std::filesystem::path default_budget_folder(size_t transactions);

// The budget of `transactions` transactions in `folder`, built first when it
// is missing, incomplete or of another size.
GeneratedBudget ensure_generated_budget(
    const std::filesystem::path& folder = default_budget_folder(),
    size_t transactions = kGeneratedTransactions);

// Builds the budget into a database file that must not exist yet; throws
// std::invalid_argument below 100,000 transactions.
void generate_budget(const std::filesystem::path& database_file,
                     size_t transactions = kGeneratedTransactions);

// A fresh copy of the cached budget (built first if needed) in `to_folder`,
// replacing any database there, for benchmarks that change data.
GeneratedBudget copy_generated_budget(const std::filesystem::path& to_folder);

}  // namespace vk::bench
