/*
 * Joins the area tables into one, indexes it by name and routes each message to its row. A message
 * passes the name lookup, then the key check, then runs inline or through the spawner according to
 * the row's mode. invoke() puts a blocking wait on top of dispatch().
 */
#include "commands/dispatcher.h"

#include <future>
#include <stdexcept>
#include <utility>

#include "base/task_threads.h"
#include "commands/command_error.h"
#include "commands/command_tables.h"
#include "commands/operation.h"
#include "commands/request_keys.h"

namespace vk::commands {
CommandTable program_commands() {
  CommandTable all;
  for (auto area : {app_commands, data_commands, notifications_commands, import_commands,
                    backup_commands, encryption_commands}) {
    CommandTable rows = area();
    // The area's table is a local copy, so its rows can be moved out.
    for (auto& row : rows) all.push_back(std::move(row));
  }
  return all;
}

Dispatcher::Dispatcher() : Dispatcher(program_commands()) {}

Dispatcher::Dispatcher(CommandTable table, Spawner spawner)
    : table_(std::move(table)), spawner_(std::move(spawner)) {
  if (!spawner_)
    spawner_ = [](std::function<void()> task) {
      base::TaskThreads::shared().start(std::move(task));
    };
  for (size_t i = 0; i < table_.size(); ++i) {
    // The index holds positions in table_, not pointers, so it stays valid when a Dispatcher is
    // copied. If rows 2 and 7 share a name, emplace fails at 7 and construction stops.
    if (!index_.emplace(table_[i].name, i).second)
      throw std::logic_error("command listed twice: " + table_[i].name);
  }
}

bool Dispatcher::dispatch(const AppHandle& app, std::string_view name, Payload payload,
                          Responder respond) const {
  auto found = index_.find(std::string(name));
  if (found == index_.end()) return false;
  const CommandRow& row = table_[found->second];
  // A raw payload skips the check for unknown keys.
  if (!payload.is_raw()) {
    if (auto unknown = unknown_request_key(name, payload.value())) {
      try {
        // Thrown and caught on the spot because failure_of_current_exception() reads the exception
        // being handled.
        throw CommandError::invalid_args(unknown->argument, name, unknown->text);
      } catch (...) {
        respond(Reply::failure(failure_of_current_exception()));
      }
      return true;
    }
  }
  if (row.mode == Mode::Sync) {
    respond(row.run(app, payload));
    return true;
  }
  // The task may outlive this call, so it owns copies or moved values and keeps no reference to
  // the row or the name.
  spawner_([run = row.run, app, payload = std::move(payload), respond = std::move(respond)] {
    respond(run(app, payload));
  });
  return true;
}

std::optional<Reply> Dispatcher::invoke(const AppHandle& app, std::string_view name,
                                        Payload payload) const {
  // std::function needs a copyable callable and a promise can only be moved, hence the shared
  // pointer.
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  if (!dispatch(app, name, std::move(payload),
                [promise](Reply reply) { promise->set_value(std::move(reply)); }))
    return std::nullopt;
  return future.get();
}

}  // namespace vk::commands
