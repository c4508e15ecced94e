// CategoryRule: a pattern on a transaction's text that assigns a category.
//
// Nothing is checked: an empty pattern, an unknown field name, an invalid
// regular expression or an unknown category id are all kept (the store's
// foreign key refuses an unknown category). Among matching rules the higher
// priority wins. Every key is required on input.
#pragma once

#include <cstdint>
#include <string>

#include "models/record_codec.h"
#include "models/timestamp.h"

namespace vk::models {

struct CategoryRule {
  std::string id;
  std::string category_id;
  std::string pattern;
  std::string field;  // "description" or "payee"
  bool is_regex = false;
  int32_t priority = 0;
  Timestamp created_at;

  // Fresh random id, plain text (not a regular expression), priority 0,
  // created now.
  static CategoryRule create(std::string category_id, std::string pattern, std::string field);
  // The same with the given priority.
  static CategoryRule with_priority(std::string category_id, std::string pattern, std::string field,
                                    int32_t priority);

  static const FieldTable<CategoryRule>& fields();
};

}  // namespace vk::models
