#include "models/json_depth.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "models/decimal.h"

namespace vk::models {

void refuse_deep_container(int depth, Json::parse_event_t event) {
  if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
      depth >= kMaxJsonDepth)
    throw DecodeError(kJsonTooDeep);
}

Json number_of_literal(double value, const std::string& literal) {
  // Held exactly when the double's shortest text has the literal's value
  // (0.1, 12.50, 1e2); anything else lost digits on the way in.
  const std::optional<Decimal> exact = Decimal::parse_scientific(literal);
  const std::optional<Decimal> kept = Decimal::from_double(value);
  if (exact && kept && *exact == *kept) return Json(value);
  return Json(literal);
}

namespace {

// The library's tree builder, with the nesting limit, optionally a refusal
// of repeated keys, and numbers that a double would change kept as their
// literal text. The library calls these members by name, so hiding the
// builder's own is enough.
class Reader : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  Reader(Json& root, bool unique_keys) : Base(root, true), unique_keys_(unique_keys) {}

  bool start_object(std::size_t n) {
    open();
    return Base::start_object(n);
  }
  bool start_array(std::size_t n) {
    open();
    return Base::start_array(n);
  }
  bool end_object() {
    keys_.pop_back();
    return Base::end_object();
  }
  bool end_array() {
    keys_.pop_back();
    return Base::end_array();
  }
  bool key(std::string& name) {
    if (unique_keys_ && !keys_.back().insert(name).second) codec::duplicate_field(name);
    return Base::key(name);
  }
  bool number_float(double value, const std::string& literal) {
    Json kept = number_of_literal(value, literal);
    if (kept.is_number()) return Base::number_float(value, literal);
    return Base::string(kept.get_ref<std::string&>());
  }

 private:
  void open() {
    if (keys_.size() >= static_cast<size_t>(kMaxJsonDepth)) throw DecodeError(kJsonTooDeep);
    keys_.emplace_back();
  }

  bool unique_keys_;
  // One entry per open container: its keys so far (none kept for arrays
  // or when repeats are allowed).
  std::vector<std::set<std::string>> keys_;
};

Json read(std::string_view text, bool unique_keys) {
  Json root;
  Reader reader(root, unique_keys);
  Json::sax_parse(text.begin(), text.end(), &reader);
  return root;
}

}  // namespace

Json parse_json_limited(std::string_view text) { return read(text, false); }

Json parse_json_limited_unique(std::string_view text) { return read(text, true); }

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
