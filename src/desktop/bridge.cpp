#include "desktop/bridge.h"

#include "commands/command_error.h"
#include "commands/json_values.h"
#include "desktop/desktop_error.h"

namespace vk::desktop {

Bridge::Bridge(const PermissionTable& permissions, std::string window_label)
    : permissions_(permissions), window_label_(std::move(window_label)) {}

void Bridge::add_plugin_command(const std::string& name, PluginHandler handler) {
  plugins_[name] = std::move(handler);
}

void Bridge::set_invoke_handler(InvokeHandler handler, commands::AppHandle app) {
  invoke_ = std::move(handler);
  app_ = std::move(app);
}

std::string Bridge::envelope(bool ok, const commands::OrderedJson& value) {
  commands::OrderedJson out;
  out["ok"] = ok;
  out[ok ? "value" : "error"] = value;
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Bridge::handle(const std::string& message, Respond respond) const {
  std::string name;
  commands::Json args;
  try {
    commands::Json parsed = commands::parse_json_limited(message);
    if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string())
      throw std::runtime_error("expected {\"cmd\": text, \"args\": value}");
    name = parsed["cmd"].get<std::string>();
    args = parsed.value("args", commands::Json::object());
  } catch (const std::exception& e) {
    respond(false, texts::malformed_message(e.what()));
    return;
  }

  try {
    if (name.rfind("plugin:", 0) == 0) {
      if (!permissions_.allowed(window_label_, name)) throw DesktopError::not_allowed(name);
      auto found = plugins_.find(name);
      if (found == plugins_.end()) throw DesktopError::no_such_command(name);
      found->second(args, respond);
      return;
    }
    if (gate_) {
      if (auto refused = gate_->refusal(name, args)) {
        respond(false, *refused);
        return;
      }
    }
    if (!invoke_ || !invoke_(app_, name, commands::Payload::json(std::move(args)), respond))
      respond(false, commands::texts::unknown_command(name));
  } catch (const std::exception& e) {
    respond(false, std::string(e.what()));
  }
}

}  // namespace vk::desktop
