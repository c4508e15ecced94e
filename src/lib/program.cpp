#include "lib/program.h"

#include <utility>

#include "boundary/local_boundary.h"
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

void join_layers(commands::AppState& state) {
  boundary::local_boundary(state);
  net::multi_user(state);
  net::sharing_options(state);
}

void share_on_loopback_only(commands::AppState& state) {
  auto& options = net::sharing_options(state);
  options.listen_ip = "127.0.0.1";
  options.announce = false;
}

}  // namespace vk::lib
