#include "boundary/area.h"

namespace vk::boundary {

std::string_view sentence_form(Area area) {
  static constexpr std::array<std::string_view, 5> words{"Money", "Planning", "Structure",
                                                         "Reports", "Admin"};
  return words[static_cast<size_t>(area)];
}

}  // namespace vk::boundary
