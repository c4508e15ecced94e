#include "net/tls.h"

#include <errno.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>

#include "base/task_threads.h"
#include "net/openssl_text.h"

namespace vk::net::tls {
namespace {

// What a session keeps for the certificate callback.
struct VerifyState {
  ServerCertVerifier* verifier = nullptr;
  std::string failure;
};

int state_index() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Replaces the library's chain building for joining computers.
int verify_callback(X509_STORE_CTX* store, void*) {
  auto* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* state = ssl ? static_cast<VerifyState*>(SSL_get_ex_data(ssl, state_index())) : nullptr;
  X509* cert = X509_STORE_CTX_get0_cert(store);
  if (!state || !state->verifier || !cert) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  const int n = i2d_X509(cert, nullptr);
  if (n <= 0) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  std::string der(static_cast<size_t>(n), '\0');
  auto* p = reinterpret_cast<unsigned char*>(der.data());
  i2d_X509(cert, &p);
  if (state->verifier->verify_server_cert(der, &state->failure)) return 1;
  X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

std::shared_ptr<SSL_CTX> new_ctx(const SSL_METHOD* method, Versions v) {
  ERR_clear_error();
  std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(method), CtxFree{});
  if (!ctx) throw SetupError(openssl_error_text("no TLS context"));
  if (!SSL_CTX_set_min_proto_version(ctx.get(), v.min) ||
      !SSL_CTX_set_max_proto_version(ctx.get(), v.max))
    throw SetupError(openssl_error_text("the protocol versions were refused"));
  SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  // A record's header and body in one read from the socket, not two.
  SSL_CTX_set_read_ahead(ctx.get(), 1);
  return ctx;
}

// A session's bound on its socket's reads and writes (set_deadline), where
// the socket BIO below finds it.
struct Deadline {
  std::optional<std::chrono::steady_clock::time_point> at;
  // The longest one wait may last, as the socket's own time-outs would
  // have it; zero for none.
  std::chrono::milliseconds each{0};
  bool passed = false;
};

int bio_index() {
  static const int index = BIO_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Waits until the socket is ready for `events`, the session's deadline
// passes, or one wait's own limit passes; answers false for the last two,
// with errno ETIMEDOUT for the deadline (and `passed` set) or EAGAIN, the
// socket's own time-out. Without a deadline it answers true at once and the
// call blocks as it always did.
bool ready_by_deadline(BIO* bio, int fd, short events) {
  auto* d = static_cast<Deadline*>(BIO_get_ex_data(bio, bio_index()));
  if (!d || !d->at) return true;
  using std::chrono::steady_clock;
  const auto quiet_until =
      d->each.count() > 0 ? steady_clock::now() + d->each : steady_clock::time_point::max();
  for (;;) {
    const auto until = std::min(*d->at, quiet_until);
    // Rounded up, so the wait never ends short of `until`.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;  // the call itself reports it
  }
  if (steady_clock::now() >= *d->at) {
    d->passed = true;
    errno = ETIMEDOUT;
  } else {
    errno = EAGAIN;
  }
  return false;
}

int read_by_deadline(BIO* bio, char* out, int size) {
  int fd = -1;
  BIO_get_fd(bio, &fd);
  if (!ready_by_deadline(bio, fd, POLLIN)) {
    BIO_clear_retry_flags(bio);
    return -1;
  }
  static const auto read = BIO_meth_get_read(BIO_s_socket());
  return read(bio, out, size);
}

// The library's socket BIO with one change: it writes with MSG_NOSIGNAL, so
// a write to a socket whose peer has gone fails with EPIPE instead of
// raising SIGPIPE, at no cost per call (a guard that masks the signal
// around each call costs three system calls).
int write_without_sigpipe(BIO* bio, const char* data, int size) {
  int fd = -1;
  BIO_get_fd(bio, &fd);
  if (!ready_by_deadline(bio, fd, POLLOUT)) {
    BIO_clear_retry_flags(bio);
    return -1;
  }
  errno = 0;
  const int n = static_cast<int>(::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL));
  BIO_clear_retry_flags(bio);
  if (n <= 0 && BIO_sock_should_retry(n)) BIO_set_retry_write(bio);
  return n;
}

const BIO_METHOD* socket_method() {
  static BIO_METHOD* const method = [] {
    const BIO_METHOD* base = BIO_s_socket();
    BIO_METHOD* m = BIO_meth_new(BIO_TYPE_SOCKET, "socket, no SIGPIPE");
    if (!m || !BIO_meth_set_write(m, write_without_sigpipe) ||
        !BIO_meth_set_read(m, read_by_deadline) || !BIO_meth_set_puts(m, BIO_meth_get_puts(base)) ||
        !BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(base)) ||
        !BIO_meth_set_create(m, BIO_meth_get_create(base)) ||
        !BIO_meth_set_destroy(m, BIO_meth_get_destroy(base))) {
      BIO_meth_free(m);
      return static_cast<BIO_METHOD*>(nullptr);
    }
    return m;
  }();
  return method;
}

// Puts the session on the socket through socket_method, its reads and
// writes bounded by `deadline`.
bool attach(SSL* ssl, int fd, Deadline* deadline) {
  const BIO_METHOD* method = socket_method();
  if (!method) return false;
  BIO* bio = BIO_new(method);
  if (!bio) return false;
  BIO_set_fd(bio, fd, BIO_NOCLOSE);
  if (BIO_set_ex_data(bio, bio_index(), deadline) != 1) {
    BIO_free(bio);
    return false;
  }
  SSL_set_bio(ssl, bio, bio);
  return true;
}

}  // namespace

// ---- verifiers ----

bool PinnedServerCertVerifier::verify_server_cert(const std::string& der, std::string* failure) {
  if (Fingerprint::of_certificate(der) == expected_) return true;
  if (failure) *failure = kMismatch;
  return false;
}

bool CaptureCertVerifier::verify_server_cert(const std::string& der, std::string*) {
  base::MutexLock lock(mutex_);
  captured_ = der;
  return true;
}

std::optional<std::string> CaptureCertVerifier::captured() const {
  base::MutexLock lock(mutex_);
  return captured_;
}

// ---- configurations ----

ServerConfig::ServerConfig(const HostIdentity& identity, Versions versions) {
  ctx_ = new_ctx(TLS_server_method(), versions);
  SSL_CTX_set_verify(ctx_.get(), SSL_VERIFY_NONE, nullptr);
  PrivateKey key = identity.private_key();
  const auto& der = identity.certificate_der();
  ERR_clear_error();
  if (SSL_CTX_use_certificate_ASN1(ctx_.get(), static_cast<int>(der.size()),
                                   reinterpret_cast<const unsigned char*>(der.data())) != 1 ||
      SSL_CTX_use_PrivateKey(ctx_.get(), key.get()) != 1 ||
      SSL_CTX_check_private_key(ctx_.get()) != 1)
    throw SetupError(openssl_error_text("the certificate and key were refused"));
}

ClientConfig::ClientConfig(std::shared_ptr<ServerCertVerifier> verifier, Versions versions)
    : verifier_(std::move(verifier)) {
  ctx_ = new_ctx(TLS_client_method(), versions);
  SSL_CTX_set_verify(ctx_.get(), SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx_.get(), verify_callback, nullptr);
}

// ---- streams ----

struct TlsStream::Session {
  std::shared_ptr<ServerCertVerifier> verifier;
  VerifyState verify;
  SSL* ssl = nullptr;
  int fd = -1;
  std::chrono::microseconds read_spin{0};
  Deadline deadline;
  ~Session() { SSL_free(ssl); }
};

TlsStream::TlsStream(std::unique_ptr<Session> session) : s_(std::move(session)) {}
TlsStream::TlsStream(TlsStream&&) noexcept = default;
TlsStream::~TlsStream() = default;

TlsStream TlsStream::client(const ClientConfig& config, int fd) {
  auto s = std::make_unique<Session>();
  s->verifier = config.verifier();
  s->verify.verifier = s->verifier.get();
  ERR_clear_error();
  s->ssl = SSL_new(config.get());
  s->fd = fd;
  if (!s->ssl || !attach(s->ssl, fd, &s->deadline) ||
      SSL_set_tlsext_host_name(s->ssl, kServerName) != 1 ||
      SSL_set_ex_data(s->ssl, state_index(), &s->verify) != 1)
    throw SetupError(openssl_error_text("no TLS session"));
  SSL_set_connect_state(s->ssl);
  return TlsStream(std::move(s));
}

TlsStream TlsStream::server(const ServerConfig& config, int fd) {
  auto s = std::make_unique<Session>();
  ERR_clear_error();
  s->ssl = SSL_new(config.get());
  s->fd = fd;
  if (!s->ssl || !attach(s->ssl, fd, &s->deadline))
    throw SetupError(openssl_error_text("no TLS session"));
  SSL_set_accept_state(s->ssl);
  return TlsStream(std::move(s));
}

void TlsStream::fail(int result, int saved_errno) {
  const int code = SSL_get_error(s_->ssl, result);
  if (!s_->verify.failure.empty()) {
    ERR_clear_error();
    throw StreamError(StreamError::Kind::Other, s_->verify.failure);
  }
  if (code == SSL_ERROR_SYSCALL || code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
    ERR_clear_error();
    if (saved_errno != 0) throw stream_error_from_errno(saved_errno);
    throw StreamError(StreamError::Kind::Other, "the connection was reset");
  }
  throw StreamError(StreamError::Kind::Other, openssl_error_text("the secure connection failed"));
}

namespace {
// Whether a failed call only needs repeating: a signal interrupted it.
bool interrupted(SSL* ssl, int result, int saved_errno) {
  const int code = SSL_get_error(ssl, result);
  return (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE ||
          code == SSL_ERROR_SYSCALL) &&
         saved_errno == EINTR;
}
}  // namespace

void TlsStream::handshake() {
  for (;;) {
    ERR_clear_error();
    errno = 0;
    const int r = SSL_do_handshake(s_->ssl);
    const int saved = errno;
    if (r == 1) return;
    if (interrupted(s_->ssl, r, saved)) continue;
    fail(r, saved);
  }
}

namespace {
// Half the processors, at least one.
int max_spinning_readers() {
  static const int most = std::max(1, static_cast<int>(base::processor_count() / 2));
  return most;
}

std::atomic<int> spinning_readers{0};
}  // namespace

void TlsStream::set_read_spin(std::chrono::microseconds spin) { s_->read_spin = spin; }

void TlsStream::set_deadline(std::optional<std::chrono::steady_clock::time_point> at,
                             std::chrono::milliseconds each_wait) {
  s_->deadline.at = at;
  s_->deadline.each = each_wait;
  if (at) s_->deadline.passed = false;
}

bool TlsStream::deadline_passed() const { return s_->deadline.passed; }

void TlsStream::spin_until_readable() {
  // Anything in the library's buffer (read ahead) is read first; a record
  // that is there only in part then blocks for its rest as before.
  if (SSL_has_pending(s_->ssl)) return;
  if (spinning_readers.fetch_add(1, std::memory_order_relaxed) >= max_spinning_readers()) {
    spinning_readers.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  const auto until = std::chrono::steady_clock::now() + s_->read_spin;
  for (;;) {
    char byte;
    const ssize_t n = ::recv(s_->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // Bytes, the end of the stream or a failure: the read sees them now.
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() >= until) break;
    // Gives the processor to any thread waiting for it (on a busy machine,
    // perhaps the very one that is to answer); returns at once otherwise.
    sched_yield();
  }
  spinning_readers.fetch_sub(1, std::memory_order_relaxed);
}

size_t TlsStream::pending() const { return static_cast<size_t>(SSL_pending(s_->ssl)); }

bool TlsStream::has_buffered() const { return SSL_has_pending(s_->ssl) == 1; }

size_t TlsStream::read_some(char* buffer, size_t size) {
  if (s_->read_spin.count() > 0) spin_until_readable();
  for (;;) {
    ERR_clear_error();
    errno = 0;
    size_t n = 0;
    const int r = SSL_read_ex(s_->ssl, buffer, size, &n);
    const int saved = errno;
    if (r == 1) return n;
    const int code = SSL_get_error(s_->ssl, r);
    if (code == SSL_ERROR_ZERO_RETURN) return 0;
    if (interrupted(s_->ssl, r, saved)) continue;
    fail(r, saved);
  }
}

size_t TlsStream::write_some(const char* data, size_t size) {
  for (;;) {
    ERR_clear_error();
    errno = 0;
    size_t n = 0;
    const int r = SSL_write_ex(s_->ssl, data, size, &n);
    const int saved = errno;
    if (r == 1) return n;
    if (interrupted(s_->ssl, r, saved)) continue;
    fail(r, saved);
  }
}

void TlsStream::flush() {
  BIO* out = SSL_get_wbio(s_->ssl);
  if (out && BIO_flush(out) != 1)
    throw StreamError(StreamError::Kind::Other, "the connection could not be flushed");
}

std::optional<std::string> TlsStream::peer_certificate_der() const {
  X509* cert = SSL_get0_peer_certificate(s_->ssl);
  if (!cert) return std::nullopt;
  const int n = i2d_X509(cert, nullptr);
  if (n <= 0) return std::nullopt;
  std::string der(static_cast<size_t>(n), '\0');
  auto* p = reinterpret_cast<unsigned char*>(der.data());
  i2d_X509(cert, &p);
  return der;
}

int TlsStream::version() const { return SSL_version(s_->ssl); }

std::optional<std::string> TlsStream::requested_server_name() const {
  const char* name = SSL_get_servername(s_->ssl, TLSEXT_NAMETYPE_host_name);
  if (!name) return std::nullopt;
  return std::string(name);
}

}  // namespace vk::net::tls
