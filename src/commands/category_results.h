// The replies of categorisation and of the user-rule listing. Written only,
// with their keys in declaration order, both as a local command's reply and
// as the value of the boundary operation of the same name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/record_codec.h"

namespace vk::commands {

// One category's share of an automatic categorisation.
struct CategoryBreakdown {
  std::string category_id;
  std::string category_name;  // empty when no active category has the id
  uint64_t count = 0;         // transactions given this category

  static const models::FieldTable<CategoryBreakdown>& fields();
};

struct AutoCategorizeResult {
  uint64_t total_categorized = 0;            // successful writes
  std::vector<CategoryBreakdown> breakdown;  // one per category written; no fixed order

  static const models::FieldTable<AutoCategorizeResult>& fields();
};

struct BatchCategorizeResult {
  uint64_t total_updated = 0;  // successful writes
  std::string keyword;         // exactly as the caller sent it
  bool rule_saved = false;     // a user rule for the keyword exists because of this call

  static const models::FieldTable<BatchCategorizeResult>& fields();
};

// One of the user's own rules as listed to the interface.
struct UserCategoryRule {
  std::string id;
  std::string pattern;
  std::string category_id;
  std::string category_name;  // empty when the category is inactive or missing
  std::string created_at;     // RFC 3339 ending in "+00:00" (the stored form)

  static const models::FieldTable<UserCategoryRule>& fields();
};

}  // namespace vk::commands
