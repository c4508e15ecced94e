// hosting_status: the sharing status the interface reads at every start.
//
// This computer neither hosts nor is joined yet (hosting and joining come
// with the sharing commands), so the status is the idle one: not hosting,
// not connected, nothing lost, no addresses, fingerprint or people; only
// `saved_host` can be filled, from the settings row "joined_host" of the
// open budget. The reply has the thirteen keys in their fixed order, absent
// values written as null. It never fails: no open database, a row that is
// not a readable saved host, or a store error all show as no saved host.
#include <string>

#include "commands/app_state.h"
#include "commands/command_tables.h"
#include "database/settings_store.h"

namespace vk::commands {

namespace local {

namespace {

bool is_text(const models::Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string();
}

bool is_optional_text(const models::Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() || it->is_string();
}

// The stored fingerprint as upper-case groups of four hexadecimal digits,
// or the empty text when it is not 32 bytes of hexadecimal.
std::string fingerprint_groups(const std::string& stored) {
  const size_t first = stored.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  const size_t last = stored.find_last_not_of(" \t\r\n\f\v");
  const std::string hex = stored.substr(first, last - first + 1);
  if (hex.size() != 64) return "";
  std::string out;
  for (size_t i = 0; i < hex.size(); ++i) {
    const char c = hex[i];
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) return "";
    if (i > 0 && i % 4 == 0) out += ' ';
    out += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
  }
  return out;
}

models::OrderedJson saved_host_view(AppState& state) {
  auto db = state.database();
  if (!db) return nullptr;
  std::optional<std::string> row;
  try {
    row = db->with_connection(
        [](database::Connection& c) { return database::repository::get_setting(c, "joined_host"); });
  } catch (const std::exception&) {
    return nullptr;
  }
  if (!row) return nullptr;
  const models::Json stored = models::Json::parse(*row, nullptr, false);
  if (!stored.is_object() || !is_text(stored, "address") || !is_text(stored, "fingerprint") ||
      !is_text(stored, "label") || !is_optional_text(stored, "device_token") ||
      !is_optional_text(stored, "last_login"))
    return nullptr;
  models::OrderedJson view;
  view["address"] = stored["address"];
  view["fingerprint_groups"] = fingerprint_groups(stored["fingerprint"].get<std::string>());
  view["label"] = stored["label"];
  view["last_login"] = stored.contains("last_login") ? stored["last_login"] : models::Json(nullptr);
  return view;
}

}  // namespace

models::OrderedJson hosting_status(AppState& state) {
  models::OrderedJson status;
  status["hosting"] = false;
  status["address"] = nullptr;
  status["addresses"] = models::OrderedJson::array();
  status["fingerprint"] = nullptr;
  status["fingerprint_groups"] = nullptr;
  status["pairing"] = false;
  status["connected"] = false;
  status["signed_in_as"] = nullptr;
  status["connected_to"] = nullptr;
  status["saved_host"] = saved_host_view(state);
  status["lost"] = false;
  status["lost_reason"] = nullptr;
  status["connected_people"] = models::OrderedJson::array();
  return status;
}

}  // namespace local

CommandTable sharing_status_commands() {
  return {
      sync_command<&local::hosting_status>("hosting_status"),
  };
}

}  // namespace vk::commands
