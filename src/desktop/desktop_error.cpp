/*
 * Makes the layer's messages by joining fixed wording with the caller's detail. The DesktopError
 * functions pair a text with a kind, for throwing; those in texts return bare strings, for replies
 * sent without an exception, as Bridge::handle() does for a malformed message. That function
 * passes on only what(), so the page sees the wording and not the kind.
 */
#include "desktop/desktop_error.h"

namespace vk::desktop {

namespace {
// Returns a string of its own, so calls can be nested: the inner result lives until the full
// expression ends, long enough for the outer call to copy it.
std::string join(std::string_view a, std::string_view b) {
  std::string s(a);
  s += b;
  return s;
}
}  // namespace

DesktopError DesktopError::not_allowed(std::string_view command) {
  return DesktopError(Kind::NotAllowed, join(command, " not allowed by the window's permissions"));
}
DesktopError DesktopError::no_such_command(std::string_view command) {
  // For "plugin:a|b" the text is "command plugin:a|b not found".
  return DesktopError(Kind::NoSuchCommand, join(join("command ", command), " not found"));
}
DesktopError DesktopError::bad_arguments(std::string_view command, std::string_view detail) {
  return DesktopError(Kind::BadArguments,
                      join(join(join("invalid args for command ", command), ": "), detail));
}
DesktopError DesktopError::out_of_scope(std::string_view url) {
  return DesktopError(Kind::OutOfScope,
                      join(join("url not allowed on the configured scope: ", url), ""));
}
DesktopError DesktopError::http(std::string_view detail) {
  return DesktopError(Kind::Http, join("HTTP request failed: ", detail));
}
DesktopError DesktopError::config(std::string_view detail) {
  return DesktopError(Kind::Config, join("invalid application configuration: ", detail));
}
DesktopError DesktopError::io(std::string_view detail) {
  // No prefix is added, so the caller's detail has to say by itself what failed.
  return DesktopError(Kind::Io, std::string(detail));
}

namespace texts {
std::string malformed_message(std::string_view detail) {
  return join("malformed command message: ", detail);
}
std::string foreign_page() { return "commands are accepted only from the program's own pages"; }
std::string reply_unreadable() { return "the reply could not be read back to be sent"; }
std::string invalid_event_name(std::string_view name) {
  return join(join("invalid event name `", name),
              "`: only alphanumeric characters, `-`, `/`, `:` and `_` are permitted");
}
std::string missing_field(std::string_view key) { return join(join("missing field `", key), "`"); }
std::string missing_fields(std::string_view a, std::string_view b) {
  return join(join(join(join("missing field `", a), "` or `"), b), "`");
}
std::string config_thread_start_failed(std::string_view system_error) {
  // The stack size is fixed wording, not a value passed in, so it has to be kept in step with the
  // thread's real size by hand.
  return join("unable to create thread with 8MiB stack: ", system_error);
}
std::string config_failed() {
  return "the generated application context failed abnormally during its creation";
}
std::string run_failed(std::string_view detail) {
  return join("error while running the vornKettle application: ", detail);
}
}  // namespace texts

}  // namespace vk::desktop
