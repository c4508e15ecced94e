// DesktopNotifier: the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), reached with GDBus.
//
// Each show() is one Notify call with the application name "vornKettle", no
// icon, no actions, no hints and the server's default expiry; it waits up to
// kNotifyTimeoutMs for the server's answer. Text that is not valid UTF-8 is
// repaired (invalid bytes become U+FFFD), since D-Bus refuses it.
//
// The session-bus connection is opened on first use and kept; when the bus
// has gone away it is opened afresh on the next show(). A lost bus never
// ends the process. Calls are serialised by the notifier's own lock.
#pragma once

#include <memory>
#include <string>

#include "base/mutex.h"
#include "services/notifier.h"

namespace vk::services {

class DesktopNotifier : public Notifier {
 public:
  static constexpr int kNotifyTimeoutMs = 10000;

  DesktopNotifier();
  ~DesktopNotifier() override;
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  void show(const std::string& title, const std::string& body) override;

 private:
  struct Bus;
  base::Mutex mutex_;
  // Made with the notifier and never replaced; what it holds is the lock's.
  std::unique_ptr<Bus> bus_ VK_PT_GUARDED_BY(mutex_);
};

}  // namespace vk::services
