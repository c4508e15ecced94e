// The interface's HTTPS fetch, over libcurl, inside the window's HTTP scope.
//
//   plugin:http|fetch        {method, url, headers: [[name, value]...], body: text|null,
//                             timeoutMs}  -> request id; refused before any
//                             connection when the URL is outside the scope,
//                             and when the method is empty or not an
//                             upper-case token
//   plugin:http|fetch_send   {rid} -> {status, statusText, url, headers, rid}
//                             (answered when the transfer ends; statusText is
//                             the status line's reason, empty when it has
//                             none, as in HTTP/2)
//   plugin:http|fetch_read_body {rid} -> {data: base64 of the body}; the id is
//                             released
//
// Transfers run in tasks of the plugin's own on the shared task threads
// (base/task_threads.h), never in the bridge's lane of command messages, so
// a slow or hanging server holds up no command. At most
// HttpOptions::most_transfers run at once; later ones wait their turn in
// order, each taken up by a transfer task once the one before it has
// ended. Every transfer, connecting included, ends after its time-out:
// timeoutMs when it is between 1 and kLongestTimeoutMs, else (0, absent, or
// longer) kLongestTimeoutMs. Only https is spoken, redirects are not
// followed (a redirect could leave the scope), bodies are capped at 32 MiB.
// Ids are shared by all threads under the plugin's lock; no lock is held
// during a transfer. Destroying the plugin aborts the transfers in flight
// and those waiting (their answers report the cancellation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "desktop/bridge.h"
#include "desktop/permissions.h"

namespace vk::desktop {

inline constexpr long kLongestTimeoutMs = 60000;

// The time-out a transfer gets for the page's timeoutMs (nullopt: absent).
long effective_timeout_ms(std::optional<uint64_t> requested);

struct HttpOptions {
  size_t most_transfers = 4;
  // A curl CONNECT_TO entry ("host:port:connect-host:connect-port") that
  // sends matching requests elsewhere; empty in the program. Only the test
  // build sets it, to reach a local server under the bridge's name.
  std::string connect_to;
  // A file of trusted certificates used in place of the system's; empty in
  // the program. Only the test build sets it, so that a local server's own
  // certificate verifies (verification is never switched off).
  std::string ca_file;
};

class HttpPlugin {
 public:
  explicit HttpPlugin(const HttpScope& scope, HttpOptions options = {});
  ~HttpPlugin();
  HttpPlugin(const HttpPlugin&) = delete;
  HttpPlugin& operator=(const HttpPlugin&) = delete;

  void install(Bridge& bridge);

  uint64_t fetch(const commands::Json& args);
  // Queues the transfer; `respond` gets its answer (or failure) when it
  // ends, on a transfer task's thread. An unknown or already sent id throws.
  void send(uint64_t rid, Respond respond);
  commands::OrderedJson read_body(uint64_t rid);

 private:
  struct Request;
  struct State;
  const HttpScope& scope_;
  std::shared_ptr<State> state_;
};

}  // namespace vk::desktop
