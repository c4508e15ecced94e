// The update commands refuse a key their request does not have. An update
// is applied key by key, so a misspelt key ("nmae") would otherwise change
// nothing while the call succeeded and the row's version moved on; the
// caller is told instead, on the local road and the boundary alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "models/record_codec.h"

namespace vk::commands {

// For an update command whose arguments hold a `request` object: the reader's
// text for the first key of that object (in code-point order) that names no
// field of the request, e.g. "unknown field `nmae`, expected one of `id`,
// `name`, ...". nullopt for other commands and for requests without one.
std::optional<std::string> unknown_update_key(std::string_view command, const models::Json& args);

}  // namespace vk::commands
