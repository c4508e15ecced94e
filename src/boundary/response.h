// Response: the reply envelope of one boundary call, either ok with the
// operation's result or err with the refusal and its sentence.
//
// JSON, compact, "status" first:
//   {"status":"ok","value":...}
//   {"status":"err","error":{...},"sentence":"..."}
// The same text serves the interface's reply and the host's reply message.
// Texts that are not valid UTF-8 are written with U+FFFD in their place, so
// writing never fails.
//
// The reader finds "status" wherever it stands, requires "value" for ok (null
// is a value) and "error" and "sentence" for err, ignores unknown members;
// from_text also refuses a member given twice. The sentence is kept as it
// was read. Failures throw models::DecodeError.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "boundary/boundary_error.h"
#include "models/record_codec.h"

namespace vk::boundary {

class Response {
 public:
  // An ok reply with a null value.
  Response() = default;
  // The value's keys are taken to be in order already (encode_result).
  static Response ok(models::OrderedJson value);
  // The sentence is the error's own.
  static Response err(BoundaryError error);

  bool is_ok() const { return !error_.has_value(); }
  // The result; null for an err reply. value() gives a copy in the sorted
  // flavour, for readers that look members up.
  models::Json value() const { return models::to_sorted(value_); }
  const models::OrderedJson& ordered_value() const { return value_; }
  // Present only for an err reply.
  const std::optional<BoundaryError>& error() const { return error_; }
  const std::string& sentence() const { return sentence_; }

  models::OrderedJson to_json() const;
  // to_json, moving the value out of a reply that is not needed afterwards.
  models::OrderedJson into_json() &&;
  std::string to_text() const;
  static Response from_json(const models::Json& v);
  static Response from_text(std::string_view text);

 private:
  models::OrderedJson value_;
  std::optional<BoundaryError> error_;
  std::string sentence_;
};

}  // namespace vk::boundary

// Lets a record of another layer carry a Response as one of its fields.
namespace vk::models {
template <>
struct Kind<vk::boundary::Response> {
  static vk::boundary::Response decode(const Json& v) {
    return vk::boundary::Response::from_json(v);
  }
  static OrderedJson encode(const vk::boundary::Response& r) { return r.to_json(); }
};
}  // namespace vk::models
