/*
 * Joins the commands and start-up state of the boundary and network layers to those of the
 * commands layer, giving one table to dispatch from and one catalogue to list.
 */
#include "lib/program.h"

#include <set>
#include <string>
#include <utility>

#include "boundary/local_boundary.h"
#include "boundary/registry.h"
#include "commands/dispatcher.h"
#include "net/bank_access.h"
#include "net/sharing.h"

namespace vk::lib {

commands::CommandTable program_commands() {
  commands::CommandTable all = commands::program_commands();
  for (auto& row : net::sharing_commands()) all.push_back(std::move(row));
  for (auto& row : net::bank_access_commands()) all.push_back(std::move(row));
  return all;
}

commands::Catalogue catalogue() {
  commands::Catalogue all = commands::operation_catalogue();
  for (auto& row : boundary::own_operation_catalogue()) all.push_back(std::move(row));
  std::set<std::string> seen;
  // Names already listed go in first, so a table row below is added only when its name is new,
  // which also drops a name repeated within the table.
  for (const auto& row : all) seen.insert(row.name);
  // A declared operation's local command is the same command on this
  // computer's road; it is listed once, as the operation.
  for (auto& row : commands::catalogue_of(program_commands()))
    if (seen.insert(row.name).second) all.push_back(std::move(row));
  return all;
}

void join_layers(commands::AppState& state) {
  boundary::local_boundary(state);
  net::multi_user(state);
  net::sharing_options(state);
}

void share_on_loopback_only(commands::AppState& state) {
  // Held by reference so that the two settings below reach the state's own options.
  auto& options = net::sharing_options(state);
  options.listen_ip = "127.0.0.1";
  options.announce = false;
}

}  // namespace vk::lib
