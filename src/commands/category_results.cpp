/*
 * Binds the reply keys of categorisation and rule listing to struct members, one table per struct.
 * A key is a string literal beside a member pointer, so renaming a member leaves the key
 * unchanged, while editing the literal changes what the interface receives.
 */
#include "commands/category_results.h"

namespace vk::commands {

using models::field;
using models::FieldTable;

// The function-local static is built once, on the first call, even when threads race for it; later
// calls return the same table.
const FieldTable<CategoryBreakdown>& CategoryBreakdown::fields() {
  using R = CategoryBreakdown;
  // clang-format off
  static const FieldTable<R> s("CategoryBreakdown", {
      field("category_id", &R::category_id),
      field("category_name", &R::category_name),
      field("count", &R::count),
  });
  // clang-format on
  return s;
}

const FieldTable<AutoCategorizeResult>& AutoCategorizeResult::fields() {
  using R = AutoCategorizeResult;
  // clang-format off
  static const FieldTable<R> s("AutoCategorizeResult", {
      field("total_categorized", &R::total_categorized),
      field("breakdown", &R::breakdown),
  });
  // clang-format on
  return s;
}

const FieldTable<BatchCategorizeResult>& BatchCategorizeResult::fields() {
  using R = BatchCategorizeResult;
  // clang-format off
  static const FieldTable<R> s("BatchCategorizeResult", {
      field("total_updated", &R::total_updated),
      field("keyword", &R::keyword),
      field("rule_saved", &R::rule_saved),
  });
  // clang-format on
  return s;
}

// Every member here is a std::string, so a key paired with the wrong pointer would still compile.
const FieldTable<UserCategoryRule>& UserCategoryRule::fields() {
  using R = UserCategoryRule;
  // clang-format off
  static const FieldTable<R> s("UserCategoryRule", {
      field("id", &R::id),
      field("pattern", &R::pattern),
      field("category_id", &R::category_id),
      field("category_name", &R::category_name),
      field("created_at", &R::created_at),
  });
  // clang-format on
  return s;
}

}  // namespace vk::commands
