/*
 * Instantiates the operation table once and derives from it the command rows for local calls.
 */
#include "commands/operations.h"

#include <iterator>
#include <span>
#include <string>

#include "commands/command_tables.h"

namespace vk::commands {

static_assert(std::size(kOperationsOf<Program>) <= kMostOperations,
              "the operation table has outgrown kMostOperations (operation_list.h)");

constinit const std::span<const Operation> kOperations = kOperationsOf<Program>;

CommandTable data_commands() {
  CommandTable rows;
  for (const Operation& op : kOperations) {
    if (!on_road(op.row.roads, Roads::Local)) continue;
    CommandRow row;
    row.name = std::string(op.row.name);
    row.mode = Mode::Sync;
    // Empty entries are left out, so keys of "id" and "" give one key.
    for (const auto& key : op.row.keys)
      if (!key.empty()) row.keys.emplace_back(key);
    // The captured reference stays valid after return because op is an element of the static
    // table, not a loop copy.
    row.run = [&op](const AppHandle& app, const Payload& payload) {
      return op.run_local(app, payload, op.row);
    };
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vk::commands
