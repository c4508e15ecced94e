/*
 * Builds the object form of an opening failure, pairing the word for its kind with the error's own
 * text.
 */
#include "commands/init_error.h"

namespace vk::commands {

std::string_view InitError::kind_name() const noexcept {
  return kind_ == Kind::Refused ? "refused" : "failed";
}

models::OrderedJson InitError::to_json() const {
  models::OrderedJson o = models::OrderedJson::object();
  o["kind"] = std::string(kind_name());
  o["message"] = std::string(what());
  return o;
}

}  // namespace vk::commands
