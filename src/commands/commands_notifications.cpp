// The notifications commands: bill notifications on the desktop.
#include "commands/command_tables.h"

namespace vk::commands {

CommandTable notifications_commands() { return {}; }

}  // namespace vk::commands
