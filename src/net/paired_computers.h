// The hosting side's work on the paired computers: recording a computer that
// proved the pairing code, finding it again by its device token at sign-in,
// checking before every request that it is still admitted, and noting its
// sign-ins. Listing and revoking are the boundary's (boundary/devices.h).
//
// The token itself is never stored, only pairing::token_hash of it. Every
// function runs inside the caller's Database::with_connection; a store
// failure is the internal refusal boundary::devices::unreachable, "Could not
// reach the list of paired computers: {error}".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "boundary/devices.h"
#include "database/sqlite.h"

namespace vk::net::pairing {

using Device = boundary::devices::Device;

// The label trimmed of Unicode white space ("A computer" when nothing is
// left) and a new token. When `replaces` is the token of a computer that is
// not revoked, its row takes the new label, token and pairing time and keeps
// its id and last sign-in; otherwise a new row is made (a revoked computer
// pairing again gets a new one).
std::pair<Device, std::string> register_device(database::Connection& connection,
                                               std::string_view label,
                                               const std::optional<std::string>& replaces);

// The computer holding the token, if it is not revoked.
std::optional<Device> device_for_token(database::Connection& connection, std::string_view token);
bool device_is_active(database::Connection& connection, std::string_view id);
// Records now as the computer's latest sign-in.
void touch_device(database::Connection& connection, std::string_view id);

}  // namespace vk::net::pairing
