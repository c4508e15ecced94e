/*
 * Keeps the page's event subscriptions and turns each emitted event into JavaScript calls. One
 * mutex guards the listener list, the id counter and the deliverer; emit() copies what it needs
 * under it and runs the deliverer after letting go.
 */
#include "desktop/event_hub.h"

#include <algorithm>
#include <cctype>

#include "desktop/desktop_error.h"
#include "desktop/window_catalogue.h"

namespace vk::desktop {

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' ||
           c == '_';
  });
}

void EventHub::set_deliverer(Deliverer deliverer) {
  base::MutexLock hold(mutex_);
  deliverer_ = std::move(deliverer);
}

uint64_t EventHub::listen(const std::string& event, uint64_t handler) {
  if (!valid_event_name(event))
    throw DesktopError::bad_arguments(window::EventListen::name, texts::invalid_event_name(event));
  base::MutexLock hold(mutex_);
  uint64_t id = next_id_++;
  listeners_.push_back({event, id, handler});
  return id;
}

void EventHub::unlisten(std::string_view event, uint64_t id) {
  base::MutexLock hold(mutex_);
  // Both must match, so a right id with the wrong event name removes nothing.
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

bool EventHub::emit(std::string_view event, const commands::OrderedJson& payload) {
  if (!valid_event_name(event)) return false;
  std::vector<std::string> scripts;
  Deliverer deliverer;
  {
    base::MutexLock hold(mutex_);
    // Copied so that it can be called without the lock; a deliverer that calls back into the hub
    // would otherwise block on it.
    deliverer = deliverer_;
    for (const auto& l : listeners_) {
      if (l.event != event) continue;
      commands::OrderedJson message = {
          {"event", std::string(event)}, {"id", l.id}, {"payload", payload}};
      // The leading test makes the script do nothing in a page without the bridge object. Handler
      // 7 with listener id 3 gives deliver(7,{"event":...,"id":3,"payload":...}). Invalid UTF-8 is
      // replaced, where the default dump would throw.
      scripts.push_back(
          "window.__VK_IPC__&&window.__VK_IPC__.deliver(" + std::to_string(l.handler) + "," +
          message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");");
    }
  }
  if (deliverer)
    for (auto& s : scripts) deliverer(std::move(s));
  return true;
}

void EventHub::clear() {
  base::MutexLock hold(mutex_);
  // next_id_ keeps counting, so an id held from before can never remove a later listener.
  listeners_.clear();
}

size_t EventHub::listener_count(std::string_view event) const {
  base::MutexLock hold(mutex_);
  return static_cast<size_t>(std::count_if(listeners_.begin(), listeners_.end(),
                                           [&](const Listener& l) { return l.event == event; }));
}

}  // namespace vk::desktop
