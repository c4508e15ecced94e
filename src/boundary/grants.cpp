/*
 * Looks up a person's access per area and converts the whole map to and from JSON, leaving the
 * names to the area and access kinds.
 */
#include "boundary/grants.h"

namespace vk::boundary {

Grants Grants::all() {
  Grants g;
  for (Area a : kAllAreas) g.set(a, Access::Write);
  return g;
}

Access Grants::get(Area area) const {
  auto it = entries_.find(area);
  return it == entries_.end() ? Access::None : it->second;
}

}  // namespace vk::boundary

namespace vk::models {

vk::boundary::Grants Kind<vk::boundary::Grants>::decode(const Json& v) {
  using vk::boundary::Access;
  using vk::boundary::Area;
  if (!v.is_object()) codec::invalid_type(v, "a map");
  vk::boundary::Grants g;
  for (auto it = v.begin(); it != v.end(); ++it) {
    // The key is wrapped as a JSON value because the area's decoder takes one; if it throws, the
    // half-filled g is dropped.
    Area area = Kind<Area>::decode(Json(it.key()));
    g.set(area, Kind<Access>::decode(it.value()));
  }
  return g;
}

OrderedJson Kind<vk::boundary::Grants>::encode(const vk::boundary::Grants& g) {
  OrderedJson o = OrderedJson::object();
  for (const auto& [area, access] : g.entries())
    o[std::string(vk::boundary::json_name(area))] = std::string(vk::boundary::json_name(access));
  return o;
}

}  // namespace vk::models
