#include "boundary/access.h"

namespace vk::boundary {

std::string_view sentence_form(Access access) {
  static constexpr std::array<std::string_view, 3> words{"no access", "read", "write"};
  return words[static_cast<size_t>(access)];
}

}  // namespace vk::boundary
