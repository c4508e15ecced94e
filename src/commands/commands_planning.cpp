// The planning commands: budgets and savings goals.
#include "commands/command_tables.h"

namespace vk::commands {

CommandTable planning_commands() { return {}; }

}  // namespace vk::commands
