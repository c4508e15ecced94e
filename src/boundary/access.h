// Access: what a person may do in an area (models/access.h), as the boundary
// speaks of it. Refusal sentences use "no access", "read", "write".
#pragma once

#include <string_view>

#include "models/access.h"

namespace vk::boundary {

using models::Access;
using models::permits;

std::string_view sentence_form(Access access);

inline std::string_view json_name(Access access) { return models::to_str(access); }

}  // namespace vk::boundary
