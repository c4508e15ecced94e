// The built-in description rules: a fixed table of 581 well-known merchant
// and payment words, each mapped to the id of a built-in category.
//
// The table is part of the program, never of a budget: it is not stored,
// listed or exported. Its order matters, because among matching rules of
// equal priority the categorizer keeps the earliest; card payments, fuel sold
// at stores and loans (groups 1 to 3) carry priority 10 so that they win over
// the store names of later groups ("kroger fuel" over "kroger").
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "models/category_rule.h"

namespace vk::services {

struct BuiltinRule {
  std::string_view pattern;      // lower case, matched as a plain substring
  std::string_view category_id;  // a built-in category id
  int32_t priority;
  int group;  // 1 to 35, in table order
};

// The table in its fixed order.
std::span<const BuiltinRule> builtin_rules();

// The table as category rules, in table order: field "description", not a
// regular expression, each with a fresh id and the current time. Two calls
// differ only in ids and timestamps. Never fails.
std::vector<models::CategoryRule> get_default_rules();

}  // namespace vk::services
