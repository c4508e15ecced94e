// The hosting computer's session with a peer that has not signed in: a
// real host on 127.0.0.1 (a new one per input, over one budget with a person
// and a paired computer, its pairing window open, its clock standing still)
// and a TLS connection to it that sends the input's messages one at a time,
// reading each reply before the next.
//
// The input is either lines, each line one message's text in a frame of
// its own, or, when it begins with '#', the raw bytes after it, cut where
// the frames they announce end (so the frame layer is read too). In a line
// "@TOKEN@" stands for the paired computer's device token and "@PROOF@" for
// the proof of the open pairing code, which no input could guess. At most
// 64 messages are sent.
//
// Every whole frame gets exactly one reply that reads as a server message,
// within five seconds, or the host closes the connection; a request is
// answered only once a person signed in on the connection.
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "boundary/actor.h"
#include "boundary/people.h"
#include "boundary/registry.h"
#include "boundary/shared_state.h"
#include "database/database.h"
#include "loopback.h"
#include "net/frame.h"
#include "net/host.h"
#include "net/paired_computers.h"
#include "net/pairing.h"
#include "net/protocol.h"
#include "net/tls.h"
#include "scratch_file.h"

namespace {

namespace net = vk::net;
namespace proto = vk::net::protocol;
using net::host::Clock;

constexpr size_t kMostMessages = 64;

struct Budget {
  std::shared_ptr<vk::database::Database> db = std::make_shared<vk::database::Database>(
      vk::fuzz::scratch().path() / "host" / "vornkettle.db");
  std::shared_ptr<const vk::boundary::Registry> registry =
      std::make_shared<const vk::boundary::Registry>(vk::boundary::build_registry());
  std::shared_ptr<vk::boundary::SharedState> shared = std::make_shared<vk::boundary::SharedState>();
  net::HostIdentity identity = net::HostIdentity::generate();
  std::string token;
  Clock::time_point start = Clock::now();

  Budget() {
    ::signal(SIGPIPE, SIG_IGN);
    vk::boundary::people::create_user(
        *db, vk::boundary::Actor::local_owner(),
        vk::boundary::people::NewPerson{"ann", "Ann", "Secret123", false, {}});
    token = db->with_connection([](vk::database::Connection& c) {
      return net::pairing::register_device(c, "Desk", std::nullopt).second;
    });
  }
};

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The frames to send, each as its bytes on the wire.
std::vector<std::string> frames_of(std::string_view input, const std::string& token,
                                   const std::string& proof) {
  std::vector<std::string> out;
  if (input.starts_with('#')) {
    for (std::string_view piece : vk::fuzz::frame_pieces(input.substr(1), kMostMessages))
      out.emplace_back(piece);
    return out;
  }
  while (out.size() < kMostMessages && !input.empty()) {
    const size_t nl = input.find('\n');
    std::string line(input.substr(0, nl));
    input = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
    line = replace_all(replace_all(std::move(line), "@TOKEN@", token), "@PROOF@", proof);
    out.push_back(vk::fuzz::framed(line));
  }
  return out;
}

// Whether the bytes are one frame, length and all the payload it announces.
bool whole_frame(std::string_view bytes) {
  if (bytes.size() < 4) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const uint64_t n = (uint64_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  return bytes.size() - 4 == n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Budget budget;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  net::host::HostOptions options;
  options.clock = [at = budget.start] { return at; };
  options.quiet_limit = std::chrono::milliseconds(3000);
  auto state = std::make_shared<net::host::HostState>(budget.db, budget.registry, budget.identity,
                                                      budget.shared, options);
  const std::string code = state->open_pairing();
  const std::string proof = net::pairing::pairing_proof(code, budget.identity.certificate_der());
  auto running = net::host::start(state, "127.0.0.1", 0);

  const int fd = vk::fuzz::dial_loopback(running->port());
  vk::fuzz::set_timeouts(fd, 5);
  {
    net::tls::ClientConfig config(std::make_shared<net::tls::CaptureCertVerifier>());
    net::tls::TlsStream stream = net::tls::TlsStream::client(config, fd);
    bool signed_in = false;
    for (const std::string& frame : frames_of(input, budget.token, proof)) {
      if (!vk::fuzz::send_all(stream, frame)) break;  // the host closed
      if (!whole_frame(frame)) break;                 // it waits for the rest
      std::string reply;
      try {
        reply = net::read_frame(stream);
      } catch (const net::FrameError& e) {
        if (e.timed_out()) vk::fuzz::fault("the host did not answer a message");
        break;  // closed without a word
      }
      proto::ServerMessage message;
      try {
        message = proto::decode_server(reply);
      } catch (const vk::models::DecodeError&) {
        vk::fuzz::fault("the host's reply does not read as a server message");
      }
      if (std::holds_alternative<proto::Authenticated>(message)) signed_in = true;
      if (std::holds_alternative<proto::Reply>(message) && !signed_in)
        vk::fuzz::fault("the host answered a request before anyone signed in");
    }
  }
  ::close(fd);
  running->stop();
  return 0;
}
