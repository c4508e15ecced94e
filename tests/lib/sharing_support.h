// Two program instances in one test: each an AppState over a data folder of
// its own, driven through the whole program's dispatcher, sharing on
// 127.0.0.1 only and announcing nothing, with the window's nudge path
// installed over an emitter that records every event.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "boundary/nudge.h"
#include "commands/commands_support.h"
#include "lib/program.h"
#include "models/written_json.h"
#include "net/sharing.h"
#include "support/loopback_port.h"

namespace vk::lib::testing {

using commands::testing::Json;
using commands::testing::OrderedJson;
using commands::testing::TempDir;

// Secrets stay in this process's memory; the session bus is never asked.
inline void keep_secrets_in_memory() {
  ::setenv("VORNKETTLE_NO_KEYCHAIN", "1", 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vornkettle-test-bus", 1);
}

using vk::testing::free_loopback_port;

// A listener on a free 127.0.0.1 port, held while it lives.
struct Listener {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  uint16_t port = 0;
  Listener() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 1);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
};

class Instance : public commands::testing::App {
 public:
  explicit Instance(const std::filesystem::path& dir)
      : commands::testing::App(dir, program_commands()) {
    keep_secrets_in_memory();
    join_layers(state());
    share_on_loopback_only(state());
    boundary::install_nudge_callback(state(),
                                     [this](std::string_view event, const OrderedJson& payload) {
                                       std::lock_guard<std::mutex> hold(mu_);
                                       events_.push_back({std::string(event), payload});
                                       cv_.notify_all();
                                     });
  }

  // The threads that call the recorder end before it goes.
  ~Instance() {
    net::stop_hosting_on(state());
    net::disconnect_on(state());
  }

  // The payload of the first "news-nudge" whose seq is past `seq`, waiting
  // at most `limit`; null when none came.
  OrderedJson nudge_past(uint64_t seq, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> hold(mu_);
    OrderedJson found;
    cv_.wait_for(hold, limit, [&] {
      for (const auto& [event, payload] : events_)
        if (event == "news-nudge" && payload["seq"].get<uint64_t>() > seq) {
          found = payload;
          return true;
        }
      return false;
    });
    return found;
  }

  // boundary_invoke's reply (the Response envelope) as a tree, failing on a
  // rejection.
  OrderedJson op(const std::string& name, Json args = nullptr) {
    return ok("boundary_invoke", Json{{"command", name}, {"args", std::move(args)}});
  }
  // The same as it came: a routed value may be kept as the host's text.
  OrderedJson reply(const std::string& name, Json args = nullptr) {
    commands::Reply r = call("boundary_invoke", Json{{"command", name}, {"args", std::move(args)}});
    EXPECT_TRUE(r.ok) << name << " failed: " << models::dump_json(r.value);
    return std::move(r.value);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, OrderedJson>> events_;
};

}  // namespace vk::lib::testing
