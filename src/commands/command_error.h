// CommandError: the command layer's own failures. what() is the text the
// caller receives. Every text of the layer (its fixed sentences, the
// argument-error form, the unknown-command and internal-error forms) is made
// here, in command_error.cpp, and nowhere else.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vk::commands {

class CommandError : public base::Error {
 public:
  enum class Kind { InvalidArgs, ManagedSetting };

  // "invalid args `key` for command `command`: detail"
  static CommandError invalid_args(std::string_view key, std::string_view command,
                                   std::string_view detail);
  // "That setting is managed by Sharing."
  static CommandError managed_setting();

  Kind kind() const noexcept { return kind_; }

 private:
  CommandError(Kind kind, const std::string& text) : base::Error(text), kind_(kind) {}
  Kind kind_;
};

namespace texts {
// The detail of an argument error for a required key the payload lacks.
std::string missing_key(std::string_view command, std::string_view key);
// The detail of an argument error when the payload is raw bytes, not JSON.
std::string raw_payload();
// The detail of an argument error for an id of more than max characters.
std::string id_too_long(size_t max);
// What the caller of an unrecognised command name is told.
std::string unknown_command(std::string_view name);
// A failure that no module turned into a display text (a bug, exhausted
// memory): "vornKettle hit an internal error: " + detail.
std::string internal_error(std::string_view detail);
}  // namespace texts

}  // namespace vk::commands
