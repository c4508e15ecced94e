#include "desktop/http_plugin.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include "desktop/desktop_error.h"

namespace vk::desktop {

namespace {
constexpr size_t kMaxBody = 32u << 20;

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

uint64_t rid_of(const models::Json& args, std::string_view command) {
  if (!args.is_object() || !args.contains("rid") || !args["rid"].is_number_unsigned())
    throw DesktopError::bad_arguments(command, "missing field `rid`");
  return args["rid"].get<uint64_t>();
}
}  // namespace

struct HttpPlugin::Request {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  long timeout_ms = 120000;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> sent{false};
  std::atomic<bool> done{false};
  std::string response_body;
  std::vector<std::pair<std::string, std::string>> response_headers;
};

HttpPlugin::HttpPlugin(const HttpScope& scope) : scope_(scope) {}

void HttpPlugin::install(Bridge& bridge) {
  bridge.add_plugin_command("plugin:http|fetch", [this](const models::Json& args, Respond respond) {
    respond(true, fetch(args));
  });
  bridge.add_plugin_command("plugin:http|fetch_send", [this](const models::Json& args, Respond respond) {
    respond(true, send(rid_of(args, "plugin:http|fetch_send")));
  });
  bridge.add_plugin_command("plugin:http|fetch_read_body", [this](const models::Json& args, Respond respond) {
    respond(true, read_body(rid_of(args, "plugin:http|fetch_read_body")));
  });
  bridge.add_plugin_command("plugin:http|fetch_cancel", [this](const models::Json& args, Respond respond) {
    cancel(rid_of(args, "plugin:http|fetch_cancel"));
    respond(true, nullptr);
  });
}

uint64_t HttpPlugin::fetch(const models::Json& args) {
  constexpr std::string_view command = "plugin:http|fetch";
  if (!args.is_object() || !args.contains("url") || !args["url"].is_string())
    throw DesktopError::bad_arguments(command, "missing field `url`");
  auto request = std::make_shared<Request>();
  request->url = args["url"].get<std::string>();
  request->method = args.value("method", std::string("GET"));
  for (char c : request->method)
    if (!std::isupper(static_cast<unsigned char>(c))) throw DesktopError::bad_arguments(command, "invalid method");
  if (args.contains("headers") && args["headers"].is_array()) {
    for (const auto& pair : args["headers"]) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        throw DesktopError::bad_arguments(command, "invalid header");
      std::string name = pair[0], value = pair[1];
      if (name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
        throw DesktopError::bad_arguments(command, "invalid header");
      request->headers.emplace_back(std::move(name), std::move(value));
    }
  }
  if (args.contains("body") && args["body"].is_string()) request->body = args["body"].get<std::string>();
  if (args.contains("timeoutMs") && args["timeoutMs"].is_number_unsigned())
    request->timeout_ms = static_cast<long>(args["timeoutMs"].get<uint64_t>());
  if (!scope_.allows(request->url)) throw DesktopError::out_of_scope(request->url);

  std::lock_guard<std::mutex> hold(mutex_);
  uint64_t rid = next_rid_++;
  requests_[rid] = std::move(request);
  return rid;
}

std::shared_ptr<HttpPlugin::Request> HttpPlugin::find(uint64_t rid) {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = requests_.find(rid);
  if (it == requests_.end()) throw DesktopError::bad_arguments("plugin:http", "unknown resource id");
  return it->second;
}

models::OrderedJson HttpPlugin::send(uint64_t rid) {
  std::shared_ptr<Request> r = find(rid);
  if (r->sent.exchange(true)) throw DesktopError::bad_arguments("plugin:http|fetch_send", "request already sent");

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw DesktopError::http("could not start a transfer");
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, r->url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, r->timeout_ms);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(r->timeout_ms, 30000L));
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r->method.c_str());
  if (r->method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (r->body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, r->body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->body->size()));
  }
  curl_slist* list = nullptr;
  for (const auto& [name, value] : r->headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(list, &curl_slist_free_all);
  if (list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

  struct Sink {
    Request* request;
    bool too_big = false;
  } sink{r.get()};
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_write_callback on_body = [](char* data, size_t size, size_t n, void* user) -> size_t {
    auto* s = static_cast<Sink*>(user);
    if (s->request->response_body.size() + size * n > kMaxBody) {
      s->too_big = true;
      return 0;
    }
    s->request->response_body.append(data, size * n);
    return size * n;
  };
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, r.get());
  curl_write_callback on_header = [](char* data, size_t size, size_t n, void* user) -> size_t {
    auto* req = static_cast<Request*>(user);
    std::string line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) req->response_headers.clear();  // a new response (100-continue)
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      auto trim = [](std::string s) {
        size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
      };
      req->response_headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return size * n;
  };
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, r.get());
  curl_xferinfo_callback on_progress = [](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
    return static_cast<Request*>(user)->cancelled.load() ? 1 : 0;
  };
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);

  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      requests_.erase(rid);
    }
    if (r->cancelled) throw DesktopError::http("the request was cancelled");
    if (sink.too_big) throw DesktopError::http("the response is too large");
    throw DesktopError::http(curl_easy_strerror(code));
  }
  r->done = true;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  models::OrderedJson headers = models::OrderedJson::array();
  for (const auto& [name, value] : r->response_headers) headers.push_back({name, value});
  models::OrderedJson out;
  out["status"] = status;
  out["statusText"] = "";
  out["url"] = r->url;
  out["headers"] = std::move(headers);
  out["rid"] = rid;
  return out;
}

models::OrderedJson HttpPlugin::read_body(uint64_t rid) {
  std::shared_ptr<Request> r = find(rid);
  if (!r->done) throw DesktopError::bad_arguments("plugin:http|fetch_read_body", "response not received");
  {
    std::lock_guard<std::mutex> hold(mutex_);
    requests_.erase(rid);
  }
  return models::OrderedJson{{"data", base64(r->response_body)}};
}

void HttpPlugin::cancel(uint64_t rid) {
  std::shared_ptr<Request> r;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = requests_.find(rid);
    if (it == requests_.end()) return;
    r = it->second;
    requests_.erase(it);
  }
  r->cancelled = true;
}

}  // namespace vk::desktop
