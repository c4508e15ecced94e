#include "lib/program.h"

#include <utility>

#include "boundary/boundary_invoke.h"
#include "boundary/local_boundary.h"
#include "commands/dispatcher.h"
#include "net/bank_access.h"

namespace vk::lib {

commands::CommandTable program_commands() {
  commands::CommandTable all = commands::program_commands();
  for (auto& row : boundary::boundary_commands()) all.push_back(std::move(row));
  for (auto& row : net::bank_access_commands()) all.push_back(std::move(row));
  return all;
}

void join_layers(commands::AppState& state) { boundary::local_boundary(state); }

}  // namespace vk::lib
