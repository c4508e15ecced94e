// The client's two waits at their real lengths: 5 seconds to dial, 40 for a
// host that stops answering (longer than a busy host keeps an answer
// waiting). Each test waits that long, so ctest runs them
// apart from the rest of the LAN tests (see CMakeLists.txt), in parallel.
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/route.h>
#include <sched.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "boundary/boundary_error.h"
#include "net/client.h"
#include "scripted_host.h"

namespace vk::net::testing {
namespace {

using client::Client;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Runs work on a thread of its own inside a network namespace made for it,
// whose loopback interface is up and also takes 10.77.0.0/24; the loopback
// drops packets for addresses it does not own, so a dial there is never
// answered. The namespace goes when the thread ends. Answers why none could
// be made, or nothing.
std::optional<std::string> in_private_network(const std::function<void()>& work) {
  std::optional<std::string> refused;
  std::thread([&] {
    if (::unshare(CLONE_NEWNET) != 0) {
      refused = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
      return;
    }
    Fd control(::socket(AF_INET, SOCK_DGRAM, 0));
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(control.get(), SIOCGIFFLAGS, &lo) != 0) {
      refused = std::string("reading the loopback's flags: ") + std::strerror(errno);
      return;
    }
    lo.ifr_flags |= IFF_UP;
    if (::ioctl(control.get(), SIOCSIFFLAGS, &lo) != 0) {
      refused = std::string("bringing the loopback up: ") + std::strerror(errno);
      return;
    }
    rtentry route{};
    auto* dst = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
    dst->sin_family = AF_INET;
    dst->sin_addr.s_addr = htonl(0x0A4D0000);  // 10.77.0.0
    auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
    mask->sin_family = AF_INET;
    mask->sin_addr.s_addr = htonl(0xFFFFFF00);
    route.rt_flags = RTF_UP;
    char device[] = "lo";
    route.rt_dev = device;
    if (::ioctl(control.get(), SIOCADDRT, &route) != 0) {
      refused = std::string("adding the route: ") + std::strerror(errno);
      return;
    }
    work();
  }).join();
  return refused;
}

TEST(ClientLimitTest, AnAddressThatNeverAnswersIsGivenUpAfterFiveSeconds) {
  const auto refused = in_private_network([] {
    const addresses::SocketAddress silent{addresses::Ipv4Address::of(10, 77, 0, 2), 7420};
    const auto started = Clock::now();
    try {
      Client::connect(silent, identity_a().fingerprint());
      ADD_FAILURE() << "connected to an address nobody holds";
    } catch (const boundary::BoundaryError& e) {
      EXPECT_EQ(e.kind(), boundary::ErrorKind::Invalid);
      EXPECT_EQ(e.sentence(),
                "The computer at 10.77.0.2:7420 did not answer. Check that it is hosting, that it "
                "is awake, and "
                "that its firewall allows incoming TCP connections on port 7420.");
    }
    const auto waited = Clock::now() - started;
    EXPECT_GE(waited, 4900ms);
    EXPECT_LT(waited, 9s);
  });
  if (refused) GTEST_SKIP() << "no private network namespace can be made here (" << *refused << ")";
}

TEST(ClientLimitTest, AHostThatStopsAnsweringIsGivenUpAfterFortySecondsAsBusy) {
  std::atomic<size_t> after_request{1};
  ScriptedHost host([&](tls::TlsStream& s) {
    read_frame(s);
    after_request = drain(s);  // never answers; counts what else comes
  });
  {
    Client c = Client::connect(host.address(), identity_a().fingerprint());
    const auto started = Clock::now();
    try {
      c.sign_in("token", "ann", "Secret123");
      ADD_FAILURE() << "a silent host answered";
    } catch (const boundary::BoundaryError& e) {
      // It was reached and answered before: busy, or gone, never a firewall.
      EXPECT_EQ(e.sentence(),
                "The computer hosting the budget did not answer in time; it may be busy. Sign in "
                "again from Sharing to try again.");
    }
    const auto waited = Clock::now() - started;
    EXPECT_GE(waited, 39900ms);
    EXPECT_LT(waited, 45s);
    EXPECT_TRUE(c.broken());
    try {
      c.invoke({"get_accounts", nullptr});
      ADD_FAILURE() << "a broken client sent a request";
    } catch (const boundary::BoundaryError& e) {
      EXPECT_EQ(e.sentence(),
                "The connection to the computer hosting the budget was lost. Sign in again.");
    }
  }
  const auto until = Clock::now() + 5s;
  while (host.finished() == 0 && Clock::now() < until) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(host.finished(), 1);
  EXPECT_EQ(after_request.load(), 0u) << "the broken client sent nothing more";
}

}  // namespace
}  // namespace vk::net::testing
