// The import commands: statement import: columns, preview, import.
#include "commands/command_tables.h"

namespace vk::commands {

CommandTable import_commands() { return {}; }

}  // namespace vk::commands
