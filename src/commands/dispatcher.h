// The dispatcher: the single door from the interface (or the headless
// driver) to the commands.
//
// dispatch() matches the name byte for byte against the table (case counts,
// nothing is trimmed). An unknown name is not handled: dispatch returns
// false and never calls the responder; the caller reports it
// (texts::unknown_command). A known name is answered through the responder
// exactly once: a synchronous command runs on the calling thread and is
// answered before dispatch returns; an asynchronous one is handed to the
// spawner as a task and answered when it ends. Nothing a command does
// escapes as an exception (see command_table.h for the reply forms).
//
// The dispatcher keeps no state between messages and locks nothing itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "commands/app_handle.h"
#include "commands/command_table.h"

namespace vk::commands {

using Responder = std::function<void(Reply)>;
// Starts a task; the default starts each at once on the process's shared
// task threads (base/task_threads.h).
using Spawner = std::function<void(std::function<void()>)>;

// Every command of the commands layer. The program's table adds those of the
// layers above (lib/program.h).
CommandTable program_commands();

class Dispatcher {
 public:
  // The commands layer's table (program_commands()).
  Dispatcher();
  // A given table (duplicate names are a programming error: std::logic_error).
  explicit Dispatcher(CommandTable table, Spawner spawner = {});

  bool dispatch(const AppHandle& app, std::string_view name, Payload payload,
                Responder respond) const;

  // dispatch() and wait for the reply; nullopt for an unknown name.
  std::optional<Reply> invoke(const AppHandle& app, std::string_view name, Payload payload) const;

  const CommandTable& table() const { return table_; }

 private:
  CommandTable table_;
  std::unordered_map<std::string, size_t> index_;
  Spawner spawner_;
};

}  // namespace vk::commands
