/*
 * Writes a person as the stored user's fields with the grants added last, and describes that same
 * layout as a shape; the two must change together.
 */
#include "boundary/person.h"

namespace vk::models {

OrderedJson Kind<vk::boundary::Person>::encode(const vk::boundary::Person& p) {
  OrderedJson o = models::encode(p.user);
  o["grants"] = models::encode(p.grants);
  return o;
}

RecordShape person_shape() {
  // Static because the returned shape keeps its address.
  static const FieldInfo grants{.name = "grants", .shape = &shape_of<vk::boundary::Grants>};
  RecordShape out = record_shape<database::repository::User>();
  out.name = "Person";
  out.fields.push_back(&grants);
  return out;
}

}  // namespace vk::models
