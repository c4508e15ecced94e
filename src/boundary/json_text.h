// Reading boundary envelopes from text. The text must hold exactly one JSON
// value (white space around it is allowed); a member given twice in any
// object is refused rather than letting the later one win, since our own
// writer never repeats a key and a repeated one means the text is not ours.
// Containers nested deeper than 128 levels are refused (models/json_depth.h).
// Every failure throws models::DecodeError with the reader's description.
#pragma once

#include <string_view>

#include "models/record_codec.h"

namespace vk::boundary {

models::Json parse_json_text(std::string_view text);

}  // namespace vk::boundary
