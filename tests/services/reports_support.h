// Small builders shared by the report tests: transactions, categories and
// budgets from text, so a fixture reads like the case it pins.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/budget.h"
#include "models/category.h"
#include "models/date.h"
#include "models/decimal.h"
#include "models/record_codec.h"
#include "models/transaction.h"

namespace vk::services::testing {

using models::TransactionType;
constexpr auto kIncome = TransactionType::Income;
constexpr auto kExpense = TransactionType::Expense;
constexpr auto kTransfer = TransactionType::Transfer;

// The text must be a valid date, because the parse result is dereferenced at once; dec below asks
// the same of amounts.
inline models::Date day(std::string_view text) { return *models::Date::parse(text); }
inline models::Decimal dec(std::string_view text) { return *models::Decimal::parse(text); }

inline models::Transaction tx(TransactionType type, std::string_view amount, std::string_view date,
                              std::optional<std::string> category = std::nullopt,
                              std::string account = "acc-1", std::string description = "row") {
  auto t = models::Transaction::create(std::move(account), type, dec(amount), day(date),
                                       std::move(description));
  // Set after creation, as create does not take a category; nullopt leaves the row uncategorized.
  t.category_id = std::move(category);
  return t;
}

// A split parent: its parts carry the money.
inline models::Transaction split_parent(models::Transaction t) {
  // Just the flag is set. A test that needs linked parts adds them itself and sets their
  // parent_transaction_id.
  t.is_split = true;
  return t;
}

// The id is replaced with the given one so that rows can refer to it. The type is always expense.
inline models::Category category(std::string id, std::string name, std::string color) {
  auto c =
      models::Category::create(std::move(name), models::CategoryType::Expense, std::move(color));
  c.id = std::move(id);
  return c;
}

// Each budget is named "Budget", so a test that depends on the order by name must rename one.
inline models::Budget budget(std::string category_id, std::string_view amount,
                             models::BudgetPeriod period, std::string_view start = "2024-01-01") {
  return models::Budget::create("Budget", std::move(category_id), dec(amount), period, day(start));
}

// Gives the whole record as one compact line, so a single comparison covers field names, field
// order and number format. T needs a matching models::encode.
template <class T>
std::string json_of(const T& value) {
  return models::encode(value).dump();
}

}  // namespace vk::services::testing
