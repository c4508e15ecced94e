// The structure commands: categories, category rules, the user's own rules.
#include "commands/command_tables.h"

namespace vk::commands {

CommandTable structure_commands() { return {}; }

}  // namespace vk::commands
