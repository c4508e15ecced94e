/*
 * Keeps the process-wide notifier in one slot behind a mutex and creates the desktop one at the
 * first fetch that finds the slot empty.
 */
#include "services/notifier.h"

#include "base/mutex.h"
#include "services/desktop_notifier.h"

namespace vk::services {

NotificationError NotificationError::failed(std::string_view detail) {
  return NotificationError(Kind::Failed, "Could not show the notification: " + std::string(detail));
}

namespace {

base::Mutex& notifier_mutex() {
  static base::Mutex m;
  return m;
}

// The reference may be used only while the mutex is held; callers outside get a shared_ptr copy.
std::shared_ptr<Notifier>& installed() VK_REQUIRES(notifier_mutex()) {
  static std::shared_ptr<Notifier> n;
  return n;
}

}  // namespace

std::shared_ptr<Notifier> current_notifier() {
  base::MutexLock lock(notifier_mutex());
  auto& n = installed();
  if (!n) n = std::make_shared<DesktopNotifier>();
  return n;
}

void set_current_notifier(std::shared_ptr<Notifier> notifier) {
  base::MutexLock lock(notifier_mutex());
  installed() = std::move(notifier);
}

}  // namespace vk::services
