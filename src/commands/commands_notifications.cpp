// The bill notification commands: a notification the interface words
// itself, and one notification for each bill or income falling due soon.
// Notifications go through the process's current notifier
// (services/notifier.h), always after the database slot has been released,
// so a slow notification service never holds up other commands.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_tables.h"
#include "commands/local_frame.h"
#include "commands/ops_recurring.h"
#include "services/bill_reminders.h"
#include "services/notifier.h"

namespace vk::commands {

namespace local {

// No database needed: works before init_app.
void send_bill_notification(const std::string& title, const std::string& body) {
  services::current_notifier()->show(title, body);
}

// The number of notifications the service accepted; one it refuses is not
// counted and does not stop the others.
uint64_t check_and_send_notifications(AppState& state, int32_t days_before, bool show_amount) {
  const std::vector<services::BillReminder> reminders = run_local(
      state, [&](database::Connection& c) { return ops_get_bill_reminders(c, days_before); });
  const auto notifier = services::current_notifier();
  uint64_t shown = 0;
  for (const auto& reminder : reminders) {
    try {
      notifier->show(services::format_notification_title(reminder),
                     services::format_notification_body(reminder, show_amount));
      ++shown;
    } catch (const services::NotificationError&) {
    }
  }
  return shown;
}

}  // namespace local

CommandTable notifications_commands() {
  return {
      sync_command<&local::send_bill_notification>("send_bill_notification", "title", "body"),
      sync_command<&local::check_and_send_notifications>("check_and_send_notifications",
                                                         "daysBefore", "showAmount"),
  };
}

}  // namespace vk::commands
