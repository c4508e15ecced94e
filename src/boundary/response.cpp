/*
 * Builds a reply as ok or err and carries it to and from JSON. Whether error_ is set is the one
 * mark that tells the two apart: the writers branch on it, and the reader sets it for the err tag
 * alone. The text forms go through the JSON value forms.
 */
#include "boundary/response.h"

#include "boundary/json_text.h"
#include "models/written_json.h"

namespace vk::boundary {

Response Response::ok(models::OrderedJson value) {
  Response r;
  r.value_ = std::move(value);
  return r;
}

Response Response::err(BoundaryError error) {
  Response r;
  // Taken before the move below, after which error can no longer be relied on.
  r.sentence_ = error.sentence();
  r.error_ = std::move(error);
  return r;
}

models::OrderedJson Response::to_json() const {
  models::OrderedJson o = models::OrderedJson::object();
  if (is_ok()) {
    o["status"] = "ok";
    o["value"] = value_;
  } else {
    o["status"] = "err";
    o["error"] = error_->to_json();
    o["sentence"] = sentence_;
  }
  return o;
}

models::OrderedJson Response::into_json() && {
  // An err reply is still copied; an ok reply gives up value_, so its result must not be read
  // afterwards.
  if (!is_ok()) return to_json();
  models::OrderedJson o = models::OrderedJson::object();
  o["status"] = "ok";
  o["value"] = std::move(value_);
  return o;
}

std::string Response::to_text() const { return models::dump_json(to_json()); }

Response Response::from_json(const models::Json& v) {
  if (!v.is_object()) models::codec::invalid_type(v, "internally tagged enum Response");
  auto status = v.find("status");
  if (status == v.end()) models::codec::missing_field("status");
  std::string tag = models::Kind<std::string>::decode(*status);
  if (tag == "ok") {
    auto value = v.find("value");
    if (value == v.end()) models::codec::missing_field("value");
    return ok(*value);
  }
  if (tag == "err") {
    auto error = v.find("error");
    if (error == v.end()) models::codec::missing_field("error");
    auto sentence = v.find("sentence");
    if (sentence == v.end()) models::codec::missing_field("sentence");
    Response r;
    // Filled in directly, since err() would replace the sentence read here with the error's own.
    r.error_ = BoundaryError::from_json(*error);
    r.sentence_ = models::Kind<std::string>::decode(*sentence);
    return r;
  }
  models::codec::unknown_variant(tag, {"ok", "err"});
}

Response Response::from_text(std::string_view text) { return from_json(parse_json_text(text)); }

}  // namespace vk::boundary
