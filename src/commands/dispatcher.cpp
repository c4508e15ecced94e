#include "commands/dispatcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "commands/command_tables.h"

namespace vk::commands {
namespace {

// Each task starts at once on a thread that has nothing else to do, as on
// a thread of its own, so a long command never holds up another; but a
// thread whose task has ended waits a while for the next one rather than
// ending. Starting a thread (its stack faulted in anew) costs more than
// many a short command.
class TaskThreads {
 public:
  void start(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      if (idle_ > 0) {
        --idle_;  // that waiting thread is now this task's
        tasks_.push_back(std::move(task));
        ready_.notify_one();
        return;
      }
    }
    std::thread([this, first = std::move(task)]() mutable { work(std::move(first)); }).detach();
  }

 private:
  static constexpr size_t kMostIdle = 8;
  static constexpr std::chrono::seconds kIdleFor{30};

  void work(std::function<void()> task) {
    for (;;) {
      task();
      task = nullptr;
      std::unique_lock lock(mutex_);
      if (idle_ >= kMostIdle) return;
      ++idle_;
      if (!ready_.wait_for(lock, kIdleFor, [&] { return !tasks_.empty(); })) {
        --idle_;
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  size_t idle_ = 0;
};

}  // namespace

CommandTable program_commands() {
  CommandTable all;
  for (auto area : {app_commands, money_commands, structure_commands, planning_commands,
                    reports_commands, recurring_commands, notifications_commands,
                    import_commands, backup_commands, encryption_commands}) {
    CommandTable rows = area();
    for (auto& row : rows) all.push_back(std::move(row));
  }
  return all;
}

Dispatcher::Dispatcher() : Dispatcher(program_commands()) {}

Dispatcher::Dispatcher(CommandTable table, Spawner spawner)
    : table_(std::move(table)), spawner_(std::move(spawner)) {
  if (!spawner_) {
    // Never destroyed: its threads may still be finishing a task at exit.
    static auto* const threads = new TaskThreads;
    spawner_ = [](std::function<void()> task) { threads->start(std::move(task)); };
  }
  for (size_t i = 0; i < table_.size(); ++i) {
    if (!index_.emplace(table_[i].name, i).second)
      throw std::logic_error("command listed twice: " + table_[i].name);
  }
}

bool Dispatcher::dispatch(const AppHandle& app, std::string_view name, Payload payload,
                          Responder respond) const {
  auto found = index_.find(std::string(name));
  if (found == index_.end()) return false;
  const CommandRow& row = table_[found->second];
  if (row.mode == Mode::Sync) {
    respond(row.run(app, payload));
    return true;
  }
  spawner_([run = row.run, app, payload = std::move(payload), respond = std::move(respond)] {
    respond(run(app, payload));
  });
  return true;
}

std::optional<Reply> Dispatcher::invoke(const AppHandle& app, std::string_view name,
                                        Payload payload) const {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  if (!dispatch(app, name, std::move(payload),
                [promise](Reply reply) { promise->set_value(std::move(reply)); }))
    return std::nullopt;
  return future.get();
}

}  // namespace vk::commands
