// LiveConnections: how many served connections are still open. The sockets are socket pairs, the
// test holding the peers' ends.
#include "net/live_connections.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <utility>
#include <vector>

#include "net_support.h"

namespace vk::net::testing {
namespace {

using host::LiveConnections;

TEST(LiveConnections, CountsServedOnesNotEndedWhicheverWayTheyEnded) {
  LiveConnections live;
  std::vector<std::pair<Fd, Fd>> pairs;  // the host's end, the peer's
  for (int i = 0; i < 5; ++i) pairs.push_back(socket_pair());
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(live.add(pairs[i].first.get()));
  const auto refusing = live.add(pairs[4].first.get(), /*served=*/false);
  ASSERT_TRUE(refusing);
  EXPECT_EQ(live.served_open(), 4u) << "one being told the host is busy is not served";

  ::shutdown(pairs[0].first.get(), SHUT_RDWR);  // cut here: a newcomer's eviction, the watchdog
  pairs[1].second.reset();                      // closed by its peer
  EXPECT_EQ(live.served_open(), 2u);

  // Data waiting to be read is no end.
  ASSERT_EQ(::send(pairs[2].second.get(), "x", 1, 0), 1);
  EXPECT_EQ(live.served_open(), 2u);

  ::shutdown(pairs[2].second.get(), SHUT_WR);  // the peer asks nothing more
  EXPECT_EQ(live.served_open(), 1u);
}

}  // namespace
}  // namespace vk::net::testing
