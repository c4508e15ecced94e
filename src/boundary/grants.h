// Grants: a person's access per area. An area without an entry counts as
// none; looking an area up never fails. An explicit "none" entry is kept as
// an entry but looks up the same as a missing one.
//
// JSON: an object from area names to access names, one member per entry
// (the empty map is {}). The reader takes only an object and refuses the
// whole map on one unknown area or access name; nothing is skipped.
#pragma once

#include <map>

#include "boundary/access.h"
#include "boundary/area.h"
#include "models/record_codec.h"

namespace vk::boundary {

class Grants {
 public:
  Grants() = default;
  Grants(std::initializer_list<std::pair<const Area, Access>> entries) : entries_(entries) {}

  // Write on all five areas.
  static Grants all();

  Access get(Area area) const;
  void set(Area area, Access access) { entries_[area] = access; }
  const std::map<Area, Access>& entries() const { return entries_; }
  bool operator==(const Grants&) const = default;

 private:
  std::map<Area, Access> entries_;
};

}  // namespace vk::boundary

namespace vk::models {
template <>
struct Kind<vk::boundary::Grants> {
  static vk::boundary::Grants decode(const Json& v);
  static OrderedJson encode(const vk::boundary::Grants& g);
};
template <>
struct ShapeOf<vk::boundary::Grants> {
  static constexpr Shape value{.of = Shape::Of::Map,
                               .inner = &shape_of<vk::boundary::Access>,
                               .key = &shape_of<vk::boundary::Area>};
};
}  // namespace vk::models
