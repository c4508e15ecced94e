#include "commands/category_results.h"

namespace vk::commands {

using models::field;
using models::RecordSpec;

const RecordSpec<CategoryBreakdown>& CategoryBreakdown::spec() {
  using R = CategoryBreakdown;
  // clang-format off
  static const RecordSpec<R> s("CategoryBreakdown", {
      field("category_id", &R::category_id),
      field("category_name", &R::category_name),
      field("count", &R::count),
  });
  // clang-format on
  return s;
}

const RecordSpec<AutoCategorizeResult>& AutoCategorizeResult::spec() {
  using R = AutoCategorizeResult;
  // clang-format off
  static const RecordSpec<R> s("AutoCategorizeResult", {
      field("total_categorized", &R::total_categorized),
      field("breakdown", &R::breakdown),
  });
  // clang-format on
  return s;
}

const RecordSpec<BatchCategorizeResult>& BatchCategorizeResult::spec() {
  using R = BatchCategorizeResult;
  // clang-format off
  static const RecordSpec<R> s("BatchCategorizeResult", {
      field("total_updated", &R::total_updated),
      field("keyword", &R::keyword),
      field("rule_saved", &R::rule_saved),
  });
  // clang-format on
  return s;
}

const RecordSpec<UserCategoryRule>& UserCategoryRule::spec() {
  using R = UserCategoryRule;
  // clang-format off
  static const RecordSpec<R> s("UserCategoryRule", {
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
