/*
 * Converts a boundary call to and from JSON; the text forms go through the JSON value forms, so
 * the rules for each field sit in one place.
 */
#include "boundary/request.h"

#include "boundary/json_text.h"

namespace vk::boundary {

models::OrderedJson Request::to_json() const {
  models::OrderedJson o = models::OrderedJson::object();
  o["command"] = command;
  o["args"] = models::to_ordered(args);
  return o;
}

std::string Request::to_text() const {
  // The replace handler writes U+FFFD for invalid UTF-8 where the default would throw.
  return to_json().dump(-1, ' ', false, models::OrderedJson::error_handler_t::replace);
}

Request Request::from_json(const models::Json& v) {
  if (!v.is_object()) models::codec::invalid_type(v, "struct Request");
  auto command = v.find("command");
  if (command == v.end()) models::codec::missing_field("command");
  Request r;
  r.command = models::Kind<std::string>::decode(*command);
  if (auto args = v.find("args"); args != v.end()) r.args = *args;
  return r;
}

Request Request::from_text(std::string_view text) { return from_json(parse_json_text(text)); }

}  // namespace vk::boundary
