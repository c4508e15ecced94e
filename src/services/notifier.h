// Notifier: puts one notification (a title and a body) on the desktop.
//
// show() returns once the notification service has accepted the
// notification and throws NotificationError when it cannot be delivered or
// the service refuses it. Title and body are passed on as they are: the
// title is plain text, the body is read by notification servers as simple
// markup, so a caller that builds a body from stored text escapes it
// (escape_notification_markup in bill_reminders.h).
//
// The process has one current notifier, the desktop one unless a test has
// installed its own; the commands fetch it on every use. Installing and
// fetching are safe from any thread; a fetched notifier stays valid while the
// caller holds it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vk::services {

class NotificationError : public base::Error {
 public:
  enum class Kind { Failed };

  // "Could not show the notification: " + the notification service's or the
  // session bus's own explanation.
  static NotificationError failed(std::string_view detail);

  Kind kind() const noexcept { return kind_; }

 private:
  NotificationError(Kind kind, const std::string& text) : base::Error(text), kind_(kind) {}
  Kind kind_;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void show(const std::string& title, const std::string& body) = 0;
};

// The current notifier (never null).
std::shared_ptr<Notifier> current_notifier();

// Makes `notifier` the current one; null restores the desktop notifier.
void set_current_notifier(std::shared_ptr<Notifier> notifier);

}  // namespace vk::services
