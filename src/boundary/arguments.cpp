#include "boundary/arguments.h"

#include <limits>
#include <string>

namespace vk::boundary {

void refuse_overlong_id() {
  // The edit holds' own refusal says the same with their reason added.
  throw BoundaryError::invalid("That record id is too long: at most " +
                               std::to_string(models::kMaxIdChars) + " characters are allowed.");
}

std::optional<int64_t> expected_row_version(const models::Json& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("expected_row_version");
  if (it == args.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    uint64_t u = it->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}

}  // namespace vk::boundary
