// The JSON values the commands take and give, named here for the layer above
// that speaks only to the commands (the desktop layer): the sorted flavour,
// the insertion-ordered flavour, and the reader with the nesting limit that
// every message from outside goes through.
#pragma once

#include "models/json_depth.h"
#include "models/record_codec.h"

namespace vk::commands {

using models::Json;
using models::OrderedJson;
using models::parse_json_limited;

}  // namespace vk::commands
