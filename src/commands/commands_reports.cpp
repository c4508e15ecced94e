// The reports commands: spending by category, monthly trends, cash flow, budget status.
#include "commands/command_tables.h"

namespace vk::commands {

CommandTable reports_commands() { return {}; }

}  // namespace vk::commands
