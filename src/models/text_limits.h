// The longest text each stored field may hold, counted in characters
// (UTF-8 code points), fitted to what the field is for: names, patterns and
// descriptions are a line a person reads, a currency is a short code, notes
// a few paragraphs, a setting's value the largest thing the program itself
// keeps there (a computer's certificate and key, a joined host's details)
// with room to spare. Each record's field table names its texts' limits
// (FieldBuilder::limit); the store refuses a longer text before it writes
// it (database/repository/text_limits.h).
#pragma once

#include <cstddef>

namespace vk::models::limits {

inline constexpr size_t kName = 500;  // names, patterns, descriptions, payees
inline constexpr size_t kCurrency = 10;
inline constexpr size_t kShortCode = 50;  // colours, a rule's field, last digits
inline constexpr size_t kIcon = 100;
inline constexpr size_t kNotes = 10000;
inline constexpr size_t kSettingKey = 200;
inline constexpr size_t kSettingValue = 65536;

}  // namespace vk::models::limits
