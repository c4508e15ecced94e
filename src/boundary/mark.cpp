/*
 * Supplies the table that ties a Mark's members to their JSON keys, built on the first call and
 * reused afterwards.
 */
#include "boundary/mark.h"

namespace vk::boundary {

const models::FieldTable<Mark>& Mark::fields() {
  static const models::FieldTable<Mark> s("Mark", {
                                                      models::field("run", &Mark::run),
                                                      models::field("seq", &Mark::seq),
                                                  });
  return s;
}

}  // namespace vk::boundary
