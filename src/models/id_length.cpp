#include "models/id_length.h"

namespace vk::models {
namespace {

bool too_long(std::string_view s) {
  // No text of at most kMaxIdChars bytes has more characters than that, and
  // none of more than four times as many bytes has at most that many.
  if (s.size() <= kMaxIdChars) return false;
  if (s.size() > 4 * kMaxIdChars) return true;
  size_t chars = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++chars;
  return chars > kMaxIdChars;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() > tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

bool is_overlong_id(std::string_view id) { return too_long(id); }

bool is_id_key(std::string_view key) {
  return key == "id" || ends_with(key, "_id") || ends_with(key, "Id");
}

bool is_id_list_key(std::string_view key) {
  return key == "ids" || ends_with(key, "_ids") || ends_with(key, "Ids");
}

std::optional<std::string> find_overlong_id(const Json& value, std::string_view key) {
  if (value.is_string()) {
    if (is_id_key(key) && too_long(value.get_ref<const std::string&>())) return std::string(key);
    return std::nullopt;
  }
  if (value.is_object()) {
    for (const auto& [k, v] : value.items())
      if (auto found = find_overlong_id(v, k)) return found;
    return std::nullopt;
  }
  if (value.is_array()) {
    // Elements of an id list are ids; those of any other array are looked
    // into as values without a key of their own.
    const bool ids = is_id_list_key(key);
    for (const auto& v : value) {
      if (ids && v.is_string()) {
        if (too_long(v.get_ref<const std::string&>())) return std::string(key);
      } else if (auto found = find_overlong_id(v, {})) {
        return found;
      }
    }
  }
  return std::nullopt;
}

}  // namespace vk::models
