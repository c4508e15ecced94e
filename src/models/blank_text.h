// is_blank: whether a text holds nothing but Unicode white space (or
// nothing at all), the test a name or description must pass to count as
// given. Ill-formed UTF-8 bytes count as content.
#pragma once

#include <string_view>

namespace vk::models {

bool is_blank(std::string_view text);

}  // namespace vk::models
