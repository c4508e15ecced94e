// The composition root's joins: the commands of the layers above the
// commands (the boundary's boundary_invoke, the bank-data client's keychain
// commands of the network layer) added to the program's own, and
// their state in the application's AppState. Every program that builds a
// dispatcher (the window, vk-invoke) takes its table from here.
#pragma once

#include "commands/app_state.h"
#include "commands/command_table.h"

namespace vk::lib {

// Every command of the program: the commands layer's own, in their order,
// then boundary_invoke, then the bank-data client's keychain commands.
commands::CommandTable program_commands();

// Makes the state the layers above keep in the application's state (the
// boundary's news run and operation registry) now, at start-up, rather than
// at the first command that needs it.
void join_layers(commands::AppState& state);

}  // namespace vk::lib
