/*
 * Shows a notification as one blocking D-Bus call. show() holds the notifier's lock throughout: it
 * drops a kept connection that has closed, opens one if none is held, repairs both texts, then
 * sends Notify and waits for the reply. A GLib failure goes through take_message, which turns the
 * GError into the text of a NotificationError and frees it.
 */
#include "services/desktop_notifier.h"

#include <gio/gio.h>

#include <string_view>

namespace vk::services {

namespace {

constexpr const char* kAppName = "vornKettle";
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// The error's message without GDBus's remote-error prefix, and the error freed.
std::string take_message(GError* error) {
  if (error == nullptr) return "unknown failure";
  // Stripping edits the message in place, so it comes before the copy, and the copy is made before
  // the error that owns the message is freed.
  g_dbus_error_strip_remote_error(error);
  std::string text = error->message != nullptr ? error->message : "unknown failure";
  g_error_free(error);
  return text;
}

std::string valid_utf8(const std::string& text) {
  // The explicit length makes an embedded NUL count as invalid and be replaced, so the returned C
  // string is not cut short there.
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

}  // namespace

// Owns one reference to the connection, or holds null until a connection has been opened.
struct DesktopNotifier::Bus {
  GDBusConnection* connection = nullptr;
  ~Bus() {
    if (connection != nullptr) g_object_unref(connection);
  }
};

DesktopNotifier::DesktopNotifier() : bus_(std::make_unique<Bus>()) {}
DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::show(const std::string& title, const std::string& body) {
  base::MutexLock lock(mutex_);
  if (bus_->connection != nullptr && g_dbus_connection_is_closed(bus_->connection)) {
    g_object_unref(bus_->connection);
    // Without the null the block below would not reconnect and the destructor would drop the same
    // reference twice.
    bus_->connection = nullptr;
  }
  if (bus_->connection == nullptr) {
    // A connection of our own rather than the process-wide shared one, whose
    // default is to end the process when the bus goes away.
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address == nullptr) throw NotificationError::failed(take_message(error));
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    // Freed before the check so that the failing path releases it too.
    g_free(address);
    if (connection == nullptr) throw NotificationError::failed(take_message(error));
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    // Stored only on success; after a failed attempt the pointer is still null and the next show()
    // tries again.
    bus_->connection = connection;
  }

  const std::string summary = valid_utf8(title);
  const std::string text = valid_utf8(body);
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // g_variant_new consumes both builders and returns a floating reference that the call below
  // takes over, so nothing here is freed by hand. The 0 replaces no earlier notification and the
  // -1 leaves the expiry to the server. The explicit widths matter because these are variadic
  // arguments.
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", kAppName, guint32{0}, "", summary.c_str(),
                                       text.c_str(), &actions, &hints, gint32{-1});
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus_->connection, kService, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kNotifyTimeoutMs, nullptr, &error);
  if (reply == nullptr) throw NotificationError::failed(take_message(error));
  g_variant_unref(reply);
}

}  // namespace vk::services
