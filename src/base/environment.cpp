/*
 * Builds both lookups as closures that copy the name into a std::string, since getenv needs a
 * terminated name and the map its key type; a variable set to empty text is returned, not nullopt.
 */
#include "base/environment.h"

#include <cstdlib>
#include <utility>

namespace vk::base {

Environment process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

Environment fixed_environment(std::map<std::string, std::string> variables) {
  return [vars = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace vk::base
