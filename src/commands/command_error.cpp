/*
 * Joins the command layer's error texts from their parts, inserting each part as it is, without
 * escaping. The factories return a CommandError with its kind set, while the functions in texts
 * return bare strings for the caller to use, some of them as the detail given to invalid_args.
 */
#include "commands/command_error.h"

namespace vk::commands {

CommandError CommandError::invalid_args(std::string_view key, std::string_view command,
                                        std::string_view detail) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(detail);
  return CommandError(Kind::InvalidArgs, text);
}

CommandError CommandError::managed_setting() {
  return CommandError(Kind::ManagedSetting, "That setting is managed by Sharing.");
}

namespace texts {

// As the detail of invalid_args this names the command twice: "invalid args `key` for command `x`:
// command x missing required key key".
std::string missing_key(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" missing required key ").append(key);
  return text;
}

std::string id_too_long(size_t max) {
  return "That record id is too long: at most " + std::to_string(max) + " characters are allowed.";
}

std::string raw_payload() { return "expected a JSON object of arguments, found raw bytes"; }

std::string unknown_command(std::string_view name) {
  std::string text = "command ";
  text.append(name).append(" not found");
  return text;
}

std::string internal_error(std::string_view detail) {
  std::string text = "vornKettle hit an internal error: ";
  text.append(detail);
  return text;
}

}  // namespace texts
}  // namespace vk::commands
