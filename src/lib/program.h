// The composition root's joins: the commands of the layers above the
// commands (the sharing commands of the network layer, with the router
// boundary_invoke in place of the boundary's own local road, and the
// bank-data client's keychain commands) added to the program's own, and
// their state in the application's AppState. Every program that builds a
// dispatcher (the window, vk-invoke) takes its table from here.
#pragma once

#include "commands/app_state.h"
#include "commands/catalogue_row.h"
#include "commands/command_table.h"

namespace vk::lib {

// Every command of the program: the commands layer's own, in their order,
// then the sharing commands (boundary_invoke first), then the bank-data
// client's keychain commands.
commands::CommandTable program_commands();

// Every command the page can send through the dispatcher, named once, each
// with its road and its reply: the operation declarations, then the
// boundary's own operations, then the rows of program_commands() that are
// not the local form of a declared operation, in that table's order. (The
// window's own plugin commands, which the window answers itself, are declared
// in desktop/window_catalogue.h and are not listed here.)
commands::Catalogue catalogue();

// Makes the state the layers above keep in the application's state (the
// boundary's news run and operation registry, the empty sharing state) now,
// at start-up, rather than at the first command that needs it.
void join_layers(commands::AppState& state);

// For tests and benchmarks only: hosting listens on 127.0.0.1 and is never
// announced by multicast DNS, so nothing reaches the real network.
void share_on_loopback_only(commands::AppState& state);

}  // namespace vk::lib
