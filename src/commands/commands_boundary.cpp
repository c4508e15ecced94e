// The boundary commands: boundary_invoke: the road of every boundary operation.
#include "commands/command_tables.h"

namespace vk::commands {

CommandTable boundary_commands() { return {}; }

}  // namespace vk::commands
