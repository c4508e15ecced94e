/*
 * Parses envelope text and rethrows the reader's JSON exceptions as DecodeError; other exceptions
 * pass through unchanged.
 */
#include "boundary/json_text.h"

#include "models/json_depth.h"

namespace vk::boundary {

models::Json parse_json_text(std::string_view text) {
  try {
    return models::parse_json_limited_unique(text);
  } catch (const models::Json::exception& e) {
    throw models::DecodeError(e.what());
  }
}

}  // namespace vk::boundary
