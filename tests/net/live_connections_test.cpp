// LiveConnections: how many served connections are still open. The sockets are socket pairs, the
// test holding the peers' ends.
#include "net/live_connections.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <vector>

#include "base/file.h"

namespace vk::net::testing {
namespace {

using host::LiveConnections;

struct Pair {
  base::Fd mine, theirs;
  Pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    mine = base::Fd(fds[0]);
    theirs = base::Fd(fds[1]);
  }
};

TEST(LiveConnections, CountsServedOnesNotEndedWhicheverWayTheyEnded) {
  LiveConnections live;
  std::vector<Pair> pairs(5);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(live.add(pairs[i].mine.get()));
  const auto refusing = live.add(pairs[4].mine.get(), /*served=*/false);
  ASSERT_TRUE(refusing);
  EXPECT_EQ(live.served_open(), 4u) << "one being told the host is busy is not served";

  ::shutdown(pairs[0].mine.get(), SHUT_RDWR);  // cut here: a newcomer's eviction, the watchdog
  pairs[1].theirs.reset();                     // closed by its peer
  EXPECT_EQ(live.served_open(), 2u);

  // Data waiting to be read is no end.
  ASSERT_EQ(::send(pairs[2].theirs.get(), "x", 1, 0), 1);
  EXPECT_EQ(live.served_open(), 2u);

  ::shutdown(pairs[2].theirs.get(), SHUT_WR);  // the peer asks nothing more
  EXPECT_EQ(live.served_open(), 1u);
}

}  // namespace
}  // namespace vk::net::testing
