/*
 * Holds a connection on which a host announces changes, and reports each new mark to a callback.
 * start connects, asks to watch and hands the client to a thread, which reads until the stream
 * ends, fails or brings another kind of message. The Watcher keeps a second descriptor and two
 * flags shared with that thread, through which stop ends the watch from outside.
 */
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
// A refusal's sentence is kept in *refused.
void watch(ByteStream& stream, const Watcher::OnNudge& on_nudge, bool keep_alive,
           std::optional<std::string>* refused) {
  std::optional<boundary::Mark> last;
  for (;;) {
    proto::ServerMessage message = proto::decode_server(read_frame(stream));
    auto* nudge = std::get_if<proto::Nudge>(&message);
    if (!nudge) {
      if (auto* r = std::get_if<proto::Refused>(&message)) *refused = r->sentence;
      return;
    }
    // The empty frame goes out before the duplicate check, so a repeated mark is answered too.
    if (keep_alive) write_frame(stream, std::string_view());
    if (last && *last == nudge->mark) continue;
    on_nudge(nudge->mark);
    // Moved only after the callback has used the mark. Nudges with marks A, A, B call it twice,
    // for A and B.
    last = std::move(nudge->mark);
  }
}

}  // namespace

Watcher Watcher::start(const addresses::SocketAddress& address, const Fingerprint& fingerprint,
                       const std::string& ticket, OnNudge on_nudge, const Limits& limits,
                       OnEnd on_end) {
  Client client = Client::connect(address, fingerprint, limits);
  // The exchange runs on the caller's thread, so a refusal or an unexpected reply is thrown from
  // start and never reaches on_end.
  proto::ServerMessage answer = client.exchange(proto::Watch{ticket, /*keep_alive=*/true});
  if (auto* refused = std::get_if<proto::Refused>(&answer))
    throw boundary::BoundaryError::invalid(refused->sentence);
  const auto* watching = std::get_if<proto::Watching>(&answer);
  if (!watching)
    throw boundary::BoundaryError::internal(
        "Unexpected reply while asking to hear about changes: " + proto::describe(answer));
  const bool keep_alive = watching->keep_alive;

  // The client moves into the thread, so stop needs its own descriptor for the same socket.
  // Shutting down either one ends the connection for both.
  base::Fd second = base::duplicate(client.socket());
  if (!second)
    throw boundary::BoundaryError::internal(std::string("Could not keep the connection: ") +
                                            std::strerror(errno));

  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000. A read that
  // waits longer fails as a time-out, which the thread reports as End::Silent.
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limits.watch_silence.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limits.watch_silence.count() % 1000) * 1000);
  ::setsockopt(client.socket(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

  // The stream stays where it is when the client moves into the thread.
  tls::TlsStream* stream = &client.connection_->stream();
  // Shared ownership lets the thread use the flags while the Watcher itself is moved.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto dropped = std::make_shared<std::atomic<bool>>(false);
  base::ServiceThread thread;
  try {
    thread = base::ServiceThread::start(
        "vk-watcher", [client = std::move(client), stream, on_nudge = std::move(on_nudge),
                       on_end = std::move(on_end), keep_alive, ended, dropped] {
          std::optional<std::string> refused;
          End how = End::Closed;
          try {
            watch(*stream, on_nudge, keep_alive, &refused);
          } catch (const FrameError& e) {
            if (e.timed_out()) how = End::Silent;
          } catch (const StreamError& e) {
            if (e.kind() == StreamError::Kind::TimedOut) how = End::Silent;
          } catch (...) {
            // An unreadable frame or a failing callback: the watch is over.
          }
          // A refusal makes watch return normally, so it is told from a plain close only by the
          // kept sentence.
          if (refused) how = End::Refused;
          // Set before on_end runs, so ended() already answers true while the callback is at work.
          ended->store(true);
          if (on_end && !dropped->load()) {
            try {
              on_end(how, refused.value_or(""));
            } catch (...) {
            }
          }
        });
  } catch (const std::system_error& e) {
    throw boundary::BoundaryError::internal(std::string("Could not keep the connection: ") +
                                            e.what());
  }
  return Watcher(std::move(thread), std::move(second), std::move(ended), std::move(dropped));
}

Watcher::Watcher(base::ServiceThread thread, base::Fd socket,
                 std::shared_ptr<std::atomic<bool>> ended,
                 std::shared_ptr<std::atomic<bool>> dropped)
    : thread_(std::move(thread)),
      socket_(std::move(socket)),
      ended_(std::move(ended)),
      dropped_(std::move(dropped)) {}

Watcher::Watcher(Watcher&& other) noexcept = default;

Watcher& Watcher::operator=(Watcher&& other) noexcept {
  if (this != &other) {
    // The watch held so far is ended and its thread joined before its members are replaced.
    stop();
    thread_ = std::move(other.thread_);
    socket_ = std::move(other.socket_);
    ended_ = std::move(other.ended_);
    dropped_ = std::move(other.dropped_);
  }
  return *this;
}

Watcher::~Watcher() { stop(); }

// A moved-from watcher has no flag and counts as ended.
bool Watcher::ended() const { return !ended_ || ended_->load(); }

void Watcher::stop() {
  // Set before the shutdown, so the thread, woken by it, sees the flag and skips on_end. The
  // shutdown must come before the join, or the join could wait on a read that is still blocked.
  if (dropped_) dropped_->store(true);
  if (socket_) ::shutdown(socket_.get(), SHUT_RDWR);
  thread_.join();
  socket_.reset();
}

}  // namespace vk::net::client
