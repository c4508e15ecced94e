// The host server on 127.0.0.1: binding, the bounds on connections that have
// not signed in, the silence time-out, and stopping.
#include <gtest/gtest.h>

#include "host_support.h"

namespace vk::net::testing {
namespace {

using boundary::Access;
using boundary::Area;

// A plain TCP connection that sends nothing; true when the host closes it
// within the wait.
bool silent_connection_closed(uint16_t port, std::chrono::milliseconds wait) {
  Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  if (!readable(fd.get(), static_cast<int>(wait.count()))) return false;
  char c;
  return ::recv(fd.get(), &c, 1, 0) == 0;
}

TEST(HostServer, APortInUseIsNamedInTheSentence) {
  Fd other(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(other.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(other.get(), 1), 0);
  ASSERT_EQ(::getsockname(other.get(), reinterpret_cast<sockaddr*>(&a), &len), 0);
  const uint16_t port = ntohs(a.sin_port);

  HostFixture f;
  try {
    host::start(f.state, "127.0.0.1", port);
    FAIL() << "started on a port in use";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Port " + std::to_string(port) +
                                         " is already in use on this computer — vornKettle may "
                                         "already be hosting in another window. "
                                         "Stop that, or choose a different port.");
  }
}

TEST(HostServer, BoundsAreSixtyFourConnectionsSixteenNotSignedInAndThirtySeconds) {
  host::HostOptions defaults;
  EXPECT_EQ(defaults.max_connections, 64u);
  EXPECT_EQ(defaults.max_unsigned, 16u);
  EXPECT_EQ(defaults.quiet_limit, 30s);
  EXPECT_EQ(defaults.nudge_interval, 25s);
}

TEST(HostServer, TheSeventeenthConnectionNotSignedInIsClosedAtOnce) {
  HostFixture f;
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < 16; ++i) {
    peers.push_back(f.peer());
    peers.back()->handshake();
  }
  auto extra = f.peer();
  EXPECT_THROW(extra->handshake(), StreamError);

  // Signing one in makes room for another.
  f.person("ann", "Ann", {});
  expect_kind<proto::Authenticated>(peers[0]->ask(sign_in(f.paired(), "ann")));
  auto next = f.peer();
  EXPECT_NO_THROW(next->handshake());
}

TEST(HostServer, TheSixtyFifthConnectionIsClosedAtOnce) {
  host::HostOptions options;
  options.max_unsigned = 1000;  // only the total bound is tried here
  HostFixture f(options);
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < 64; ++i) {
    peers.push_back(f.peer());
    peers.back()->handshake();
  }
  auto extra = f.peer();
  EXPECT_THROW(extra->handshake(), StreamError);
  peers.pop_back();  // one leaves: there is room again
  EXPECT_TRUE(eventually([&] {
    try {
      auto again = f.peer();
      again->handshake();
      return true;
    } catch (const StreamError&) {
      return false;
    }
  }));
}

TEST(HostServer, SilenceBeforeSigningInClosesTheConnectionButASignedInOneWaits) {
  host::HostOptions options;
  options.quiet_limit = 1000ms;  // short, yet long enough for a handshake on a loaded machine
  HostFixture f(options);
  EXPECT_TRUE(silent_connection_closed(f.port(), 5000ms)) << "no handshake";

  auto shook = f.peer();
  shook->handshake();
  EXPECT_TRUE(shook->closed_by_host()) << "a handshake but no message";

  // A message resets the wait; signing in ends it.
  f.person("ann", "Ann", {{Area::Money, Access::Read}});
  auto p = f.peer();
  EXPECT_EQ(refusal(p->ask(invoke("get_accounts"))).sentence, "Please sign in first.");
  expect_kind<proto::Authenticated>(p->ask(sign_in(f.paired(), "ann")));
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(expect_kind<proto::Reply>(p->ask(invoke("get_accounts"))).response.is_ok());
}

TEST(HostServer, StopEndsEveryConnectionReleasesHoldsAndStopsListening) {
  HostFixture f;
  f.person("ann", "Ann", {{Area::Money, Access::Write}});
  auto p = f.peer();
  auto a = expect_kind<proto::Authenticated>(p->ask(sign_in(f.paired(), "ann")));
  ASSERT_TRUE(expect_kind<proto::Reply>(
                  p->ask(invoke("lease_acquire", {{"kind", "account"}, {"recordId", "g"}})))
                  .response.is_ok());
  auto w = f.peer();
  expect_kind<proto::Watching>(w->ask(proto::Watch{*a.watch_ticket}));
  auto idle = f.peer();
  idle->handshake();
  const uint64_t before = f.seq();
  const uint16_t port = f.port();

  f.running->stop();
  EXPECT_TRUE(p->closed_by_host());
  EXPECT_TRUE(w->closed_by_host());
  EXPECT_TRUE(idle->closed_by_host());
  EXPECT_TRUE(eventually(
      [&] { return f.notice_kinds_after(before) == std::vector<std::string>{"record_freed"}; }));
  EXPECT_THROW(Peer{port}, std::runtime_error) << "nothing listens any more";
  f.running->stop();  // again: nothing left to do
  f.running.reset();
}

}  // namespace
}  // namespace vk::net::testing
