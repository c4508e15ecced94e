/*
 * Runs the client and server ends of a TLS stream against each other in one process, to check
 * certificate pinning, protocol versions, and how reads and writes end when the peer is wrong,
 * slow or gone. Where the handshake is not itself the subject, tests start from a helper's pair
 * that has already completed it. Tests about who starts the handshake, or what it carries, build
 * both streams by hand on a bare socket pair and give one side a thread, since each side waits for
 * the other.
 */
#include "net/tls.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <chrono>
#include <future>
#include <thread>

#include "net/frame.h"
#include "net_support.h"

namespace vk::net::tls {
namespace {

using testing::identity_a;
using testing::identity_b;

// Both bounds are TLS 1.2, so the handshake cannot settle on 1.3.
const Versions kOnly12{TLS1_2_VERSION, TLS1_2_VERSION};

// Turns a failed handshake into its text. One that wrongly succeeds gives "(no failure)", which
// then shows up in the caller's comparison; an exception that is not a StreamError passes through
// and fails the test.
std::string handshake_failure(const ClientConfig& config, const HostIdentity& host) {
  try {
    testing::tls_pair(config, host);
  } catch (const StreamError& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(Handshakes, ThePinnedCertificateIsAcceptedAtTls13AndAtForcedTls12) {
  const struct {
    const char* name;
    Versions client;
    int expected;
  } cases[] = {{"default", {}, TLS1_3_VERSION}, {"forced 1.2", kOnly12, TLS1_2_VERSION}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = testing::tls_pair(testing::pinned_to(identity_a(), c.client));
    EXPECT_EQ(p.client->version(), c.expected);
    EXPECT_EQ(p.client->peer_certificate_der(), identity_a().certificate_der());
    // One frame each way, since each direction of a TLS connection has its own keys.
    write_frame(*p.client, "ping");
    EXPECT_EQ(read_frame(*p.server), "ping");
    write_frame(*p.server, "pong");
    EXPECT_EQ(read_frame(*p.client), "pong");
  }
}

TEST(Handshakes, AnotherCertificateFailsWithTheMismatchTextAtBothVersions) {
  for (Versions v : {Versions{}, kOnly12}) {
    EXPECT_EQ(handshake_failure(testing::pinned_to(identity_a(), v), identity_b()),
              "the host's identity does not match the one this computer paired with");
  }
}

TEST(Handshakes, TheFirstWriteRunsTheHandshakeAndAMismatchSendsNothingReadable) {
  auto [client_fd, server_fd] = testing::tcp_pair();
  ServerConfig server_config(identity_b());
  auto server = TlsStream::server(server_config, server_fd.get());
  // The handshake needs an answer from the host while the client's write is blocked, so the host
  // reads on its own thread. Its read is expected to fail, and the error is caught there because
  // an exception leaving a std::thread ends the process.
  auto host = std::thread([&] {
    try {
      read_frame(server);
    } catch (const FrameError&) {
    }
  });
  auto config = testing::pinned_to(identity_a());
  auto client = TlsStream::client(config, client_fd.get());
  try {
    // No handshake has been asked for yet, so this write has to run it. The pin check fails first,
    // and the TLS error comes out as a FrameError of kind Io with "connection error: " in front of
    // its text.
    write_frame(client, "the password is hunter2");
    ADD_FAILURE() << "written";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::Io);
    EXPECT_STREQ(
        e.what(),
        "connection error: the host's identity does not match the one this computer paired with");
  }
  ::shutdown(client_fd.get(), SHUT_RDWR);
  // The shutdown just before ends the host's read if it is still waiting, so this join cannot
  // hang.
  host.join();
}

TEST(Streams, WritingToAPeerThatHasGoneFailsWithoutSigpipe) {
  // SIGPIPE's default action ends the process, so a raised one fails the run.
  auto config = testing::pinned_to(identity_a());
  testing::TlsPair p = testing::tls_pair(config);
  // The stream works on the descriptor, so it goes before the descriptor is closed.
  p.server.reset();
  p.server_fd.reset();
  bool failed = false;
  // A write just after the peer's close can still succeed, because the kernel takes the bytes
  // before the peer's reset arrives. Up to 200 writes, 2 ms apart, leave about 0.4 s for the
  // failure to show.
  for (int i = 0; i < 200 && !failed; ++i) {
    try {
      write_frame(*p.client, std::string(1024, 'x'));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } catch (const FrameError& e) {
      EXPECT_EQ(e.kind(), FrameError::Kind::Io);
      failed = true;
    }
  }
  EXPECT_TRUE(failed) << "writes to a closed peer kept succeeding";
}

// A read that spins first must still end as a plain blocking read would: on
// bytes that come after the spin, on records the library read ahead (the
// socket is empty then), and on the peer's close, none of them waiting out
// a long spin.
TEST(Streams, ASpinningReadStillSeesLateFramesFramesReadAheadAndTheClose) {
  using std::chrono::milliseconds;
  auto config = testing::pinned_to(identity_a());
  testing::TlsPair p = testing::tls_pair(config);
  const auto elapsed_of = [](auto&& read) {
    const auto t0 = std::chrono::steady_clock::now();
    read();
    return std::chrono::steady_clock::now() - t0;
  };

  // A spin of 200 microseconds is over long before the frame sent at 50 ms, so the read has to go
  // on waiting after it.
  p.client->set_read_spin(std::chrono::microseconds(200));
  auto late = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(milliseconds(50));
    write_frame(*p.server, "late");
  });
  EXPECT_EQ(read_frame(*p.client), "late");
  // Waits until the writer is done with the server's stream, which is used again below, and
  // rethrows a failure of its write.
  late.get();

  // From here the spin is twice the 5 s limit checked below, so a read that waited it out would
  // fail the test.
  p.client->set_read_spin(std::chrono::seconds(10));
  write_frame(*p.server, "one");
  write_frame(*p.server, "two");
  std::this_thread::sleep_for(milliseconds(50));  // both records are on the socket
  EXPECT_EQ(read_frame(*p.client), "one");
  EXPECT_LT(elapsed_of([&] { EXPECT_EQ(read_frame(*p.client), "two"); }), std::chrono::seconds(5))
      << "the record read ahead waited for the spin";

  auto closing = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(milliseconds(50));
    p.server.reset();
    p.server_fd.reset();
  });
  EXPECT_LT(elapsed_of([&] {
              try {
                read_frame(*p.client);
                ADD_FAILURE() << "a frame after the close";
              } catch (const FrameError& e) {
                // A close before a frame has begun is reported as Truncated, not as Io.
                EXPECT_EQ(e.kind(), FrameError::Kind::Truncated);
              }
            }),
            std::chrono::seconds(5))
      << "the close waited for the spin";
  closing.get();
}

TEST(Handshakes, TheCaptureVerifierAcceptsAnyCertificateAndRecordsItsDer) {
  auto capture = std::make_shared<CaptureCertVerifier>();
  // Empty until a handshake has shown the verifier a certificate.
  EXPECT_FALSE(capture->captured());
  for (Versions v : {Versions{}, kOnly12}) {
    ClientConfig config(capture, v);
    auto p = testing::tls_pair(config, identity_b());
    EXPECT_EQ(capture->captured(), identity_b().certificate_der());
  }
}

TEST(Handshakes, TheJoiningComputerAsksForTheHostNameAndPresentsNoCertificate) {
  auto [client_fd, server_fd] = testing::tcp_pair();
  ServerConfig server_config(identity_a());
  auto server = TlsStream::server(server_config, server_fd.get());
  auto client_config = testing::pinned_to(identity_a());
  auto client = TlsStream::client(client_config, client_fd.get());
  // Both handshakes block until the other side answers; run one after the other on one thread, the
  // first would never return.
  std::thread t([&] { client.handshake(); });
  server.handshake();
  t.join();
  EXPECT_FALSE(server.peer_certificate_der());
  // The server's own session carries the name the client sent.
  EXPECT_EQ(server.requested_server_name(), "vornkettle-host");
}

TEST(Handshakes, AnExpiredCertificateIsStillAcceptedByThePin) {
  // The same key with a certificate that ran out in 2001.
  const HostIdentity& id = identity_a();
  PrivateKey key = id.private_key();
  // d2i_X509 moves the pointer it is given past what it read, so it gets a local one.
  const auto* p = reinterpret_cast<const unsigned char*>(id.certificate_der().data());
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      d2i_X509(nullptr, &p, id.certificate_der().size()), X509_free);
  ASSERT_TRUE(cert);
  ASN1_TIME_set_string_X509(X509_getm_notBefore(cert.get()), "20000101000000Z");
  ASN1_TIME_set_string_X509(X509_getm_notAfter(cert.get()), "20010101000000Z");
  // The dates are part of what the signature covers, so the certificate is signed again after they
  // change. X509_sign returns the signature's size, or 0 on failure.
  ASSERT_GT(X509_sign(cert.get(), key.get(), EVP_sha256()), 0);
  // With a null output i2d_X509 just answers the length. The second call writes into the string
  // and advances its pointer, which is why out is a separate variable.
  const int n = i2d_X509(cert.get(), nullptr);
  std::string der(static_cast<size_t>(n), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  i2d_X509(cert.get(), &out);
  const HostIdentity expired(der, id.private_key_der());

  // The pin is taken from the expired certificate itself, so its dates are the one thing left that
  // could make the handshake fail.
  auto pair = testing::tls_pair(testing::pinned_to(expired), expired);
  EXPECT_EQ(pair.client->peer_certificate_der(), der);
}

TEST(ServerConfigs, RefuseACertificateWhoseKeyIsAnotherOne) {
  // The identity accepts the mismatched halves; they are refused when the server's config is
  // built, before there is a connection.
  const HostIdentity mixed(identity_a().certificate_der(), identity_b().private_key_der());
  EXPECT_THROW(ServerConfig{mixed}, SetupError);
}

}  // namespace
}  // namespace vk::net::tls
