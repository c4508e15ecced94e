// Relay: a hosting computer's thread that turns new change notices into
// nudges for this computer's own window.
//
// start() spawns one thread of its own (a base::ServiceThread, "vk-relay")
// that remembers the news ring's newest sequence number, then waits for news
// past it (at most `wait` at a time, 25 seconds in the program) and calls
// the callback with the ring's mark whenever the number moved on. A wait
// that ends with nothing new calls nothing, and neither does the wake-up of
// stopping. The callback runs on the relay thread and must be safe there.
//
// Destroying the Relay sets its stop flag, wakes the news ring and joins the
// thread, so it returns only after the thread has ended. Hold no lock of the
// sharing state while destroying one. start() throws std::system_error when
// the thread cannot be spawned.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "base/service_thread.h"
#include "boundary/mark.h"
#include "boundary/shared_state.h"

namespace vk::net {

class Relay {
 public:
  using Callback = std::function<void(const boundary::Mark&)>;

  static std::unique_ptr<Relay> start(
      std::shared_ptr<boundary::SharedState> shared, std::shared_ptr<const Callback> callback,
      std::chrono::steady_clock::duration wait = std::chrono::seconds(25));
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

 private:
  Relay() = default;

  std::shared_ptr<boundary::SharedState> shared_;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(false);
  base::ServiceThread thread_;
};

}  // namespace vk::net
