/*
 * Runs the page's HTTPS requests in three steps that must come in order: fetch() checks and stores
 * a request and returns its id, send() queues it for a transfer task and answers with status and
 * headers, and read_body() hands over the body and forgets the request. Tasks run libcurl on
 * shared threads, up to a set number at a time, and each takes jobs until the queue is empty. The
 * request table, queue and task count live in a State held by shared_ptr and guarded by its mutex,
 * while atomic flags on each Request carry cancellation and completion between threads.
 */
#include "desktop/http_plugin.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "base/crypto.h"
#include "base/mutex.h"
#include "base/task_threads.h"
#include "desktop/desktop_error.h"
#include "desktop/window_catalogue.h"

namespace vk::desktop {

namespace {
// 32 MiB, or 33,554,432 bytes, counted over the body as curl delivers it.
constexpr size_t kMaxBody = 32u << 20;
constexpr long kLongestConnectMs = 30000;

// The request id of a call of Command (its key `rid`).
template <class Command>
uint64_t rid_of(const commands::Json& args) {
  const auto rid = read_key(args, Command::rid);
  if (!rid)
    throw DesktopError::bad_arguments(Command::name, texts::missing_field(Command::rid.name));
  return *rid;
}
}  // namespace

long effective_timeout_ms(std::optional<uint64_t> requested) {
  // Missing, zero and over-long values all become the longest time-out. Zero needs its own case
  // because curl reads it as no limit at all.
  if (!requested || *requested == 0 || *requested > static_cast<uint64_t>(kLongestTimeoutMs))
    return kLongestTimeoutMs;
  return static_cast<long>(*requested);
}

// Held jointly by the request table and by the queued or running job, so removing it from one does
// not free it under the other. The transfer task fills the response fields without the lock;
// readers must see `done` set first.
struct HttpPlugin::Request {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  long timeout_ms = kLongestTimeoutMs;
  std::atomic<bool> cancelled{false};
  // Set by send() and never reset, so one id stands for at most one transfer.
  std::atomic<bool> sent{false};
  std::atomic<bool> done{false};
  std::string response_body;
  std::vector<std::pair<std::string, std::string>> response_headers;
  std::string status_text;
};

// Shared with the transfer tasks, which may outlive the plugin by the
// moment it takes a cancelled transfer to notice.
struct HttpPlugin::State {
  HttpOptions options;
  base::Mutex mutex;
  std::map<uint64_t, std::shared_ptr<Request>> requests VK_GUARDED_BY(mutex);
  uint64_t next_rid VK_GUARDED_BY(mutex) = 1;
  struct Job {
    uint64_t rid;
    std::shared_ptr<Request> request;
    Respond respond;
  };
  // Jobs waiting for a task; a job is taken out before its transfer begins.
  std::deque<Job> queue VK_GUARDED_BY(mutex);
  base::CondVar ended;                      // a transfer task has ended
  size_t threads VK_GUARDED_BY(mutex) = 0;  // transfer tasks running
  bool stopping VK_GUARDED_BY(mutex) = false;

  void forget(uint64_t rid) {
    base::MutexLock hold(mutex);
    requests.erase(rid);
  }

  commands::OrderedJson perform(uint64_t rid, Request& r);
  static void work(std::shared_ptr<State> self);
};

// Runs one transfer to its end on the calling thread, without holding the mutex. Returns the
// encoded status and headers, leaving the body in `r` for read_body(), or throws when no complete
// response arrived.
commands::OrderedJson HttpPlugin::State::perform(uint64_t rid, Request& r) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw DesktopError::http("could not start a transfer");
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects go back to the page as ordinary responses. The scope was checked for this URL only,
  // and following one could lead to an address that never passed that check.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for time-outs, which is needed when transfers run on several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, r.timeout_ms);
  // The connect phase gets at most 30 seconds and never more than the whole request: a 5,000 ms
  // request also has 5,000 ms to connect.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(r.timeout_ms, kLongestConnectMs));
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  // CUSTOMREQUEST only changes the word sent. Without NOBODY, curl would wait for a body that a
  // HEAD response never has.
  if (r.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (r.body) {
    // curl keeps this pointer and does not copy the data, so r.body must stay unchanged during the
    // transfer. The explicit size lets the body contain NUL bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
  }
  // curl does not copy these lists either; the unique_ptr keeps each alive until the function
  // returns, past the transfer.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connect_to(nullptr,
                                                                         &curl_slist_free_all);
  if (!options.connect_to.empty()) {
    connect_to.reset(curl_slist_append(nullptr, options.connect_to.c_str()));
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get());
  }
  if (!options.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_slist* list = nullptr;
  for (const auto& [name, value] : r.headers)
    list = curl_slist_append(list, (name + ": " + value).c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(list,
                                                                          &curl_slist_free_all);
  if (list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

  struct Sink {
    Request* request;
    bool too_big = false;
  } sink{&r};
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_write_callback on_body = [](char* data, size_t size, size_t n, void* user) -> size_t {
    auto* s = static_cast<Sink*>(user);
    // Tested before appending, so the stored body never passes the limit: 33,554,000 bytes held
    // plus 1,000 more is refused whole. Returning 0 makes curl stop with a write error, and
    // too_big records the real cause.
    if (s->request->response_body.size() + size * n > kMaxBody) {
      s->too_big = true;
      return 0;
    }
    s->request->response_body.append(data, size * n);
    return size * n;
  };
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &r);
  // curl calls this with one complete header line at a time, including status lines and the blank
  // line that ends the headers.
  curl_write_callback on_header = [](char* data, size_t size, size_t n, void* user) -> size_t {
    auto* req = static_cast<Request*>(user);
    std::string line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
      req->response_headers.clear();  // a new response (100-continue)
      // "HTTP/1.1 404 Not Found": the reason follows the second space.
      req->status_text.clear();
      // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12 and the last visible character at
      // 21, so nine characters from 13 are kept. An HTTP/2 line such as "HTTP/2 200 " has nothing
      // after the second space, and the text stays empty.
      size_t code = line.find(' ');
      size_t reason = code == std::string::npos ? code : line.find(' ', code + 1);
      if (reason != std::string::npos) {
        size_t end = line.find_last_not_of(" \t\r\n");
        if (end != std::string::npos && end > reason)
          req->status_text = line.substr(reason + 1, end - reason);
      }
      return size * n;
    }
    // Split at the first colon, so a value that contains colons, such as a URL, stays whole. The
    // blank closing line has none and is passed over.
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
  // curl calls the progress function only when this is switched off, and that function is how a
  // running transfer learns of its cancellation.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &r);
  curl_xferinfo_callback on_progress = [](void* user, curl_off_t, curl_off_t, curl_off_t,
                                          curl_off_t) -> int {
    return static_cast<Request*>(user)->cancelled.load() ? 1 : 0;
  };
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);

  // A request cancelled while it was queued never opens a connection; it takes the same error path
  // as one stopped midway.
  CURLcode code = r.cancelled ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(h);
  if (code != CURLE_OK) {
    // There will be no body to read, so the id is dropped and later calls with it are refused as
    // unknown.
    forget(rid);
    // The specific causes come first, since curl's own text would only speak of an aborted
    // callback or a failed write.
    if (r.cancelled) throw DesktopError::http("the request was cancelled");
    if (sink.too_big) throw DesktopError::http("the response is too large");
    throw DesktopError::http(curl_easy_strerror(code));
  }
  // Set only once the body and headers are complete. An error status such as 404 also gets here,
  // because curl counts it as a finished transfer.
  r.done = true;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  window::SentResponse out;
  out.status = status;
  out.statusText = r.status_text;
  out.url = r.url;
  for (const auto& [name, value] : r.response_headers) out.headers.push_back({name, value});
  out.rid = rid;
  return models::encode(out);
}

void HttpPlugin::State::work(std::shared_ptr<State> self) {
  for (;;) {
    Job job;
    {
      base::MutexLock hold(self->mutex);
      // The empty check and the lowered count happen under one lock. send() therefore cannot queue
      // a job while counting on a task that has already decided to end.
      if (self->queue.empty()) {
        // The TLS library's per-thread state is given back here, before the
        // plugin (and at exit, the process) stops waiting for this task; the
        // thread goes back to the task threads.
        base::crypto::release_thread_state();
        --self->threads;
        self->ended.notify_all();
        return;
      }
      job = std::move(self->queue.front());
      self->queue.pop_front();
      // Read under the lock: the plugin's destructor sets it under the lock.
      if (self->stopping) job.request->cancelled = true;
    }
    try {
      job.respond(true, self->perform(job.rid, *job.request));
    } catch (const std::exception& e) {
      job.respond(false, std::string(e.what()));
    }
  }
}

HttpPlugin::HttpPlugin(const HttpScope& scope, HttpOptions options)
    : scope_(scope), state_(std::make_shared<State>()) {
  // With zero, send() would queue jobs and never start a task to take them.
  if (options.most_transfers == 0) options.most_transfers = 1;
  state_->options = std::move(options);
}

HttpPlugin::~HttpPlugin() {
  // Held while the flags are set and given up during the wait, because the tasks need it to lower
  // their count.
  base::MutexLock hold(state_->mutex);
  state_->stopping = true;
  for (auto& [rid, request] : state_->requests) request->cancelled = true;
  for (auto& job : state_->queue) job.request->cancelled = true;
  // Cancelled transfers notice within moments; the tasks are waited for
  // that long, so that they end before the program does, but a transfer
  // stuck in a system call cannot hold the window's closing.
  state_->ended.wait_for(hold, std::chrono::seconds(2),
                         [&]() VK_REQUIRES(state_->mutex) { return state_->threads == 0; });
}

// The handlers capture `this`, so the plugin has to outlive any call the bridge makes to them.
// Fetching and reading answer at once, while sending hands `respond` on to the transfer task.
void HttpPlugin::install(Bridge& bridge) {
  using window::HttpFetch;
  using window::HttpFetchReadBody;
  using window::HttpFetchSend;
  bridge.add_plugin_command(HttpFetch::name, [this](const commands::Json& args, Respond respond) {
    respond(true, fetch(args));
  });
  bridge.add_plugin_command(HttpFetchSend::name,
                            [this](const commands::Json& args, Respond respond) {
                              send(rid_of<HttpFetchSend>(args), std::move(respond));
                            });
  bridge.add_plugin_command(HttpFetchReadBody::name,
                            [this](const commands::Json& args, Respond respond) {
                              respond(true, read_body(rid_of<HttpFetchReadBody>(args)));
                            });
}

// Checks all arguments before anything is stored, so a refused request uses up no id. No
// connection is made until send().
uint64_t HttpPlugin::fetch(const commands::Json& args) {
  using window::HttpFetch;
  constexpr std::string_view command = HttpFetch::name;
  const auto url = read_key(args, HttpFetch::url);
  if (!url) throw DesktopError::bad_arguments(command, texts::missing_field(HttpFetch::url.name));
  auto request = std::make_shared<Request>();
  request->url = *url;
  // A method given is text of upper-case letters; left out, GET.
  const auto method = read_key(args, HttpFetch::method);
  // read_key gives nothing for a missing key and for one of the wrong type; find_key tells the two
  // apart, so a method that is not text is refused and not turned into GET.
  if (!method && find_key(args, HttpFetch::method) != nullptr)
    throw DesktopError::bad_arguments(command, "invalid method");
  request->method = method.value_or("GET");
  // Needed on its own, as the loop below would let an empty method through.
  if (request->method.empty()) throw DesktopError::bad_arguments(command, "invalid method");
  for (char c : request->method)
    if (!std::isupper(static_cast<unsigned char>(c)))
      throw DesktopError::bad_arguments(command, "invalid method");
  // Headers that are no list are passed over; a malformed pair is refused.
  const commands::Json* headers = find_key(args, HttpFetch::headers);
  if (headers != nullptr && headers->is_array()) {
    for (const auto& pair : *headers) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        throw DesktopError::bad_arguments(command, "invalid header");
      std::string name = pair[0], value = pair[1];
      // A line break would start another header line, and a colon in the name would end the name
      // early.
      if (name.find_first_of(":\r\n") != std::string::npos ||
          value.find_first_of("\r\n") != std::string::npos)
        throw DesktopError::bad_arguments(command, "invalid header");
      request->headers.emplace_back(std::move(name), std::move(value));
    }
  }
  // A body or a time-out of another type counts as left out.
  if (const auto body = read_key(args, HttpFetch::body)) request->body = *body;
  request->timeout_ms = effective_timeout_ms(read_key(args, HttpFetch::timeout_ms));
  if (!scope_.allows(request->url)) throw DesktopError::out_of_scope(request->url);

  base::MutexLock hold(state_->mutex);
  uint64_t rid = state_->next_rid++;
  state_->requests[rid] = std::move(request);
  return rid;
}

void HttpPlugin::send(uint64_t rid, Respond respond) {
  base::MutexLock hold(state_->mutex);
  auto it = state_->requests.find(rid);
  if (it == state_->requests.end())
    throw DesktopError::bad_arguments("plugin:http", "unknown resource id");
  // exchange() sets the flag and returns the old value in one step, so only the first call for an
  // id gets past this.
  if (it->second->sent.exchange(true))
    throw DesktopError::bad_arguments(window::HttpFetchSend::name, "request already sent");
  state_->queue.push_back(State::Job{rid, it->second, std::move(respond)});
  // A job gets a transfer task of its own while there is room, else waits
  // for one of those running to take it when its transfer ends.
  if (state_->threads < state_->options.most_transfers) {
    // Counted before the task starts. The new task cannot take the lock until this function
    // returns, so it finds the job queued and itself counted.
    ++state_->threads;
    try {
      // The task holds its own share of the state, which keeps it valid should the plugin be
      // destroyed first.
      base::TaskThreads::shared().start([self = state_] { State::work(self); });
    } catch (...) {
      // No task came into being, so its place is given back; otherwise the count would stay too
      // high for good.
      --state_->threads;
      throw;
    }
  }
}

commands::OrderedJson HttpPlugin::read_body(uint64_t rid) {
  std::shared_ptr<Request> r;
  {
    base::MutexLock hold(state_->mutex);
    auto it = state_->requests.find(rid);
    if (it == state_->requests.end())
      throw DesktopError::bad_arguments("plugin:http", "unknown resource id");
    r = it->second;
    // Asking too early leaves the entry in place, so the page can ask again once the response is
    // there.
    if (!r->done)
      throw DesktopError::bad_arguments(window::HttpFetchReadBody::name, "response not received");
    // The body can be read once; a second call with the same id is refused as unknown.
    state_->requests.erase(it);
  }
  // Encoded after the lock is released, so a large body does not hold up other requests. Base64
  // carries arbitrary bytes as JSON text at four characters for every three bytes.
  return models::encode(window::ResponseBody{base::crypto::base64(r->response_body)});
}

}  // namespace vk::desktop
