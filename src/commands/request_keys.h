// The create and update commands, and the transaction listing, refuse a key
// their request or filter does not have. A misspelt key would otherwise be
// skipped while the call succeeded: an update changing nothing while the
// row's version moved on, a create storing the field's default
// ("startng_balance" giving a balance of 0), a listing returning every row.
// The caller is told instead, on the local road and the boundary alike.
//
// create_recurring_from_detected is left out on purpose: it reads a
// detected pattern leniently, as the detection wrote it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "models/record_codec.h"

namespace vk::commands {

struct UnknownKey {
  std::string argument;  // the argument holding the record: "request" or "filter"
  std::string text;      // the reader's text, as below
};

// For a command whose arguments hold its request (or, for get_transactions,
// its filter) as an object: the reader's text for the first key of that
// object (in code-point order) that names no field, e.g. "unknown field
// `nmae`, expected one of `id`, `name`, ...". nullopt for other commands,
// and when the record is missing or not an object (its reader refuses that).
std::optional<UnknownKey> unknown_request_key(std::string_view command, const models::Json& args);

}  // namespace vk::commands
