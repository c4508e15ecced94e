#include "models/json_depth.h"

#include <utility>
#include <vector>

namespace vk::models {

void refuse_deep_container(int depth, Json::parse_event_t event) {
  if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
      depth >= kMaxJsonDepth)
    throw DecodeError(kJsonTooDeep);
}

Json parse_json_limited(std::string_view text) {
  return Json::parse(text.begin(), text.end(), [](int depth, Json::parse_event_t event, Json&) {
    refuse_deep_container(depth, event);
    return true;
  });
}

bool nests_too_deep(const Json& value) {
  std::vector<std::pair<const Json*, int>> pending{{&value, 1}};
  while (!pending.empty()) {
    auto [v, depth] = pending.back();
    pending.pop_back();
    if (!v->is_structured()) continue;
    if (depth > kMaxJsonDepth) return true;
    for (const auto& child : *v)
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace vk::models
