// Environment: how the program reads environment variables, so tests can hand
// in their own. A lookup returns the raw value (bytes as the system gives
// them, not necessarily UTF-8) or nullopt when the variable is not set.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vk::base {

using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// Reads the process environment.
Environment process_environment();
// Only the given variables are set.
Environment fixed_environment(std::map<std::string, std::string> variables);

}  // namespace vk::base
