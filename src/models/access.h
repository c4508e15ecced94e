// Access: what a person may do in an area. Totally ordered none < read <
// write; every access test is "held >= needed". Every operation declares the
// access it needs (commands/operation.h).
//
// JSON and stored form: "none", "read", "write".
#pragma once

#include <array>

#include "models/enums.h"

namespace vk::models {

enum class Access { None = 0, Read = 1, Write = 2 };

inline constexpr bool permits(Access held, Access needed) {
  return static_cast<int>(held) >= static_cast<int>(needed);
}

template <>
struct EnumTraits<Access> {
  static constexpr const char* type_name = "Access";
  static constexpr std::array names{"none", "read", "write"};
  static constexpr Access fallback = Access::None;
};

}  // namespace vk::models
