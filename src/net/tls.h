// TLS for both ends of the LAN protocol, over OpenSSL 3.
//
// Both ends offer TLS 1.3 and 1.2 (1.3 preferred) with the library's default
// provider, cipher suites and groups; tests may narrow the versions. The host
// serves exactly one certificate, its identity's, and asks for none. A
// joining computer sends the server name kServerName and no certificate, and
// checks the host's certificate with a ServerCertVerifier in place of chain
// building: the verifier sees the end-entity certificate and nothing else
// (no chain, names, dates or revocation). The handshake signature (TLS 1.2
// key exchange, TLS 1.3 certificate verify) is still checked by the library
// with the presented certificate's public key, so a server that shows a
// certificate without holding its key fails either way.
//
// A peer that closes its socket without a closing alert reads as the end of
// the stream: frames carry their own lengths, so a cut-off frame is still
// seen as one. Writes never raise SIGPIPE.
//
// set_read_spin watches for a reply that is due at once before the thread
// sleeps: a round trip holds two wake-ups across the socket, and on a virtual
// machine two hand-offs alone cost about 30 µs (BM_ThreadHandOffFloor). With
// the watch (and the reply's text written and read faster) the host's
// get_accounts round trip fell from 220–287 µs to 146–171 µs at load 5–9.
// Tried and left out: a 128 KiB read-ahead buffer (no gain for a month's
// reply, worse in one A/B) and longer pauses between looks (no difference at
// load 7–9).
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/mutex.h"
#include "net/identity.h"
#include "net/stream.h"

namespace vk::net::tls {

// Raised where a configuration or a session cannot be made; what() is the
// library's text.
class SetupError : public base::Error {
 public:
  using base::Error::Error;
};

struct Versions {
  int min = TLS1_2_VERSION;
  int max = TLS1_3_VERSION;
};

// Decides on the certificate a host presents. verify answers true to accept;
// on false it sets *failure to the text the handshake fails with.
class ServerCertVerifier {
 public:
  virtual ~ServerCertVerifier() = default;
  virtual bool verify_server_cert(const std::string& end_entity_der, std::string* failure) = 0;
};

// The failure text of a pinned certificate that does not match.
inline constexpr const char* kMismatch =
    "the host's identity does not match the one this computer paired with";

// Accepts exactly the certificate whose SHA-256 fingerprint is expected;
// every other one fails with kMismatch.
class PinnedServerCertVerifier : public ServerCertVerifier {
 public:
  explicit PinnedServerCertVerifier(Fingerprint expected) : expected_(expected) {}
  bool verify_server_cert(const std::string& der, std::string* failure) override;

 private:
  Fingerprint expected_;
};

// Accepts whatever is shown and keeps a copy of the last certificate; the
// pairing proof is what ties it to the host the user meant.
class CaptureCertVerifier : public ServerCertVerifier {
 public:
  bool verify_server_cert(const std::string& der, std::string* failure) override;
  std::optional<std::string> captured() const;

 private:
  mutable base::Mutex mutex_;
  std::optional<std::string> captured_ VK_GUARDED_BY(mutex_);
};

struct CtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};

// The host's configuration, shared by all connections of one hosting run.
// Throws SetupError for the library's failures and the identity's
// BoundaryError for an unreadable key.
class ServerConfig {
 public:
  explicit ServerConfig(const HostIdentity& identity, Versions versions = {});
  SSL_CTX* get() const { return ctx_.get(); }

 private:
  std::shared_ptr<SSL_CTX> ctx_;
};

// A joining computer's configuration for one connection. Throws SetupError.
class ClientConfig {
 public:
  explicit ClientConfig(std::shared_ptr<ServerCertVerifier> verifier, Versions versions = {});
  SSL_CTX* get() const { return ctx_.get(); }
  const std::shared_ptr<ServerCertVerifier>& verifier() const { return verifier_; }

 private:
  std::shared_ptr<SSL_CTX> ctx_;
  std::shared_ptr<ServerCertVerifier> verifier_;
};

// One TLS session over a connected socket it does not own. The handshake
// runs on the first read or write, or at handshake(). Failures throw
// StreamError; a verifier's refusal carries the verifier's text.
class TlsStream : public ByteStream {
 public:
  static TlsStream client(const ClientConfig& config, int fd);
  static TlsStream server(const ServerConfig& config, int fd);
  TlsStream(TlsStream&&) noexcept;
  TlsStream& operator=(TlsStream&&) = delete;
  ~TlsStream() override;

  void handshake();
  // Until set back to zero, a read that finds nothing decrypted waiting
  // first watches the socket for up to spin without sleeping, then blocks
  // as before; for a reply expected at once, since on a virtual machine a
  // sleeping thread's wake-up costs more than the reply's own travel. The
  // watch ends early when bytes arrive, the peer closes or the socket
  // fails (the read then reports it as it would have). Between looks the
  // thread yields, so on a busy machine waiting threads run first. At most
  // half the processors' worth of threads of the process watch at once; a read
  // beyond that blocks at once, so busy hosts never spin on every core.
  void set_read_spin(std::chrono::microseconds spin);
  // Until set back to none, every read and write of the socket beneath,
  // the handshake's among them, waits only until `at`: past it, each fails
  // as a time-out at once and deadline_passed() answers true until a
  // deadline is set again (clearing it leaves the answer). Meanwhile the
  // socket's own time-out gives way to `each_wait` (zero for none): one
  // wait that long fails as the socket's time-out would. A host that sends
  // a byte now and then keeps a blocking read going for as long as it
  // likes; this bounds a whole exchange.
  void set_deadline(std::optional<std::chrono::steady_clock::time_point> at,
                    std::chrono::milliseconds each_wait = std::chrono::milliseconds{0});
  bool deadline_passed() const;
  // Bytes decrypted and not yet read: a read of that many returns at once.
  size_t pending() const;
  // Whether the library holds anything taken from the socket and not yet
  // read: decrypted bytes, or a record read ahead (whole or in part), as
  // the peer's first request can be, read along with its handshake.
  bool has_buffered() const;
  size_t read_some(char* buffer, size_t size) override;
  size_t write_some(const char* data, size_t size) override;
  void flush() override;

  // The DER of the certificate the peer presented, once the handshake ran.
  std::optional<std::string> peer_certificate_der() const;
  // TLS1_2_VERSION or TLS1_3_VERSION once the handshake ran.
  int version() const;
  // On the host's side: the server name the peer asked for, if any.
  std::optional<std::string> requested_server_name() const;

 private:
  struct Session;
  explicit TlsStream(std::unique_ptr<Session> session);
  [[noreturn]] void fail(int result, int saved_errno);
  void spin_until_readable();
  std::unique_ptr<Session> s_;
};

}  // namespace vk::net::tls
