/*
 * Makes categorisation rules and describes their fields. create() only forwards to with_priority()
 * with priority 0, so the id, the clock reading and the member assignments exist in one place.
 */
#include "models/category_rule.h"

#include <utility>

#include "models/record_id.h"
#include "models/text_limits.h"

namespace vk::models {

CategoryRule CategoryRule::create(std::string category_id, std::string pattern, std::string field) {
  return with_priority(std::move(category_id), std::move(pattern), std::move(field), 0);
}

// is_regex is not a parameter and keeps its initial false; a caller that wants a regular
// expression sets the member on the returned rule. Priority is stored unchecked, so negative
// values are possible and rank below the default 0.
CategoryRule CategoryRule::with_priority(std::string category_id, std::string pattern,
                                         std::string field, int32_t priority) {
  CategoryRule r;
  r.id = new_record_id();
  r.category_id = std::move(category_id);
  r.pattern = std::move(pattern);
  r.field = std::move(field);
  r.priority = priority;
  r.created_at = Timestamp::now();
  return r;
}

const FieldTable<CategoryRule>& CategoryRule::fields() {
  using R = CategoryRule;
  // `field` names a member here, so the table builder is named in full.
  // clang-format off
  static const FieldTable<R> s("CategoryRule", {
      models::field("id", &R::id).unlimited(),
      models::field("category_id", &R::category_id).unlimited(),
      models::field("pattern", &R::pattern).limit("rule pattern", limits::kName),
      models::field("field", &R::field).limit("rule field", limits::kShortCode),
      models::field("is_regex", &R::is_regex),
      models::field("priority", &R::priority),
      models::field("created_at", &R::created_at),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
