// Area: the part of the budget an operation touches. Five values in a fixed
// order; that order is also the order of a grants map. Every operation
// declares its area (commands/operation.h); the boundary grants access per
// area.
//
// JSON and stored form: "money", "planning", "structure", "reports", "admin"
// (read strictly through the record codec).
#pragma once

#include <array>

#include "models/enums.h"

namespace vk::models {

enum class Area { Money, Planning, Structure, Reports, Admin };

inline constexpr std::array<Area, 5> kAllAreas{Area::Money, Area::Planning, Area::Structure,
                                               Area::Reports, Area::Admin};

template <>
struct EnumTraits<Area> {
  static constexpr const char* type_name = "Area";
  static constexpr std::array names{"money", "planning", "structure", "reports", "admin"};
  static constexpr Area fallback = Area::Money;
};

}  // namespace vk::models
