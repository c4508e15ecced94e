// The enumerations of the finance records.
//
// Each member's text is its name in lower snake_case, the same in JSON and in
// the database. JSON input is strict (record_codec.h); reading a stored text
// is lenient: from_str<E> compares byte for byte and gives the enumeration's
// fallback member for any other text.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vk::models {

enum class AccountType { Checking, Savings, CreditCard, Cash, Investment, Loan, Other };
enum class TransactionType { Income, Expense, Transfer };
enum class TransactionStatus { Pending, Cleared, Reconciled, Void };
enum class CategoryType { Income, Expense };
enum class BudgetPeriod { Weekly, Biweekly, Monthly, Quarterly, Yearly };
enum class GoalType { Savings, DebtPayoff, Purchase, Emergency, Custom };
enum class GoalStatus { Active, Completed, Paused, Cancelled };
enum class RecurrenceFrequency { Daily, Weekly, Biweekly, Monthly, Quarterly, Yearly };

// Names in declaration order and the lenient reader's fallback member.
template <class E>
struct EnumTraits;

#define VK_ENUM_TRAITS(E, FALLBACK, ...)            \
  template <>                                       \
  struct EnumTraits<E> {                            \
    static constexpr const char* type_name = #E;    \
    static constexpr std::array names{__VA_ARGS__}; \
    static constexpr E fallback = FALLBACK;         \
  };

VK_ENUM_TRAITS(AccountType, AccountType::Other, "checking", "savings", "credit_card", "cash",
               "investment", "loan", "other")
VK_ENUM_TRAITS(TransactionType, TransactionType::Expense, "income", "expense", "transfer")
VK_ENUM_TRAITS(TransactionStatus, TransactionStatus::Pending, "pending", "cleared", "reconciled",
               "void")
VK_ENUM_TRAITS(CategoryType, CategoryType::Expense, "income", "expense")
VK_ENUM_TRAITS(BudgetPeriod, BudgetPeriod::Monthly, "weekly", "biweekly", "monthly", "quarterly",
               "yearly")
VK_ENUM_TRAITS(GoalType, GoalType::Custom, "savings", "debt_payoff", "purchase", "emergency",
               "custom")
VK_ENUM_TRAITS(GoalStatus, GoalStatus::Active, "active", "completed", "paused", "cancelled")
VK_ENUM_TRAITS(RecurrenceFrequency, RecurrenceFrequency::Monthly, "daily", "weekly", "biweekly",
               "monthly", "quarterly", "yearly")
#undef VK_ENUM_TRAITS

template <class E>
concept FinanceEnum = requires {
  EnumTraits<E>::names;
};

template <FinanceEnum E>
constexpr std::string_view to_str(E e) {
  return EnumTraits<E>::names[static_cast<size_t>(e)];
}

// Exact match, or nullopt.
template <FinanceEnum E>
constexpr std::optional<E> parse_enum(std::string_view text) {
  const auto& names = EnumTraits<E>::names;
  for (size_t i = 0; i < names.size(); ++i)
    if (text == names[i]) return static_cast<E>(i);
  return std::nullopt;
}

// Lenient reader of stored texts: never fails.
template <FinanceEnum E>
constexpr E from_str(std::string_view text) {
  return parse_enum<E>(text).value_or(EnumTraits<E>::fallback);
}

}  // namespace vk::models
