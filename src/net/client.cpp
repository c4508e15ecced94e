#include "net/client.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/crypto.h"
#include "boundary/boundary_error.h"
#include "models/record_codec.h"
#include "net/frame.h"
#include "net/listing_stream.h"
#include "net/pairing.h"

namespace vk::net::client {
namespace {

using boundary::BoundaryError;
namespace proto = protocol;

constexpr const char* kLostSignInAgain =
    "The connection to the computer hosting the budget was lost. Sign in again.";
constexpr const char* kClosed = "The computer hosting the budget closed the connection.";
constexpr const char* kNoIdentity = "That computer did not present an identity.";
constexpr const char* kHostProofWrong =
    "That computer did not show that it knows the pairing code. Check the address and try again.";
// The reasons below are told in words a person can act on; the technical
// text (a length, a reader's position, the system's or the TLS library's
// error) goes to the log.
constexpr const char* kUnusable =
    "The computer hosting the budget sent an answer this computer cannot use. Sign in again "
    "from Sharing; if it happens again, update vornKettle on both computers.";
constexpr const char* kUnreadable =
    "The computer hosting the budget sent an answer this computer cannot read. Try again; if it "
    "happens again, update vornKettle on both computers.";
constexpr const char* kDropped =
    "The connection to the computer hosting the budget was lost. Sign in again from Sharing; if "
    "it keeps happening, check the network between the two computers.";
// A reply that does not come within the wait: the host was reached and
// signed in to, so it is busy (or gone), never a firewall.
constexpr const char* kRequestTooLarge =
    "That request is too large to send to the computer hosting the budget. Sign in again from "
    "Sharing, and send less at a time.";
constexpr const char* kNoAnswerInTime =
    "The computer hosting the budget did not answer in time; it may be busy. Sign in again from "
    "Sharing to try again.";

void log_reason(const char* what, const std::string& detail) {
  std::fprintf(stderr, "vornKettle: %s: %s\n", what, detail.c_str());
}

BoundaryError did_not_answer(const addresses::SocketAddress& address) {
  return BoundaryError::invalid(
      "The computer at " + address.text() +
      " did not answer. Check that it is hosting, that it is awake, and that its "
      "firewall allows incoming TCP connections on port " +
      std::to_string(address.port) + ".");
}

// Why an exchange that passed its bound ended, in the lost sentence.
constexpr const char* kTooSlow = "it answered too slowly.";

using Clock = std::chrono::steady_clock;

// The stream of one exchange: counts what arrives and moves the session's
// deadline on with it, by a second for every `rate` bytes.
class Bounded final : public ByteStream {
 public:
  Bounded(tls::TlsStream& stream, Clock::time_point from, const Limits& limits)
      : stream_(stream),
        base_(from + limits.exchange),
        rate_(std::max<uint64_t>(1, limits.reply_rate)),
        io_(limits.io) {
    stream_.set_deadline(base_, io_);
  }
  ~Bounded() override { stream_.set_deadline(std::nullopt); }
  size_t read_some(char* buffer, size_t size) override {
    const size_t n = stream_.read_some(buffer, size);
    arrived_ += n;
    stream_.set_deadline(base_ + std::chrono::microseconds(arrived_ * 1'000'000 / rate_), io_);
    return n;
  }
  size_t write_some(const char* data, size_t size) override {
    const size_t n = stream_.write_some(data, size);
    if (n > 0 && wrote_) *wrote_ = true;
    return n;
  }
  void flush() override { stream_.flush(); }
  // Set once any byte of the request has been taken by the stream.
  void note_writes(bool* wrote) { wrote_ = wrote; }

 private:
  tls::TlsStream& stream_;
  bool* wrote_ = nullptr;
  Clock::time_point base_;
  uint64_t rate_;
  std::chrono::milliseconds io_;
  uint64_t arrived_ = 0;
};

// Hands n bytes to a sink, as a reader would.
void feed(MessageSink& sink, const char* data, size_t n) {
  while (n > 0) {
    size_t given = 0;
    char* room = sink.room(n, given);
    std::memcpy(room, data, given);
    sink.filled(given);
    data += given;
    n -= given;
  }
}

// A reply's bytes as they arrive: kept whole as a Message, except that once
// an ok reply's text up to its value's first character has come and that
// value is a list, the rest goes to a listing read as it arrives.
class ReplySink final : public MessageSink {
 public:
  explicit ReplySink(ListingStream* listing)
      : listing_(listing), head_(proto::ok_reply_head().size() + 1, '\0') {}

  char* room(size_t wanted, size_t& given) override {
    if (to_listing_) return listing_->room(wanted, given);
    if (!listing_ || decided_) return message_.room(wanted, given);
    given = std::min(wanted, head_.size() - have_);
    return head_.data() + have_;
  }
  void filled(size_t n) override {
    if (to_listing_) return listing_->filled(n);
    if (!listing_ || decided_) return message_.filled(n);
    have_ += n;
    if (have_ < head_.size()) return;
    decided_ = true;
    const std::string_view head(head_.data(), have_);
    to_listing_ = head.starts_with(proto::ok_reply_head()) && head.back() == '[';
    if (to_listing_)
      feed(*listing_, &head.back(), 1);
    else
      feed(message_, head.data(), head.size());
  }

  bool to_listing() const { return to_listing_; }
  // The message, when it did not go to the listing.
  Message take_message() {
    if (!decided_) feed(message_, head_.data(), have_);
    message_.close();
    return std::move(message_);
  }

 private:
  ListingStream* listing_;
  Message message_;
  std::string head_;
  size_t have_ = 0;
  bool decided_ = false, to_listing_ = false;
};

BoundaryError lost(const std::string& error) {
  return BoundaryError::invalid("The connection to the computer hosting the budget was lost: " +
                                error);
}

// A connection that failed for a reason of the network or the secure
// channel. A pinned identity that does not match keeps its own words: it is
// the one such reason a person can act on.
BoundaryError dropped(const std::string& error) {
  if (error == tls::kMismatch) return lost(error);
  log_reason("the connection to the host failed", error);
  return BoundaryError::invalid(kDropped);
}

std::string os_error(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

bool is_timeout(int err) { return err == ETIMEDOUT || err == EAGAIN || err == EWOULDBLOCK; }

timeval as_timeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

// Connects fd to address within the limit. Answers 0 or the errno of the
// failure (ETIMEDOUT when the limit passed).
int connect_within(int fd, const addresses::SocketAddress& address,
                   std::chrono::milliseconds limit) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  const sockaddr_in to = address.to_sockaddr();
  int err = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    err = errno;
    if (err == EINPROGRESS || err == EINTR) {
      const auto until = std::chrono::steady_clock::now() + limit;
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ETIMEDOUT;
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        if (r == 0) return ETIMEDOUT;
        break;
      }
      socklen_t len = sizeof err;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    }
  }
  if (err == 0 && ::fcntl(fd, F_SETFL, flags) != 0) err = errno;
  return err;
}

}  // namespace

// A stream that cannot be made leaves the socket to fd_, which closes it.
Dialled::Dialled(base::Fd fd, std::shared_ptr<tls::ClientConfig> config)
    : fd_(std::move(fd)),
      config_(std::move(config)),
      stream_(std::make_unique<tls::TlsStream>(tls::TlsStream::client(*config_, fd_.get()))) {}

// The stream goes first, then the socket (the members' order).
Dialled::~Dialled() = default;

std::unique_ptr<Dialled> connect_with_verifier(const addresses::SocketAddress& address,
                                               std::shared_ptr<tls::ServerCertVerifier> verifier,
                                               const Limits& limits) {
  std::shared_ptr<tls::ClientConfig> config;
  try {
    config = std::make_shared<tls::ClientConfig>(std::move(verifier), limits.versions);
  } catch (const std::exception& e) {
    throw BoundaryError::internal(std::string("Could not set up a secure connection: ") + e.what());
  }

  base::Fd tcp(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!tcp)
    throw BoundaryError::invalid("Could not reach the computer hosting the budget at " +
                                 address.text() + ": " + os_error(errno));
  const int fd = tcp.get();
  std::unique_ptr<Dialled> dialled;
  try {
    dialled = std::make_unique<Dialled>(std::move(tcp), std::move(config));
  } catch (const std::exception& e) {
    throw BoundaryError::internal(std::string("Could not start a secure connection: ") + e.what());
  }

  if (const int err = connect_within(fd, address, limits.dial)) {
    if (is_timeout(err)) throw did_not_answer(address);
    if (err == ECONNREFUSED)
      throw BoundaryError::invalid(
          "Nothing at " + address.text() +
          " is accepting connections. Check that the other computer is hosting, and that "
          "the address matches the one on its Sharing screen.");
    throw BoundaryError::invalid("Could not reach the computer hosting the budget at " +
                                 address.text() + ": " + os_error(err));
  }

  const timeval tv = as_timeval(limits.io);
  const int read_failed =
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ? errno : 0;
  const int write_failed =
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0 ? errno : 0;
  if (read_failed || write_failed)
    throw BoundaryError::internal("Could not configure the connection: " +
                                  os_error(read_failed ? read_failed : write_failed));

  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return dialled;
}

Client::Client(std::unique_ptr<Dialled> connection, addresses::SocketAddress address,
               Fingerprint fingerprint, const Limits& limits)
    : connection_(std::move(connection)),
      address_(address),
      limits_(limits),
      fingerprint_(fingerprint) {}

Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

int Client::socket() const { return connection_ ? connection_->fd() : -1; }

void Client::cut() const {
  if (connection_) ::shutdown(connection_->fd(), SHUT_RDWR);
}

Client Client::connect(const addresses::SocketAddress& address, const Fingerprint& fingerprint,
                       const Limits& limits) {
  auto dialled = connect_with_verifier(
      address, std::make_shared<tls::PinnedServerCertVerifier>(fingerprint), limits);
  return Client(std::move(dialled), address, fingerprint, limits);
}

Client Client::connect_for_pairing(const addresses::SocketAddress& address, const Limits& limits) {
  auto verifier = std::make_shared<tls::CaptureCertVerifier>();
  const Clock::time_point from = Clock::now();
  auto dialled = connect_with_verifier(address, verifier, limits);
  tls::TlsStream& stream = dialled->stream();
  try {
    stream.set_deadline(from + limits.exchange, limits.io);
    stream.handshake();
    stream.set_deadline(std::nullopt);
  } catch (const StreamError& e) {
    if (stream.deadline_passed()) throw lost(kTooSlow);
    if (e.kind() == StreamError::Kind::TimedOut) throw did_not_answer(address);
    throw dropped(e.what());
  }
  const auto certificate = verifier->captured();
  if (!certificate) throw BoundaryError::internal(kNoIdentity);
  Client client(std::move(dialled), address, Fingerprint::of_certificate(*certificate), limits);
  // The pairing that follows is bounded with its handshake.
  client.bound_from_ = from;
  return client;
}

proto::ServerMessage Client::exchange(const proto::ClientMessage& message,
                                      models::WrittenForms forms, ListingStream* listing,
                                      bool* unread) {
  std::string text;
  try {
    text = proto::encode(message);
  } catch (const std::exception& e) {
    throw BoundaryError::internal(std::string("Could not prepare that request: ") + e.what());
  }
  if (broken_ || !connection_) throw BoundaryError::invalid(kLostSignInAgain);

  Message reply;
  tls::TlsStream& stream = connection_->stream();
  const Clock::time_point from = bound_from_.value_or(Clock::now());
  bound_from_.reset();
  request_left_ = false;
  may_have_run_ = false;
  // A transport failure, the reply's text included: the connection is no
  // longer in step.
  auto failed = [&](const FrameError& e) -> BoundaryError {
    broken_ = true;
    may_have_run_ = request_left_;
    // Checked before the kind: past the deadline every read fails as a
    // time-out, or, when the socket was shut meanwhile, as anything.
    if (stream.deadline_passed()) return lost(kTooSlow);
    switch (e.kind()) {
      case FrameError::Kind::Truncated:
        return BoundaryError::invalid(kClosed);
      case FrameError::Kind::TooLarge:
      case FrameError::Kind::NotText:
      case FrameError::Kind::BadPiece:
        log_reason("the host's answer was refused", e.what());
        return BoundaryError::invalid(kUnusable);
      case FrameError::Kind::Io:
        if (e.timed_out()) return BoundaryError::invalid(kNoAnswerInTime);
        return dropped(e.io_text());
    }
    return dropped(e.what());
  };
  try {
    Bounded bounded(stream, from, limits_);
    bounded.note_writes(&request_left_);
    try {
      write_frame(bounded, text);
    } catch (const FrameError& e) {
      // Refused by the writer before anything was sent: this computer's own
      // request, not the host's answer.
      if (e.kind() != FrameError::Kind::TooLarge) throw;
      broken_ = true;
      log_reason("a request was not sent", e.what());
      throw BoundaryError::invalid(kRequestTooLarge);
    }
    // Only this read watches for its reply, however it ends: the watch
    // connection's reads that follow on the same stream wait for nudges
    // that come seldom.
    struct WatchForReply {
      tls::TlsStream& stream;
      ~WatchForReply() { stream.set_read_spin({}); }
    } watch{stream};
    stream.set_read_spin(limits_.reply_spin);
    if (long_replies_) {
      ReplySink sink(listing);
      read_message(bounded, limits_.reply_bytes, sink);
      if (sink.to_listing()) {
        switch (listing->finish(proto::ok_reply_tail())) {
          case ListingStream::Outcome::Listing:
            return proto::Reply{boundary::Response::ok(listing->take())};
          case ListingStream::Outcome::NotText:
            throw FrameError::not_text();
          case ListingStream::Outcome::NotListing:
            if (unread) *unread = true;
            return proto::Reply{boundary::Response::ok(models::OrderedJson())};
        }
      }
      reply = sink.take_message();
    } else {
      reply = Message(read_frame(bounded));
    }
  } catch (const FrameError& e) {
    throw failed(e);
  }

  try {
    return proto::decode_server(std::move(reply), forms);
  } catch (const FrameError& e) {
    throw failed(e);
  } catch (const std::exception& e) {
    log_reason("the host's answer could not be read", e.what());
    throw BoundaryError::internal(kUnreadable);
  }
}

PairResult Client::pair_again(std::string_view code, std::string_view label,
                              const std::optional<std::string>& replaces) {
  const auto certificate =
      connection_ ? connection_->stream().peer_certificate_der() : std::nullopt;
  if (!certificate) throw BoundaryError::internal(kNoIdentity);

  proto::ServerMessage answer = exchange(
      proto::Pair{pairing::pairing_proof(code, *certificate), std::string(label), replaces});
  if (auto* paired = std::get_if<proto::Paired>(&answer)) {
    // The certificate alone proves nothing: anyone on the path can show
    // one. Only the host that opened the pairing knows the code, so a
    // "paired" without its proof is an impostor's as much as a wrong one.
    const std::string expected = pairing::host_proof(code, *certificate);
    const std::optional<std::string>& shown = paired->host_proof;
    if (!shown || !base::crypto::same_secret(*shown, expected)) {
      broken_ = true;
      throw BoundaryError::invalid(kHostProofWrong);
    }
    return PairResult{std::move(paired->device_token),
                      Fingerprint::of_certificate(*certificate).display_groups()};
  }
  if (auto* refused = std::get_if<proto::Refused>(&answer))
    throw BoundaryError::invalid(refused->sentence);
  throw BoundaryError::internal("Unexpected reply while pairing: " + proto::describe(answer));
}

SignedIn Client::sign_in(const std::string& device_token, const std::string& login,
                         const std::string& password) {
  proto::ServerMessage answer =
      exchange(proto::Authenticate{device_token, login, password, /*long_replies=*/true});
  if (auto* ok = std::get_if<proto::Authenticated>(&answer)) {
    long_replies_ = ok->long_replies;
    return SignedIn{std::move(ok->display_name), ok->is_owner, std::move(ok->watch_ticket),
                    std::move(ok->host_computer)};
  }
  if (auto* refused = std::get_if<proto::Refused>(&answer)) {
    if (refused->retry_after_secs)
      throw BoundaryError::invalid(refused->sentence + " (" +
                                   std::to_string(*refused->retry_after_secs) + "s)");
    throw BoundaryError::invalid(refused->sentence);
  }
  throw BoundaryError::internal("Unexpected reply while signing in: " + proto::describe(answer));
}

boundary::Response Client::invoke(const boundary::Request& request, models::WrittenForms forms) {
  proto::ServerMessage answer = exchange(proto::Invoke{request}, forms);
  return take_reply(answer);
}

std::optional<boundary::Response> Client::invoke(const boundary::Request& request,
                                                 ListingStream& listing) {
  bool unread = false;
  proto::ServerMessage answer =
      exchange(proto::Invoke{request}, models::WrittenForms::Plain, &listing, &unread);
  if (unread) return std::nullopt;
  return take_reply(answer);
}

boundary::Response Client::take_reply(proto::ServerMessage& answer) {
  if (auto* reply = std::get_if<proto::Reply>(&answer)) return std::move(reply->response);
  if (auto* refused = std::get_if<proto::Refused>(&answer)) {
    broken_ = true;
    throw BoundaryError::invalid(refused->sentence);
  }
  throw BoundaryError::internal("Unexpected reply to a request: " + proto::describe(answer));
}

}  // namespace vk::net::client
