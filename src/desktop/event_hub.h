// EventHub: the application events the page listens to.
//
// listen() records that page callback `handler` wants `event` and returns
// the listener's id; unlisten() removes it (an unknown id is ignored).
// emit() may be called from any thread: it snapshots the listeners of the
// event under the hub's lock, releases it, and hands one delivery script per
// listener to the deliverer (which runs them in the page). An event nobody
// listens to is dropped without error. clear() forgets every listener (a new
// page has none). Names are checked by valid_event_name(); listen and emit
// refuse others (DesktopError::bad_arguments / false).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "commands/json_values.h"

namespace vk::desktop {

bool valid_event_name(std::string_view name);

class EventHub {
 public:
  // Runs a script in the page; must itself be safe to call from any thread.
  using Deliverer = std::function<void(std::string script)>;

  void set_deliverer(Deliverer deliverer);

  uint64_t listen(const std::string& event, uint64_t handler);
  void unlisten(std::string_view event, uint64_t id);
  // False when the name is invalid (nothing is delivered).
  bool emit(std::string_view event, const commands::OrderedJson& payload);
  void clear();

  size_t listener_count(std::string_view event) const;

 private:
  struct Listener {
    std::string event;
    uint64_t id;
    uint64_t handler;
  };
  mutable base::Mutex mutex_;
  std::vector<Listener> listeners_ VK_GUARDED_BY(mutex_);
  uint64_t next_id_ VK_GUARDED_BY(mutex_) = 1;
  Deliverer deliverer_ VK_GUARDED_BY(mutex_);
};

}  // namespace vk::desktop
