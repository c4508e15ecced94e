// Access: what a person may do in an area. Totally ordered none < read <
// write; every access test is "held >= needed".
//
// JSON and stored form: "none", "read", "write". Refusal sentences use "no
// access", "read", "write".
#pragma once

#include <array>
#include <string_view>

#include "models/enums.h"

namespace vk::boundary {

enum class Access { None = 0, Read = 1, Write = 2 };

inline constexpr bool permits(Access held, Access needed) {
  return static_cast<int>(held) >= static_cast<int>(needed);
}

std::string_view sentence_form(Access access);

}  // namespace vk::boundary

namespace vk::models {
template <>
struct EnumTraits<vk::boundary::Access> {
  static constexpr const char* type_name = "Access";
  static constexpr std::array names{"none", "read", "write"};
  static constexpr vk::boundary::Access fallback = vk::boundary::Access::None;
};
}  // namespace vk::models

namespace vk::boundary {
inline std::string_view json_name(Access access) { return models::to_str(access); }
}  // namespace vk::boundary
