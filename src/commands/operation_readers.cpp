/*
 * Turns JSON arguments into one-element tuples by decoding both day counts through one field
 * table, then choosing which count to pass on.
 */
#include "commands/operation_readers.h"

#include <cstdint>
#include <optional>
#include <tuple>

namespace vk::commands {

namespace operation_readers {
namespace {

struct Days {
  std::optional<int32_t> days;
  std::optional<int32_t> days_ahead;
  static const models::FieldTable<Days>& fields() {
    static const models::FieldTable<Days> s(
        "Days",
        {models::field("days", &Days::days), models::field("daysAhead", &Days::days_ahead)});
    return s;
  }
};

}  // namespace

std::any upcoming_days(const models::Json& args) {
  return std::tuple<std::optional<int32_t>>{models::decode<Days>(args).days};
}

// With daysAhead 7 and days 30 the tuple holds 7; a daysAhead of 0 also wins, since presence is
// tested, not value.
std::any reminder_days(const models::Json& args) {
  const Days given = models::decode<Days>(args);
  return std::tuple<std::optional<int32_t>>{given.days_ahead ? given.days_ahead : given.days};
}

}  // namespace operation_readers

}  // namespace vk::commands
