// The interface's HTTPS fetch, over libcurl, inside the window's HTTP scope.
//
//   plugin:http|fetch        {method, url, headers: [[name, value]...], body: text|null,
//                             timeoutMs}  -> request id; refused before any
//                             connection when the URL is outside the scope
//   plugin:http|fetch_send   {rid} -> {status, statusText, url, headers, rid}
//                             (performs the request on the calling worker)
//   plugin:http|fetch_read_body {rid} -> {data: base64 of the body}; the id is
//                             released
//   plugin:http|fetch_cancel {rid} -> null; a request in flight is aborted
// Only https is spoken, redirects are not followed (a redirect could leave
// the scope), bodies are capped at 32 MiB. Ids are shared by all threads
// under the plugin's lock; no lock is held during a transfer.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/bridge.h"
#include "desktop/permissions.h"

namespace vk::desktop {

class HttpPlugin {
 public:
  explicit HttpPlugin(const HttpScope& scope);

  void install(Bridge& bridge);

  uint64_t fetch(const models::Json& args);
  models::OrderedJson send(uint64_t rid);
  models::OrderedJson read_body(uint64_t rid);
  void cancel(uint64_t rid);

 private:
  struct Request;
  std::shared_ptr<Request> find(uint64_t rid);

  const HttpScope& scope_;
  std::mutex mutex_;
  std::map<uint64_t, std::shared_ptr<Request>> requests_;
  uint64_t next_rid_ = 1;
};

}  // namespace vk::desktop
