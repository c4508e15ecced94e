// The joining computer's reading of what a host answers. A stand-in host
// on 127.0.0.1 (the real identity and TLS) reads the client's one request
// and answers with the input; the client runs one of its exchanges: pairing,
// signing in, a request (whose reply value is then written out as the
// window's process writes it), or the watch connection, whose thread reads
// nudges until the host closes.
//
// The first byte picks the exchange (bits 0-1) and the form of the rest
// (bit 2): its lines, each one frame, or its bytes as they stand. At most
// 64 frames. Every outcome is a result or a BoundaryError; anything else
// escaping, a client that hangs after the host closed, or a watcher that
// outlives the connection is a fault.
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "boundary/boundary_error.h"
#include "loopback.h"
#include "models/written_json.h"
#include "net/client.h"
#include "net/frame.h"
#include "net/tls.h"
#include "net/watcher.h"

namespace {

namespace net = vk::net;
using namespace std::chrono_literals;

constexpr size_t kMostFrames = 64;

// Answers one connection at a time with the bytes it was given last.
class StandInHost {
 public:
  StandInHost()
      : identity_(net::HostIdentity::generate()),
        config_(identity_),
        listener_(vk::fuzz::listen_loopback(port_)) {
    ::signal(SIGPIPE, SIG_IGN);
    thread_ = std::thread([this] { serve(); });
    thread_.detach();  // lives as long as the process
  }

  uint16_t port() const { return port_; }
  net::Fingerprint fingerprint() const { return identity_.fingerprint(); }

  // The answer of the next connection; returns its number.
  uint64_t answer_with(std::string bytes) {
    std::lock_guard lock(mu_);
    answer_ = std::move(bytes);
    return ++expected_;
  }
  // Waits until connection `n` has been served; false after ten seconds.
  bool wait_served(uint64_t n) {
    std::unique_lock lock(mu_);
    return done_.wait_for(lock, 10s, [&] { return served_ >= n; });
  }

 private:
  void serve() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      vk::fuzz::set_timeouts(fd, 5);
      std::string answer;
      {
        std::lock_guard lock(mu_);
        answer = answer_;
      }
      try {
        net::tls::TlsStream stream = net::tls::TlsStream::server(config_, fd);
        (void)net::read_frame(stream);  // the client's request
        vk::fuzz::send_all(stream, answer);
        ::shutdown(fd, SHUT_WR);
        char sink[4096];
        while (stream.read_some(sink, sizeof sink) > 0) {
        }
      } catch (const std::exception&) {
      }
      ::close(fd);
      {
        std::lock_guard lock(mu_);
        ++served_;
      }
      done_.notify_all();
    }
  }

  net::HostIdentity identity_;
  net::tls::ServerConfig config_;
  uint16_t port_ = 0;
  int listener_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable done_;
  std::string answer_;
  uint64_t expected_ = 0;
  uint64_t served_ = 0;
};

std::string answer_of(std::string_view rest, bool raw) {
  if (raw) return std::string(rest);
  std::string out;
  for (size_t n = 0; n < kMostFrames && !rest.empty(); ++n) {
    const size_t nl = rest.find('\n');
    out += vk::fuzz::framed(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  }
  return out;
}

void request(net::client::Client& client) {
  // The window's process keeps reply values in their packed form.
  const vk::boundary::Response response = client.invoke(
      vk::boundary::Request{"get_accounts", nullptr}, vk::models::WrittenForms::Packed);
  std::string text;
  vk::models::write_json(response.ordered_value(), nlohmann::detail::output_adapter<char>(text));
  (void)vk::models::tree_of(response.ordered_value()).dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static StandInHost& host = *new StandInHost;  // its thread runs to the end
  if (size == 0) return 0;
  const uint64_t n = host.answer_with(
      answer_of(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), data[0] & 4));

  net::client::Limits limits;
  limits.dial = 2000ms;
  limits.io = 5000ms;
  limits.watch_silence = 5000ms;
  limits.reply_spin = 0us;
  const net::addresses::SocketAddress address{net::addresses::Ipv4Address::of(127, 0, 0, 1),
                                              host.port()};
  try {
    switch (data[0] & 3) {
      case 0: {
        auto client = net::client::Client::connect_for_pairing(address, limits);
        (void)client.pair_again("ABCD-2345", "Laptop", std::nullopt);
        break;
      }
      case 1: {
        auto client = net::client::Client::connect(address, host.fingerprint(), limits);
        (void)client.sign_in(std::string(64, 'a'), "ann", "Secret123");
        break;
      }
      case 2: {
        auto client = net::client::Client::connect(address, host.fingerprint(), limits);
        request(client);
        break;
      }
      case 3: {
        auto watcher = net::client::Watcher::start(
            address, host.fingerprint(), "ticket", [](const vk::boundary::Mark&) {}, limits);
        const auto until = std::chrono::steady_clock::now() + 8s;
        while (!watcher.ended()) {
          if (std::chrono::steady_clock::now() > until)
            vk::fuzz::fault("the watcher outlived the host's connection");
          std::this_thread::sleep_for(1ms);
        }
        break;
      }
    }
  } catch (const vk::boundary::BoundaryError&) {
  }
  if (!host.wait_served(n)) vk::fuzz::fault("the client kept the connection open");
  return 0;
}
