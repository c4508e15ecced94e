// The commands the window answers itself (its plugins: events, the window,
// the file dialogs, the HTTP client), each declared once below: its name,
// its argument keys with the C++ type each is read as, and the type its
// reply is written from. From these declarations come the catalogue rows
// (window_catalogue()), the names the window's permission table grants, and
// the interface's types of the calls (tools/interface_tables); the handlers
// read their arguments by the same keys (read_key(), find_key()). The bridge
// installs a plugin command only under a name these rows hold, so none can
// be added without its declaration.
//
// Adding a window command: a struct below, its name in WindowCommands, its
// handler where the window installs it, and its call in the page (through
// ipc.ts's invokeWindow, typed by the table scripts/check-generated --update
// writes). Free of GTK, so that the tables tool and the tests read it
// without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/catalogue_row.h"
#include "commands/json_values.h"

namespace vk::desktop {

// An argument key of a window command and the type its value is read as.
template <class T>
struct WindowKey {
  using Type = T;
  const char* name;
};

// The key's value in `args` (a command's whole argument value), whatever it
// is; null when `args` is not an object or has no such key.
template <class T>
const commands::Json* find_key(const commands::Json& args, WindowKey<T> key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key.name);
  return it == args.end() ? nullptr : &*it;
}

namespace window_detail {
template <class T>
struct Unwrapped {
  using type = T;
};
template <class T>
struct Unwrapped<std::optional<T>> {
  using type = T;
};
}  // namespace window_detail

// The key's value when it is there and of the key's type (an optional key:
// of the type inside); nullopt when it is absent or of another type, which
// each handler refuses or passes over as its command does. A text is a JSON
// string, a count a non-negative integer, a models::Json any value.
template <class T>
std::optional<typename window_detail::Unwrapped<T>::type> read_key(const commands::Json& args,
                                                                   WindowKey<T> key) {
  using V = typename window_detail::Unwrapped<T>::type;
  const commands::Json* v = find_key(args, key);
  if (v == nullptr) return std::nullopt;
  if constexpr (std::is_same_v<V, std::string>) {
    if (v->is_string()) return v->template get<std::string>();
  } else if constexpr (std::is_same_v<V, uint64_t>) {
    if (v->is_number_unsigned() || (v->is_number_integer() && v->template get<int64_t>() >= 0))
      return v->template get<uint64_t>();
  } else {
    static_assert(std::is_same_v<V, commands::Json>, "a window key is read as text, count or JSON");
    return *v;
  }
  return std::nullopt;
}

namespace window {

// The records the window's commands carry, as the interface is told of
// them.

// One choice of a file dialog's type list: its name and its extensions.
struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
  static const models::FieldTable<DialogFilter>& fields();
};

// What the page may ask of a file dialog; every key may be left out. The
// dialog reads them leniently: a key of another type counts as left out.
struct SaveDialogOptions {
  std::string title;
  std::string defaultPath;
  std::vector<DialogFilter> filters;
  static const models::FieldTable<SaveDialogOptions>& fields();
};
struct OpenDialogOptions {
  std::string title;
  std::string defaultPath;
  std::vector<DialogFilter> filters;
  bool multiple = false;
  bool directory = false;
  static const models::FieldTable<OpenDialogOptions>& fields();
};

// A finished transfer: its status, the status line's reason (empty when it
// has none, as in HTTP/2), the URL, the headers as [name, value] pairs, and
// the request's id, by which its body is read.
struct SentResponse {
  int64_t status = 0;
  std::string statusText;
  std::string url;
  std::vector<std::vector<std::string>> headers;
  uint64_t rid = 0;
  static const models::FieldTable<SentResponse>& fields();
};

// A response's body, as base64 text.
struct ResponseBody {
  std::string data;
  static const models::FieldTable<ResponseBody>& fields();
};

// Each command: `name`; `keys`, its argument keys in decoding order; and
// `Reply`, the type its reply is written from.

struct EventListen {
  static constexpr const char* name = "plugin:event|listen";
  static constexpr WindowKey<std::string> event{"event"};
  static constexpr WindowKey<uint64_t> handler{"handler"};
  static constexpr std::tuple keys{event, handler};
  using Reply = uint64_t;  // the listener's id
};

struct EventUnlisten {
  static constexpr const char* name = "plugin:event|unlisten";
  static constexpr WindowKey<std::string> event{"event"};
  static constexpr WindowKey<uint64_t> event_id{"eventId"};
  static constexpr std::tuple keys{event, event_id};
  using Reply = void;
};

struct WindowClose {
  static constexpr const char* name = "plugin:window|close";
  static constexpr WindowKey<std::optional<std::string>> label{"label"};
  static constexpr std::tuple keys{label};
  using Reply = void;
};

// The chosen path, a list of them with `multiple`, or null when the user
// cancels: no one C++ type holds both, so the reply is any JSON value.
struct DialogOpen {
  static constexpr const char* name = "plugin:dialog|open";
  static constexpr WindowKey<OpenDialogOptions> options{"options"};
  static constexpr std::tuple keys{options};
  using Reply = commands::Json;
};

// The chosen path, or null when the user cancels.
struct DialogSave {
  static constexpr const char* name = "plugin:dialog|save";
  static constexpr WindowKey<SaveDialogOptions> options{"options"};
  static constexpr std::tuple keys{options};
  using Reply = std::optional<std::string>;
};

struct HttpFetch {
  static constexpr const char* name = "plugin:http|fetch";
  static constexpr WindowKey<std::string> url{"url"};
  static constexpr WindowKey<std::optional<std::string>> method{"method"};
  static constexpr WindowKey<std::optional<std::vector<std::vector<std::string>>>> headers{
      "headers"};
  static constexpr WindowKey<std::optional<std::string>> body{"body"};
  static constexpr WindowKey<std::optional<uint64_t>> timeout_ms{"timeoutMs"};
  static constexpr std::tuple keys{url, method, headers, body, timeout_ms};
  using Reply = uint64_t;  // the request's resource id
};

struct HttpFetchSend {
  static constexpr const char* name = "plugin:http|fetch_send";
  static constexpr WindowKey<uint64_t> rid{"rid"};
  static constexpr std::tuple keys{rid};
  using Reply = SentResponse;
};

struct HttpFetchReadBody {
  static constexpr const char* name = "plugin:http|fetch_read_body";
  static constexpr WindowKey<uint64_t> rid{"rid"};
  static constexpr std::tuple keys{rid};
  using Reply = ResponseBody;
};

}  // namespace window

// Every window command, in the catalogue's order.
using WindowCommands = std::tuple<window::EventListen, window::EventUnlisten, window::WindowClose,
                                  window::DialogOpen, window::DialogSave, window::HttpFetch,
                                  window::HttpFetchSend, window::HttpFetchReadBody>;

// The rows of WindowCommands, road Window; none changes the budget.
const commands::Catalogue& window_catalogue();

}  // namespace vk::desktop
