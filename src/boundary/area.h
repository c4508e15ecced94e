// Area: the part of the budget an operation touches (models/area.h), as the
// boundary speaks of it. Refusal sentences use the capitalised word
// ("Money" ... "Admin").
#pragma once

#include <string_view>

#include "models/area.h"

namespace vk::boundary {

using models::Area;
using models::kAllAreas;

// The capitalised word used inside sentences.
std::string_view sentence_form(Area area);

inline std::string_view json_name(Area area) { return models::to_str(area); }

}  // namespace vk::boundary
