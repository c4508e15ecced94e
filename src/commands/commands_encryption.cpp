// The encryption commands: the password lock.
#include "commands/command_tables.h"

namespace vk::commands {

CommandTable encryption_commands() { return {}; }

}  // namespace vk::commands
