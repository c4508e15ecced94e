// Request: one boundary call, an operation name and its argument value.
//
// JSON: {"command": ..., "args": ...} in that order, compact. The reader
// requires "command" (a string), reads a missing "args" as null and ignores
// unknown members; from_text also refuses a member given twice. Failures
// throw models::DecodeError.
#pragma once

#include <string>
#include <string_view>

#include "models/record_codec.h"

namespace vk::boundary {

struct Request {
  std::string command;
  models::Json args;  // null when the call carries no arguments

  models::OrderedJson to_json() const;
  std::string to_text() const;
  static Request from_json(const models::Json& v);
  static Request from_text(std::string_view text);
};

}  // namespace vk::boundary

// Lets a record of another layer carry a Request as one of its fields.
namespace vk::models {
template <>
struct Kind<vk::boundary::Request> {
  static vk::boundary::Request decode(const Json& v) { return vk::boundary::Request::from_json(v); }
  static OrderedJson encode(const vk::boundary::Request& r) { return r.to_json(); }
};
}  // namespace vk::models
