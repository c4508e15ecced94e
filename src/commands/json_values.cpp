/*
 * Forwards each call to the models function of the same name, adding no checks or state.
 */
#include "commands/json_values.h"

#include <utility>

#include "models/json_depth.h"
#include "models/written_json.h"

namespace vk::commands {

Json parse_json_limited(std::string_view text) { return models::parse_json_limited(text); }

bool is_written(const OrderedJson& v) noexcept { return models::is_written(v); }

std::string_view written_packed(const OrderedJson& v) noexcept { return models::written_packed(v); }

OrderedJson tree_of(const OrderedJson& v) { return models::tree_of(v); }

void write_json(const OrderedJson& v, nlohmann::detail::output_adapter_t<char> out) {
  // The adapter is a shared pointer taken by value, so moving it passes on this reference without
  // another count.
  models::write_json(v, std::move(out));
}

}  // namespace vk::commands
