// Area: the part of the budget an operation touches. Five values in a fixed
// order; that order is also the order of a grants map.
//
// JSON and stored form: "money", "planning", "structure", "reports", "admin"
// (read strictly through the record codec). Refusal sentences use the
// capitalised word ("Money" ... "Admin").
#pragma once

#include <array>
#include <string_view>

#include "models/enums.h"

namespace vk::boundary {

enum class Area { Money, Planning, Structure, Reports, Admin };

inline constexpr std::array<Area, 5> kAllAreas{Area::Money, Area::Planning, Area::Structure,
                                               Area::Reports, Area::Admin};

// The capitalised word used inside sentences.
std::string_view sentence_form(Area area);

}  // namespace vk::boundary

namespace vk::models {
template <>
struct EnumTraits<vk::boundary::Area> {
  static constexpr const char* type_name = "Area";
  static constexpr std::array names{"money", "planning", "structure", "reports", "admin"};
  static constexpr vk::boundary::Area fallback = vk::boundary::Area::Money;
};
}  // namespace vk::models

namespace vk::boundary {
inline std::string_view json_name(Area area) { return models::to_str(area); }
}  // namespace vk::boundary
