// The money commands: accounts, transactions, transfers, transaction count, calendar events, categorisation.
#include "commands/command_tables.h"

namespace vk::commands {

CommandTable money_commands() { return {}; }

}  // namespace vk::commands
