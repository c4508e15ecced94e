#include "desktop/window_catalogue.h"

#include <cstdint>
#include <optional>
#include <string>

#include "commands/value_kind.h"

namespace vk::desktop {

namespace {

// A row of the window road; its keys are added by key().
commands::CatalogueRow window_command(std::string name) {
  commands::CatalogueRow row;
  row.name = std::move(name);
  row.road = commands::Road::Window;
  row.writes = false;
  return row;
}

template <class T>
void key(commands::CatalogueRow& row, std::string name) {
  row.keys.push_back(std::move(name));
  row.key_kinds.push_back(commands::value_kind<T>());
  row.key_shapes.push_back(&models::shape_of<T>);
}

commands::Catalogue make_rows() {
  commands::Catalogue rows;
  auto add = [&](std::string name) -> commands::CatalogueRow& {
    rows.push_back(window_command(std::move(name)));
    return rows.back();
  };

  auto& listen = add("plugin:event|listen");
  key<std::string>(listen, "event");
  key<uint64_t>(listen, "handler");
  listen.reply_as<uint64_t>();  // the listener's id

  auto& unlisten = add("plugin:event|unlisten");
  key<std::string>(unlisten, "event");
  key<uint64_t>(unlisten, "eventId");
  unlisten.reply_as<void>();

  auto& close = add("plugin:window|close");
  key<std::optional<std::string>>(close, "label");
  close.reply_as<void>();

  // The chosen path, a list of them with `multiple`, or null when the user
  // cancels: no one C++ type, so the reply's kind stays empty.
  for (const char* name : {"plugin:dialog|open", "plugin:dialog|save"})
    key<models::Json>(add(name), "options");

  auto& fetch = add("plugin:http|fetch");
  key<std::string>(fetch, "url");
  key<std::optional<std::string>>(fetch, "method");
  key<models::Json>(fetch, "headers");
  key<std::optional<std::string>>(fetch, "body");
  key<std::optional<uint64_t>>(fetch, "timeoutMs");
  fetch.reply_as<uint64_t>();  // the request's resource id

  // Written by hand: the response's status, url, headers and resource id;
  // then its body as {"data": base64 text}.
  key<uint64_t>(add("plugin:http|fetch_send"), "rid");
  key<uint64_t>(add("plugin:http|fetch_read_body"), "rid");
  return rows;
}

}  // namespace

const commands::Catalogue& window_catalogue() {
  static const commands::Catalogue rows = make_rows();
  return rows;
}

}  // namespace vk::desktop
