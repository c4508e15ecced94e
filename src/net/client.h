// Client: a pairing or joined computer's connection to the hosting computer,
// one TLS stream over one TCP socket carrying one ClientMessage frame out and
// one ServerMessage frame back per exchange (protocol.h, frame.h).
//
// Dialling waits at most limits.dial (5 s); every blocked read or write at
// most limits.io (40 s), and a whole exchange at most limits.exchange (45 s)
// and a second more for every limits.reply_rate bytes that have arrived
// (a pairing's handshake counts with its exchange). A host that drips its
// answer, or sends empty pieces, is thus given up on in bounded time; the
// 100,000-transaction listing (55 MB) may take over a minute. Every call
// blocks the calling thread; a Client is used by one thread at a time, and
// its owner holds a lock for a whole exchange so that replies cannot be
// matched to the wrong request. cut() is the one call another thread may
// make meanwhile.
//
// Failures throw boundary::BoundaryError with the sentence people see: kind
// invalid when the host was unreachable, the connection failed or was lost,
// or the host refused; kind internal when something failed on this computer
// or the host answered with a message of the wrong kind.
//
// broken() is set by a transport failure (the connection can no longer be
// trusted to be in step) and by a refused invoke, and is never cleared;
// while it is set every exchange fails at once with "The connection to the
// computer hosting the budget was lost. Sign in again." and sends nothing.
// A reply that cannot be read, or one of the wrong kind, leaves the client
// usable. The client never retries or reconnects by itself.
//
// Dropping a client closes its socket; no closing message is sent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/file.h"
#include "boundary/request.h"
#include "boundary/response.h"
#include "net/addresses.h"
#include "net/frame.h"
#include "net/identity.h"
#include "net/protocol.h"
#include "net/tls.h"

namespace vk::net {
class ListingStream;  // net/listing_stream.h
}

namespace vk::net::client {

// How long the client waits. The defaults are the product's; tests shorten
// them.
struct Limits {
  std::chrono::milliseconds dial{5'000};
  // Longer than the host's send stall (host_options.h, 30 s): a host keeps
  // a large reply waiting for room beside computers that do not read until
  // their writes stall, and one that waits must not be given up on first.
  std::chrono::milliseconds io{40'000};
  // The watch connection's read time-out: the host nudges at least every
  // 25 seconds, so 40 seconds of silence mean it, or the link to it, is
  // gone.
  std::chrono::milliseconds watch_silence{40'000};
  // How long an exchange watches for its reply before its thread sleeps
  // (tls::TlsStream::set_read_spin): about a short operation's time on the
  // host, so a quick answer costs no wake-up and a slow one at most this
  // much processor time.
  std::chrono::microseconds reply_spin{300};
  // The bound on one whole exchange, and how fast the bytes that arrived
  // lengthen it: a reply that keeps coming at this rate is never cut. Longer
  // than `io`, so a host that falls silent is still told apart (the "did
  // not answer" sentence) from one that answers too slowly.
  std::chrono::milliseconds exchange{45'000};
  uint64_t reply_rate = 1 << 20;  // bytes per second
  // The most a reply in pieces may hold (frame.h).
  uint64_t reply_bytes = kMaxPieced;
  tls::Versions versions;
};

// The members of the host's "authenticated" answer.
struct SignedIn {
  std::string display_name;
  bool is_owner = false;
  std::optional<std::string> watch_ticket;  // secret
  std::optional<std::string> host_computer;
};

// What a successful pairing gives: the device token (secret) and the
// display groups of the certificate this connection captured ("ABCD EF01
// ..."), for the user to compare with the identity code the host shows.
struct PairResult {
  std::string device_token;
  std::string fingerprint_groups;
};

// A TCP socket connected to the host with its TLS session, the handshake
// not yet run. Owns the socket and closes it when dropped.
class Dialled {
 public:
  Dialled(base::Fd fd, std::shared_ptr<tls::ClientConfig> config);
  Dialled(const Dialled&) = delete;
  Dialled& operator=(const Dialled&) = delete;
  ~Dialled();

  int fd() const { return fd_.get(); }
  tls::TlsStream& stream() { return *stream_; }
  const std::shared_ptr<tls::ServerCertVerifier>& verifier() const { return config_->verifier(); }

 private:
  base::Fd fd_;
  std::shared_ptr<tls::ClientConfig> config_;
  std::unique_ptr<tls::TlsStream> stream_;
};

// The dialling step under connect and connect_for_pairing: a TLS client
// for the server name "vornkettle-host" with the given verifier, over a TCP
// connection opened within limits.dial, with read and write time-outs of
// limits.io and TCP_NODELAY. Failures:
//   internal "Could not set up a secure connection: {error}"
//   internal "Could not start a secure connection: {error}"
//   invalid  "The computer at {address} did not answer. Check that it is
//            hosting, that it is awake, and that its firewall allows
//            incoming TCP connections on port {port}."
//   invalid  "Nothing at {address} is accepting connections. Check that the
//            other computer is hosting, and that the address matches the one
//            on its Sharing screen."
//   invalid  "Could not reach the computer hosting the budget at {address}: {error}"
//   internal "Could not configure the connection: {error}"
std::unique_ptr<Dialled> connect_with_verifier(const addresses::SocketAddress& address,
                                               std::shared_ptr<tls::ServerCertVerifier> verifier,
                                               const Limits& limits = {});

class Client {
 public:
  // Dials the host and pins its certificate to fingerprint. The handshake,
  // and so the check, runs in the first exchange: another certificate fails
  // it with "The connection to the computer hosting the budget was lost:
  // {error}" (the error says the identity does not match) before anything
  // of the request is sent, and leaves the client broken.
  static Client connect(const addresses::SocketAddress& address, const Fingerprint& fingerprint,
                        const Limits& limits = {});

  // Dials the host, accepts whatever certificate it shows, completes the
  // handshake at once and records that certificate's fingerprint. Failures
  // beyond dialling: the "did not answer" sentence for a handshake that
  // timed out, "The connection to the computer hosting the budget was lost:
  // {error}" for another failed handshake, and internal "That computer did
  // not present an identity.".
  static Client connect_for_pairing(const addresses::SocketAddress& address,
                                    const Limits& limits = {});

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // Sends the pairing proof for code (as typed; the proof normalises it)
  // and the certificate of this connection, with label and the earlier
  // device token, if any. A "paired" answer must carry the host's own
  // proof of the code (host_proof); without it, or with a wrong one, the
  // pairing is refused with "That computer did not show that it knows the
  // pairing code. Check the address and try again.", the client is broken
  // and the caller keeps nothing of the pairing. The host's refusal is
  // thrown as it stands and leaves the connection usable, so it may be
  // called again. Another answer: internal "Unexpected reply while
  // pairing: {description}".
  PairResult pair_again(std::string_view code, std::string_view label,
                        const std::optional<std::string>& replaces);

  // Signs a person in, saying that this computer reads replies sent in
  // pieces; from a host that says so too, the replies on this connection
  // may then be as large as kMaxPieced (frame.h). The host's refusal is
  // thrown as its sentence, with " ({n}s)" after it when the host says how
  // long to wait; the client stays usable. Another answer: internal
  // "Unexpected reply while signing in: {description}".
  SignedIn sign_in(const std::string& device_token, const std::string& login,
                   const std::string& password);

  // Runs one boundary operation on the host and gives its reply envelope
  // exactly as received. The host's refusal marks the client broken and is
  // thrown as its sentence; another answer is internal "Unexpected reply to
  // a request: {description}" and leaves the client usable. After a failure
  // the caller reads broken() to know whether to drop the client. `forms`
  // are the texts the caller reads of the reply (protocol::decode_server).
  boundary::Response invoke(const boundary::Request& request,
                            models::WrittenForms forms = models::WrittenForms::Plain);

  // As invoke(request) for the plain text, except that an ok reply whose
  // value is a list and that crosses in pieces is read into `listing` as it
  // arrives (ListingStream): the reply is then the listing's packed form
  // (listing.was_given()). Nullopt when that value did not read as a
  // listing; the connection is still in step, and whoever gets it asks
  // again with invoke(request). A text that is not valid UTF-8 fails as it
  // does for invoke.
  std::optional<boundary::Response> invoke(const boundary::Request& request,
                                           ListingStream& listing);

  // One request and its reply: the step under all of the above and under
  // the watch connection's start. Failures:
  //   internal "Could not prepare that request: {error}" (nothing sent)
  //   invalid  "The connection to the computer hosting the budget was lost. Sign in again."
  //            (broken; nothing sent)
  //   internal "The computer hosting the budget sent an answer this computer
  //            cannot read. Try again; if it happens again, update vornKettle
  //            on both computers." (still usable)
  // and, marking the client broken:
  //   invalid  "That request is too large to send to the computer hosting the
  //            budget. Sign in again from Sharing, and send less at a time."
  //            (over kMaxFrame; nothing sent)
  //   invalid  "The computer hosting the budget closed the connection."
  //   invalid  "The computer hosting the budget sent an answer this computer
  //            cannot use. Sign in again from Sharing; if it happens again,
  //            update vornKettle on both computers." (too large, not text, an
  //            empty piece)
  //   invalid  "The computer hosting the budget did not answer in time; it
  //            may be busy. Sign in again from Sharing to try again." (a read
  //            or write timed out)
  //   invalid  "The connection to the computer hosting the budget was lost.
  //            Sign in again from Sharing; if it keeps happening, check the
  //            network between the two computers." (any other failure of the
  //            network or the secure channel; a pinned identity that does not
  //            match says so: "... was lost: {error}")
  //   invalid  "The connection to the computer hosting the budget was lost: it
  //            answered too slowly." (the exchange's bound passed)
  // The technical reason of each goes to the log (standard error).
  // With `listing`, an ok reply whose value is a list is read into it as
  // above, and `unread` set where it did not read.
  protocol::ServerMessage exchange(const protocol::ClientMessage& message,
                                   models::WrittenForms forms = models::WrittenForms::Plain,
                                   ListingStream* listing = nullptr, bool* unread = nullptr);

  bool broken() const { return broken_; }
  // Whether the last exchange failed in transport after some of its request
  // had been taken by the connection, without an answer read: the host may
  // have run it (a write may have been saved there).
  bool may_have_run() const { return may_have_run_; }
  // Ends the connection from any thread, at once: the socket is shut down,
  // so an exchange in flight fails (and breaks the client) without waiting
  // for the host. The client still owns the socket and closes it when
  // dropped.
  void cut() const;
  // A number no other Client of this process has had, so that what one
  // connection's person was given is never taken for another's.
  uint64_t serial() const { return serial_; }
  // The host as it was dialled.
  const addresses::SocketAddress& address() const { return address_; }
  // The pinned fingerprint (connect) or the presented one (connect_for_pairing).
  const Fingerprint& fingerprint() const { return fingerprint_; }

  // The connection's socket, for the watch connection, which keeps a second
  // handle to shut it down from another thread and lengthens its read
  // time-out. The client still owns it.
  int socket() const;

 private:
  friend class Watcher;  // reads the watch connection's frames on its own thread
  Client(std::unique_ptr<Dialled> connection, addresses::SocketAddress address,
         Fingerprint fingerprint, const Limits& limits);

  // An invoke's answer: the reply, or its failure thrown.
  boundary::Response take_reply(protocol::ServerMessage& answer);

  std::unique_ptr<Dialled> connection_;
  addresses::SocketAddress address_;
  Limits limits_;
  // Where the next exchange's bound starts, when not at its own start: a
  // pairing's bound starts before its handshake.
  std::optional<std::chrono::steady_clock::time_point> bound_from_;
  bool broken_ = false;
  bool request_left_ = false;  // of the exchange in progress
  bool may_have_run_ = false;
  bool long_replies_ = false;  // the host sends large replies in pieces
  Fingerprint fingerprint_;
  uint64_t serial_ = next_serial();
  static uint64_t next_serial() {
    static std::atomic<uint64_t> last{0};
    return ++last;
  }
};

}  // namespace vk::net::client
