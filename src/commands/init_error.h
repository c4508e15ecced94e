// InitError: how opening the budget fails. It is the one command failure
// that reaches the interface as an object instead of a text:
//   {"kind": "refused", "message": ...}  another running instance holds the
//                                        data (its lock file is taken)
//   {"kind": "failed",  "message": ...}  any other failure of opening the
//                                        database or loading the password lock
// message (and what()) is the display text of the underlying error.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "models/record_codec.h"

namespace vk::commands {

class InitError : public base::Error {
 public:
  enum class Kind { Refused, Failed };

  static InitError refused(const std::string& message) { return InitError(Kind::Refused, message); }
  static InitError failed(const std::string& message) { return InitError(Kind::Failed, message); }

  Kind kind() const noexcept { return kind_; }
  const char* message() const noexcept { return what(); }
  // "refused" or "failed".
  std::string_view kind_name() const noexcept;
  // {"kind": ..., "message": ...} in that order.
  models::OrderedJson to_json() const;

 private:
  InitError(Kind kind, const std::string& message) : base::Error(message), kind_(kind) {}
  Kind kind_;
};

}  // namespace vk::commands
