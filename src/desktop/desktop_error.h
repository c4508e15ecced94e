// DesktopError: the desktop layer's own failures. what() is the text the
// interface (or, at start-up, standard error) receives. Every text of the
// layer is made in desktop_error.cpp and nowhere else.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vk::desktop {

class DesktopError : public base::Error {
 public:
  enum class Kind { NotAllowed, NoSuchCommand, BadArguments, OutOfScope, Http, Config, Io };

  // A framework command the window's permission table does not grant.
  static DesktopError not_allowed(std::string_view command);
  // A framework command that no plugin implements (after the permission check).
  static DesktopError no_such_command(std::string_view command);
  static DesktopError bad_arguments(std::string_view command, std::string_view detail);
  // An HTTP request outside the window's HTTP scope.
  static DesktopError out_of_scope(std::string_view url);
  static DesktopError http(std::string_view detail);
  // The built-in configuration is malformed.
  static DesktopError config(std::string_view detail);
  static DesktopError io(std::string_view detail);

  Kind kind() const noexcept { return kind_; }

 private:
  DesktopError(Kind kind, const std::string& text) : base::Error(text), kind_(kind) {}
  Kind kind_;
};

namespace texts {
// A message that is not {"cmd": text, "args": ...}.
std::string malformed_message(std::string_view detail);
// A message from a page that is not the program's own.
std::string foreign_page();
// A reply whose text the program wrote but could not read back to send.
std::string reply_unreadable();
std::string invalid_event_name(std::string_view name);
// What a command's arguments lack: "missing field `key`", and for a pair
// read together "missing field `a` or `b`".
std::string missing_field(std::string_view key);
std::string missing_fields(std::string_view a, std::string_view b);
std::string config_thread_start_failed(std::string_view system_error);
std::string config_failed();
std::string run_failed(std::string_view detail);
}  // namespace texts

}  // namespace vk::desktop
