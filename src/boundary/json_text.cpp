#include "boundary/json_text.h"

#include <set>
#include <string>
#include <vector>

#include "models/json_depth.h"

namespace vk::boundary {

models::Json parse_json_text(std::string_view text) {
  using models::Json;
  // One entry per open container: the keys seen so far (arrays keep none).
  std::vector<std::set<std::string>> open;
  auto check = [&open](int depth, Json::parse_event_t event, Json& parsed) {
    models::refuse_deep_container(depth, event);
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        open.emplace_back();
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second)
          models::codec::duplicate_field(parsed.get<std::string>());
        break;
      case Json::parse_event_t::value:
        break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), check);
  } catch (const Json::exception& e) {
    throw models::DecodeError(e.what());
  }
}

}  // namespace vk::boundary
