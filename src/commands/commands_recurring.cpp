// The recurring commands: recurring items, detection, cancelled subscriptions, savings summary, bill reminders.
#include "commands/command_tables.h"

namespace vk::commands {

CommandTable recurring_commands() { return {}; }

}  // namespace vk::commands
