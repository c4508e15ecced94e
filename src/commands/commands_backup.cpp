// The backup commands: backup export, inspection and restore.
#include "commands/command_tables.h"

namespace vk::commands {

CommandTable backup_commands() { return {}; }

}  // namespace vk::commands
