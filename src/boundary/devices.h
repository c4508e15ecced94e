// Paired computers as the boundary sees them: the list and revoking, with
// their refusals. Pairing a computer and signing in with its token belong to
// the hosting side (net/paired_computers.h), which uses the same refusals.
//
// A store failure is internal, "Could not reach the list of paired
// computers: {error}". Functions taking a Connection run inside the caller's
// Database::with_connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/boundary_error.h"
#include "database/repository/devices_store.h"
#include "database/sqlite.h"
#include "models/record_codec.h"

namespace vk::boundary::devices {

using Device = database::repository::DeviceRow;

// {"id","label","paired_at","last_seen_at" (null until the first sign-in),"is_revoked"}
models::OrderedJson to_json(const Device& device);

// internal: "Could not reach the list of paired computers: {detail}"
BoundaryError unreachable(std::string_view detail);
// invalid: "That computer is no longer in the list."
BoundaryError gone();

// Every paired computer, the most recently paired first.
std::vector<Device> list_devices(database::Connection& connection);
// Marks the computer revoked (again, if it already was); gone() for an
// unknown id. Its token signs nobody in from then on.
void revoke_device(database::Connection& connection, std::string_view id);

}  // namespace vk::boundary::devices
