// Places: which connection gives way to a newcomer over the bound. The
// descriptors are socket pairs, so an eviction shows as a shut-down socket.
#include "net/places.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/file.h"

namespace vk::net::testing {
namespace {

using host::Places;
using Stage = Places::Stage;

struct Conn {
  std::string peer;
  Stage stage;
  bool sent = false;    // bytes wait in its socket, not yet read
  bool closed = false;  // its peer has closed (its thread has yet to see it)
};

// Whether the other end of the pair sees its socket shut down.
bool shut(int other) {
  pollfd p{other, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

// Both ends of each connection a test admits: the host's, and its peer's.
struct Ends {
  std::vector<base::Fd> mine, theirs;
  // A new connection; its host end, for admit.
  int open() {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    mine.emplace_back(pair[0]);
    theirs.emplace_back(pair[1]);
    return pair[0];
  }
};

TEST(Places, TheOneEvictedGoesByWhetherItEndedWhatItSentThenStageThenAgeNeverByAddressText) {
  struct Case {
    const char* name;
    std::vector<Conn> in;  // admitted in this order, ids 0, 1, ...
    const char* newcomer;
    int evicted;  // id, or -1 for a newcomer refused
  };
  const Case cases[] = {
      {"each address one: the oldest, though it sorts last",
       {{"127.0.0.9", Stage::Shaken}, {"127.0.0.1", Stage::Shaken}},
       "127.0.0.5",
       0},
      {"a pairing under way outlasts idle ones of any age",
       {{"127.0.0.1", Stage::Heard}, {"127.0.0.10", Stage::Shaken}},
       "127.0.0.11",
       1},
      {"idle after the handshake goes before a handshake under way",
       {{"127.0.0.2", Stage::Accepted}, {"127.0.0.3", Stage::Shaken}},
       "127.0.0.4",
       1},
      {"past the handshake, a request not yet read outlasts idle ones of any age",
       {{"127.0.0.1", Stage::Shaken, true},
        {"127.0.0.10", Stage::Shaken},
        {"127.0.0.11", Stage::Accepted}},
       "127.0.0.12",
       1},
      {"a request not yet read goes before a pairing read",
       {{"127.0.0.1", Stage::Heard}, {"127.0.0.10", Stage::Shaken, true}},
       "127.0.0.11",
       1},
      {"bytes during the handshake are its own, and spare nothing",
       {{"127.0.0.1", Stage::Accepted, true}, {"127.0.0.10", Stage::Accepted}},
       "127.0.0.11",
       0},
      {"within a stage, the oldest, whatever its address holds",
       {{"127.0.0.1", Stage::Shaken}, {"127.0.0.9", Stage::Shaken}, {"127.0.0.9", Stage::Shaken}},
       "127.0.0.5",
       0},
      {"one of an address holding fewer than the newcomer's",
       {{"127.0.0.1", Stage::Shaken}, {"127.0.0.9", Stage::Heard}, {"127.0.0.9", Stage::Heard}},
       "127.0.0.9",
       0},
      {"one that has ended goes first, even one that paired",
       {{"127.0.0.1", Stage::Shaken}, {"127.0.0.10", Stage::Heard, false, true}},
       "127.0.0.11",
       1},
      {"one that has ended makes room even for its own address",
       {{"127.0.0.9", Stage::Accepted, false, true}, {"127.0.0.1", Stage::Shaken}},
       "127.0.0.9",
       0},
      {"never one of the newcomer's own address",
       {{"127.0.0.9", Stage::Shaken}, {"127.0.0.9", Stage::Shaken}},
       "127.0.0.9",
       -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Places places(k.in.size(), 4, /*take_own=*/false);
    std::vector<base::Fd> mine, theirs;
    for (size_t i = 0; i < k.in.size(); ++i) {
      int pair[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      mine.emplace_back(pair[0]);
      theirs.emplace_back(pair[1]);
      ASSERT_TRUE(places.admit(i, k.in[i].peer, pair[0]));
      places.set_stage(i, k.in[i].stage);
      if (k.in[i].sent) {
        ASSERT_EQ(::write(pair[1], "{", 1), 1);
      }
      if (k.in[i].closed) {
        ASSERT_EQ(::shutdown(pair[1], SHUT_WR), 0);
      }
    }
    EXPECT_EQ(places.admit(100, k.newcomer, -1), k.evicted >= 0);
    for (size_t i = 0; i < k.in.size(); ++i)
      EXPECT_EQ(shut(theirs[i].get()), static_cast<int>(i) == k.evicted) << "id " << i;
    EXPECT_EQ(places.size(), k.in.size()) << "the newcomer has the place given up";
  }
}

// An address evicted once goes first among those never evicted, until it
// pairs or signs in: then it is one of them again, and age decides.
TEST(Places, APairingOrSignInClearsTheCountOfItsAddressesEvictions) {
  for (const bool heard : {false, true}) {
    SCOPED_TRACE(heard ? "after a pairing" : "without one");
    Places places(2, 4, /*take_own=*/false);
    Ends ends;
    auto open = [&] { return ends.open(); };
    const auto& theirs = ends.theirs;
    ASSERT_TRUE(places.admit(0, "127.0.0.1", open()));
    ASSERT_TRUE(places.admit(1, "127.0.0.9", open()));
    ASSERT_TRUE(places.admit(2, "127.0.0.5", open()));  // the oldest, 127.0.0.1's, gives way
    ASSERT_TRUE(shut(theirs[0].get()));
    places.release(2);
    ASSERT_TRUE(places.admit(3, "127.0.0.1", open()));
    if (heard) places.set_stage(3, Stage::Heard);
    places.release(3);  // paired, or gave up, and left
    ASSERT_TRUE(places.admit(4, "127.0.0.1", open()));

    ASSERT_TRUE(places.admit(5, "127.0.0.6", open()));
    EXPECT_EQ(shut(theirs[1].get()), heard) << "127.0.0.9's, the oldest";
    EXPECT_EQ(shut(theirs[4].get()), !heard) << "127.0.0.1's, the newer";
  }
}

// An address that has just paired or signed in keeps its next handshake
// longest: the newer handshake of an address never evicted gives way first.
TEST(Places, AnAddressThatJustSignedInHasItsNextHandshakeGiveWayLast) {
  Places places(2, 4, /*take_own=*/false);
  Ends ends;
  ASSERT_TRUE(places.admit(0, "127.0.0.1", ends.open()));
  places.set_stage(0, Stage::Heard);
  places.release(0);                                       // signed in, and left
  ASSERT_TRUE(places.admit(1, "127.0.0.1", ends.open()));  // its next handshake, the oldest
  ASSERT_TRUE(places.admit(2, "127.0.0.9", ends.open()));
  ASSERT_TRUE(places.admit(3, "127.0.0.6", ends.open()));
  EXPECT_FALSE(shut(ends.theirs[1].get())) << "127.0.0.1's, which just signed in";
  EXPECT_TRUE(shut(ends.theirs[2].get())) << "127.0.0.9's, the newer";
}

// An ended connection making room counts for its address, as any eviction
// does, unless it had paired or signed in: an address re-opening what the
// watchdog cut then goes before another's handshake, even an older one.
TEST(Places, AnEndedConnectionThatGaveWayCountsForItsAddressUnlessItPaired) {
  for (const bool heard : {false, true}) {
    SCOPED_TRACE(heard ? "it had paired" : "it had said nothing");
    Places places(3, 4, /*take_own=*/false);
    Ends ends;
    auto open = [&] { return ends.open(); };
    const auto& theirs = ends.theirs;
    ASSERT_TRUE(places.admit(0, "127.0.0.1", open()));  // a handshake under way, the oldest
    ASSERT_TRUE(places.admit(1, "127.0.0.9", open()));
    if (heard) places.set_stage(1, Stage::Heard);
    ASSERT_EQ(::shutdown(theirs[1].get(), SHUT_WR), 0);  // ended, its place not yet given up
    ASSERT_TRUE(places.admit(2, "127.0.0.9", open()));   // and re-opened
    ASSERT_TRUE(places.admit(3, "127.0.0.5", open()));
    EXPECT_TRUE(shut(theirs[1].get())) << "the ended one made room";
    EXPECT_FALSE(shut(theirs[0].get()));

    ASSERT_TRUE(places.admit(4, "127.0.0.6", open()));
    EXPECT_EQ(shut(theirs[2].get()), !heard) << "127.0.0.9's re-opened one";
    EXPECT_EQ(shut(theirs[0].get()), heard) << "127.0.0.1's, the oldest";
    EXPECT_EQ(places.size(), 3u);
  }
}

}  // namespace
}  // namespace vk::net::testing
