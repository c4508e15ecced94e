#include "net/relay.h"

#include <thread>
#include <utility>

namespace vk::net {

std::unique_ptr<Relay> Relay::start(std::shared_ptr<boundary::SharedState> shared,
                                    std::shared_ptr<const Callback> callback,
                                    std::chrono::steady_clock::duration wait) {
  std::unique_ptr<Relay> relay(new Relay());
  relay->shared_ = shared;
  // The mark is taken before the thread runs, so a change made right after
  // start() returns is never mistaken for the starting point.
  const uint64_t from = shared->news().current_mark().seq;
  relay->thread_ = base::ServiceThread::start(
      "vk-relay", [shared = std::move(shared), stop = relay->stop_, done = relay->done_,
                   callback = std::move(callback), wait, from] {
        uint64_t seen = from;
        while (!stop->load()) {
          boundary::Mark mark = shared->news().wait_past(seen, wait);
          if (mark.seq != seen && !stop->load() && callback && *callback) {
            try {
              (*callback)(mark);
            } catch (...) {
              // A failed nudge is made good by the next one.
            }
          }
          seen = mark.seq;
        }
        done->store(true);
      });
  return relay;
}

Relay::~Relay() {
  stop_->store(true);
  // A wake-up only releases waits already begun; the thread may be between
  // its look at the flag and its wait, so wake until it has gone.
  while (thread_.joinable() && !done_->load()) {
    shared_->news().wake();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace vk::net
