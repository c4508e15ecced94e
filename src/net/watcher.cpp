#include "net/watcher.h"

#include <errno.h>
#include <sys/socket.h>

#include <cstring>
#include <optional>

#include "boundary/boundary_error.h"
#include "net/frame.h"
#include "net/protocol.h"

namespace vk::net::client {
namespace {

namespace proto = protocol;

// Reads nudges until anything else happens; see the header for the rules.
void watch(ByteStream& stream, const Watcher::OnNudge& on_nudge) {
  std::optional<boundary::Mark> last;
  for (;;) {
    proto::ServerMessage message = proto::decode_server(read_frame(stream));
    auto* nudge = std::get_if<proto::Nudge>(&message);
    if (!nudge) return;
    if (last && *last == nudge->mark) continue;
    on_nudge(nudge->mark);
    last = std::move(nudge->mark);
  }
}

}  // namespace

Watcher Watcher::start(const addresses::SocketAddress& address, const Fingerprint& fingerprint,
                       const std::string& ticket, OnNudge on_nudge, const Limits& limits) {
  Client client = Client::connect(address, fingerprint, limits);
  proto::ServerMessage answer = client.exchange(proto::Watch{ticket});
  if (auto* refused = std::get_if<proto::Refused>(&answer))
    throw boundary::BoundaryError::invalid(refused->sentence);
  if (!std::holds_alternative<proto::Watching>(answer))
    throw boundary::BoundaryError::internal(
        "Unexpected reply while asking to hear about changes: " + proto::describe(answer));

  base::Fd second = base::duplicate(client.socket());
  if (!second)
    throw boundary::BoundaryError::internal(std::string("Could not keep the connection: ") +
                                            std::strerror(errno));

  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limits.watch_silence.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limits.watch_silence.count() % 1000) * 1000);
  ::setsockopt(client.socket(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

  // The stream stays where it is when the client moves into the thread.
  tls::TlsStream* stream = &client.connection_->stream();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  base::ServiceThread thread;
  try {
    thread = base::ServiceThread::start(
        "vk-watcher", [client = std::move(client), stream, on_nudge = std::move(on_nudge), ended] {
          try {
            watch(*stream, on_nudge);
          } catch (...) {
            // A failed read, an unreadable frame or a failing callback: the
            // watch is over either way, and nobody waits for its reason.
          }
          ended->store(true);
        });
  } catch (const std::system_error& e) {
    throw boundary::BoundaryError::internal(std::string("Could not keep the connection: ") +
                                            e.what());
  }
  return Watcher(std::move(thread), std::move(second), std::move(ended));
}

Watcher::Watcher(base::ServiceThread thread, base::Fd socket,
                 std::shared_ptr<std::atomic<bool>> ended)
    : thread_(std::move(thread)), socket_(std::move(socket)), ended_(std::move(ended)) {}

Watcher::Watcher(Watcher&& other) noexcept = default;

Watcher& Watcher::operator=(Watcher&& other) noexcept {
  if (this != &other) {
    stop();
    thread_ = std::move(other.thread_);
    socket_ = std::move(other.socket_);
    ended_ = std::move(other.ended_);
  }
  return *this;
}

Watcher::~Watcher() { stop(); }

bool Watcher::ended() const { return !ended_ || ended_->load(); }

void Watcher::stop() {
  if (socket_) ::shutdown(socket_.get(), SHUT_RDWR);
  thread_.join();
  socket_.reset();
}

}  // namespace vk::net::client
