/*
 * Passes listing and revoking on to the devices store over the caller's connection and turns its
 * failures into refusals a peer can read.
 */
#include "boundary/devices.h"

#include "database/database_error.h"

namespace vk::boundary::devices {

models::OrderedJson to_json(const Device& d) { return models::encode(d); }

BoundaryError unreachable(std::string_view detail) {
  return BoundaryError::internal("Could not reach the list of paired computers: " +
                                 std::string(detail));
}

BoundaryError gone() { return BoundaryError::invalid("That computer is no longer in the list."); }

std::vector<Device> list_devices(database::Connection& c) {
  try {
    return database::repository::list_devices(c);
  } catch (const database::DatabaseError& e) {
    // what() stands in when the store gave no detail, so the sentence has something after its
    // colon.
    throw unreachable(e.detail().empty() ? e.what() : e.detail());
  }
}

void revoke_device(database::Connection& c, std::string_view id) {
  bool changed = false;
  try {
    changed = database::repository::revoke_device(c, id);
  } catch (const database::DatabaseError& e) {
    throw unreachable(e.detail().empty() ? e.what() : e.detail());
  }
  // False means the store found no row to mark, which is an answer and not a store failure.
  if (!changed) throw gone();
}

}  // namespace vk::boundary::devices
