// boundary_invoke: the local command through which the interface reaches
// every boundary operation (see boundary_invoke.cpp). The composition root
// joins this table to the program's commands.
#pragma once

#include "commands/command_table.h"

namespace vk::boundary {

commands::CommandTable boundary_commands();

}  // namespace vk::boundary
