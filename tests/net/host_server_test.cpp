// The host server on 127.0.0.1: binding, the bounds on connections that have
// not signed in (in all and per address) and the busy answer over them, the
// time to sign in, and stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "host_support.h"
#include "net/client.h"
#include "net/pairing.h"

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

TEST(HostServer, BoundsAreSixtyFourConnectionsSixteenNotSignedInFourPerAddressAndThirtySeconds) {
  host::HostOptions defaults;
  EXPECT_EQ(defaults.max_connections, 64u);
  EXPECT_EQ(defaults.max_unsigned, 16u);
  EXPECT_EQ(defaults.max_unsigned_per_peer, 4u);
  EXPECT_EQ(defaults.quiet_limit, 30s);
  EXPECT_EQ(defaults.nudge_interval, 25s);
}

constexpr const char* kBusy = "The computer hosting the budget is busy. Try again in a minute.";

// The answer a connection over a bound gets: the busy refusal, then the end.
void expect_busy(Peer& p) {
  EXPECT_EQ(refusal(p.ask(invoke("get_accounts"))).sentence, kBusy);
  EXPECT_TRUE(p.closed_by_host());
}

TEST(HostServer, FourNotSignedInPerAddressAndANewAddressTakesThePlaceOfTheBusiestsOldest) {
  HostFixture f;
  const char* from[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"};
  std::vector<std::unique_ptr<Peer>> peers;
  for (const char* address : from)
    for (int i = 0; i < 4; ++i) {
      peers.push_back(f.peer(address));
      peers.back()->handshake();
    }
  // A fifth from one address hears the host is busy.
  expect_busy(*f.peer("127.0.0.1"));

  // The seventeenth in all, from an address that holds none, is served; the
  // oldest connection of an address holding four gives way.
  auto newcomer = f.peer("127.0.0.5");
  EXPECT_EQ(refusal(newcomer->ask(invoke("get_accounts"))).sentence, "Please sign in first.");
  EXPECT_TRUE(peers[0]->closed_by_host());
  EXPECT_EQ(f.state->connected().size(), 0u);

  // Signing one in makes room for another from its address.
  f.person("ann", "Ann", {});
  expect_kind<proto::Authenticated>(peers[4]->ask(sign_in(f.paired(), "ann")));
  auto next = f.peer("127.0.0.2");
  EXPECT_EQ(refusal(next->ask(invoke("get_accounts"))).sentence, "Please sign in first.");
}

TEST(HostServer, TheSixtyFifthConnectionHearsTheHostIsBusy) {
  host::HostOptions options = test_options();
  options.max_unsigned = 1000;  // only the total bound is tried here
  options.max_unsigned_per_peer = 1000;
  HostFixture f(options);
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < 64; ++i) {
    peers.push_back(f.peer());
    peers.back()->handshake();
  }
  expect_busy(*f.peer());
  peers.pop_back();  // one leaves: there is room again
  EXPECT_TRUE(eventually([&] {
    return refusal(f.peer()->ask(invoke("get_accounts"))).sentence == "Please sign in first.";
  }));
}

TEST(HostServer, SixteenIdleSocketsFromOneAddressLeaveRoomToPairSignInAndWatch) {
  HostFixture f;
  std::vector<Fd> idle;
  for (int i = 0; i < 16; ++i) idle.push_back(Peer::connect_from(f.port(), "127.0.0.2"));
  // Four are served; of the others, those that wait for their busy answer
  // are bounded too (each newer one takes the place of the oldest still
  // waiting for its handshake), and the rest are closed at once.
  int closed = 0;
  for (const Fd& fd : idle)
    if (readable(fd.get(), 200)) ++closed;
  EXPECT_GE(closed, 16 - 4 - static_cast<int>(host::HostOptions{}.max_refusing_per_peer));

  f.person("ann", "Ann", {});
  const std::string code = f.state->open_pairing();
  const addresses::SocketAddress host{addresses::Ipv4Address::of(127, 0, 0, 1), f.port()};
  client::Client pairing = client::Client::connect_for_pairing(host);
  const std::string token = pairing.pair_again(code, "Desk", std::nullopt).device_token;
  client::Client joined = client::Client::connect(host, identity_a().fingerprint());
  const client::SignedIn who = joined.sign_in(token, "ann", "Secret123");
  ASSERT_TRUE(who.watch_ticket.has_value());
  client::Client watch = client::Client::connect(host, identity_a().fingerprint());
  expect_kind<proto::Watching>(watch.exchange(proto::Watch{*who.watch_ticket}));
}

TEST(HostServer, SilenceBeforeSigningInClosesTheConnectionButASignedInOneWaits) {
  host::HostOptions options = test_options();
  options.quiet_limit = 1000ms;  // short, yet long enough for a handshake on a loaded machine
  HostFixture f(options);
  EXPECT_TRUE(silent_connection_closed(f.port(), 5000ms)) << "no handshake";

  auto shook = f.peer();
  shook->handshake();
  EXPECT_TRUE(shook->closed_by_host()) << "a handshake but no message";

  // Signing in ends the wait.
  f.person("ann", "Ann", {{Area::Money, Access::Read}});
  auto p = f.peer();
  EXPECT_EQ(refusal(p->ask(invoke("get_accounts"))).sentence, "Please sign in first.");
  expect_kind<proto::Authenticated>(p->ask(sign_in(f.paired(), "ann")));
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(expect_kind<proto::Reply>(p->ask(invoke("get_accounts"))).response.is_ok());
}

TEST(HostServer, MessagesDoNotMoveTheDeadlineToSignInCountedFromTheAccept) {
  host::HostOptions options = test_options();
  options.quiet_limit = 1500ms;
  HostFixture f(options);
  const auto accepted = Clock::now();
  auto p = f.peer();
  // A message that cannot be read, every half second: each is answered, yet
  // none gives the connection more time.
  int answered = 0;
  try {
    while (Clock::now() - accepted < 5s) {
      p->send_text("junk");
      if (!std::holds_alternative<proto::Refused>(p->read())) break;
      ++answered;
      std::this_thread::sleep_for(500ms);
    }
  } catch (const std::exception&) {
  }
  const auto lasted = Clock::now() - accepted;
  EXPECT_GE(answered, 2);
  EXPECT_GE(lasted, 1400ms);
  EXPECT_LT(lasted, 2500ms) << "the deadline moved with the messages";
}

// Keeps `each` connections open from every address until stopped, opening
// a new one as soon as the host closes one: with TLS and a well-formed
// message each (held to the time to sign in), with TLS and nothing more, or
// as plain sockets that never handshake. Once every place is taken, it also
// waits for `under_way` (within a minute), when given.
class Hold {
 public:
  enum class Kind { Tls, Shaken, Plain };
  Hold(uint16_t port, std::vector<std::string> from, int each, Kind kind,
       const std::function<bool(const Hold&)>& under_way = nullptr)
      : opened_from_(from.size()) {
    for (size_t a = 0; a < from.size(); ++a)
      threads_.emplace_back([=, this, address = from[a]] {
        std::vector<std::unique_ptr<Peer>> tls(each);
        std::vector<Fd> plain(each);
        while (!done_.load()) {
          for (int i = 0; i < each; ++i) try {
              if (kind != Kind::Plain) {
                if (tls[i] && !readable(tls[i]->fd(), 0)) continue;
                tls[i] = std::make_unique<Peer>(port, address.c_str());
                if (kind == Kind::Tls)
                  tls[i]->ask(invoke("get_accounts"));
                else
                  tls[i]->handshake();
              } else {
                if (plain[i].get() >= 0 && !readable(plain[i].get(), 0)) continue;
                plain[i] = Peer::connect_from(port, address.c_str());
              }
              opened_.fetch_add(1);
              opened_from_[a].fetch_add(1);
            } catch (const std::exception&) {
            }
          std::this_thread::sleep_for(10ms);
        }
      });
    std::this_thread::sleep_for(300ms);  // every place taken
    const auto until = Clock::now() + 60s;
    while (under_way && !under_way(*this) && Clock::now() < until)
      std::this_thread::sleep_for(10ms);
  }
  ~Hold() {
    done_.store(true);
    for (auto& t : threads_) t.join();
  }
  int opened() const { return opened_.load(); }
  // Whether the host has closed a connection of every address, each one
  // opened again since.
  bool each_reopened() const {
    return std::all_of(opened_from_.begin(), opened_from_.end(),
                       [](const std::atomic<int>& n) { return n.load() >= 2; });
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<int> opened_{0};
  std::vector<std::atomic<int>> opened_from_;  // by address, never resized
  std::vector<std::thread> threads_;
};

const std::vector<std::string> kFourAddresses{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};

TEST(HostServer, WhileFourAddressesHoldEveryPlaceAPairedComputerSignsInAndANewOnePairs) {
  HostFixture f;
  f.person("ann", "Ann", {});
  const std::string token = f.paired();
  Hold hold(f.port(), kFourAddresses, 4, Hold::Kind::Tls);

  for (int i = 0; i < 10; ++i) {
    Peer desk(f.port(), "127.0.0.6");
    const auto started = Clock::now();
    expect_kind<proto::Authenticated>(desk.ask(sign_in(token, "ann")));
    EXPECT_LT(Clock::now() - started, 10s);
  }
  const std::string code = f.state->open_pairing();
  Peer laptop(f.port(), "127.0.0.7");
  laptop.handshake();
  expect_kind<proto::Paired>(laptop.ask(
      proto::Pair{pairing::pairing_proof(code, laptop.certificate()), "Laptop", std::nullopt}));
  EXPECT_GT(hold.opened(), 16) << "the hold re-opened what gave way";
  EXPECT_GT(f.state->unsigned_places().evicted(), 0u);
}

// Each of 40 addresses holds one connection and opens another as soon as it
// is closed; they all sort after the real computer's 127.0.0.1. Its
// pairings and sign-ins, through the joining computer's own client, are not
// the ones that give way.
TEST(HostServer, ChurnFromFortyAddressesLeavesEveryPairingAndSignInOfTheFirstAddressWhole) {
  std::vector<std::string> forty;
  for (int i = 10; i < 50; ++i) forty.push_back("127.0.0." + std::to_string(i));
  for (const Hold::Kind kind : {Hold::Kind::Shaken, Hold::Kind::Tls}) {
    SCOPED_TRACE(kind == Hold::Kind::Shaken ? "idle after the handshake" : "asking unsigned");
    HostFixture f;
    f.person("ann", "Ann", {});
    const addresses::SocketAddress host{addresses::Ipv4Address::of(127, 0, 0, 1), f.port()};
    // The churn has gone once round the addresses before the first pairing:
    // on a slow machine the first evictions came when none had been evicted
    // yet, and then the oldest handshake under way, which may be any
    // address's, gave way. As many evictions as addresses are not enough:
    // on 2 starved cores they fell on a few addresses while most were still
    // shaking hands, never evicted, and the first pairing's handshake, the
    // oldest among those, gave way; evicted once, its address then went
    // before all of theirs.
    Hold churn(f.port(), forty, 1, kind, [&](const Hold& h) {
      return h.each_reopened() && f.state->unsigned_places().evicted() >= forty.size();
    });
    std::vector<std::string> failures;
    std::string token;
    for (int i = 0; i < 20; ++i) try {
        const std::string code = f.state->open_pairing();
        client::Client c = client::Client::connect_for_pairing(host);
        token = c.pair_again(code, "Desk", std::nullopt).device_token;
      } catch (const std::exception& e) {
        failures.push_back(std::string("pairing: ") + e.what());
      }
    ASSERT_FALSE(token.empty());
    for (int i = 0; i < 20; ++i) try {
        client::Client c = client::Client::connect(host, identity_a().fingerprint());
        c.sign_in(token, "ann", "Secret123");
      } catch (const std::exception& e) {
        failures.push_back(std::string("sign-in: ") + e.what());
      }
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_GT(churn.opened(), 40);
    EXPECT_GT(f.state->unsigned_places().evicted(), 0u);
  }
}

// One paired computer signing in 64 times keeps a few seats, its least
// recently active giving way; another person's computer still signs in and
// a new computer still pairs. A person on many computers is bounded too.
TEST(HostServer, OneComputerKeepsAFewSeatsItsLeastActiveGivingWaySoOthersGetIn) {
  HostFixture f(seat_bounds());
  f.person("mo", "Mo", {{Area::Money, Access::Read}});
  f.person("ann", "Ann", {});
  const std::string hog = f.paired("Hog");
  std::vector<std::unique_ptr<Peer>> held;
  for (int i = 0; i < 64; ++i) {
    held.push_back(f.peer("127.0.0.2"));
    expect_kind<proto::Authenticated>(held.back()->ask(sign_in(hog, "mo")));
  }
  const size_t kept = host::HostOptions{}.max_seats_per_computer;
  EXPECT_EQ(kept, 4u);
  EXPECT_EQ(f.state->connected().size(), kept);
  EXPECT_TRUE(held[0]->closed_by_host());
  EXPECT_TRUE(held[59]->closed_by_host());
  // The oldest of the four asks something; the next sign-in ends the
  // least recently active instead.
  EXPECT_TRUE(expect_kind<proto::Reply>(held[60]->ask(invoke("get_accounts"))).response.is_ok());
  held.push_back(f.peer("127.0.0.2"));
  expect_kind<proto::Authenticated>(held.back()->ask(sign_in(hog, "mo")));
  EXPECT_TRUE(held[61]->closed_by_host());
  EXPECT_TRUE(expect_kind<proto::Reply>(held[60]->ask(invoke("get_accounts"))).response.is_ok());
  EXPECT_EQ(f.state->connected().size(), kept);

  const std::string desk = f.paired("Desk");
  for (int i = 0; i < 5; ++i) {
    Peer other(f.port(), "127.0.0.3");
    expect_kind<proto::Authenticated>(other.ask(sign_in(desk, "ann")));
  }
  for (int i = 0; i < 3; ++i) {
    const std::string code = f.state->open_pairing();
    Peer laptop(f.port(), "127.0.0.4");
    laptop.handshake();
    expect_kind<proto::Paired>(laptop.ask(
        proto::Pair{pairing::pairing_proof(code, laptop.certificate()), "Laptop", std::nullopt}));
  }

  // Ann on nine computers keeps eight seats.
  std::vector<std::unique_ptr<Peer>> ann;
  for (int i = 0; i < 9; ++i) {
    ann.push_back(f.peer("127.0.0.5"));
    expect_kind<proto::Authenticated>(
        ann.back()->ask(sign_in(f.paired("Computer " + std::to_string(i)), "ann")));
  }
  EXPECT_TRUE(ann[0]->closed_by_host());
  EXPECT_EQ(f.state->connected().size(), kept + host::HostOptions{}.max_seats_per_person);
}

TEST(HostServer, AConnectionThatSendsNothingWellFormedSoonAfterItsHandshakeIsClosed) {
  host::HostOptions options = test_options();
  options.first_message_limit = 500ms;
  HostFixture f(options);
  const auto accepted = Clock::now();
  auto junk = f.peer();
  EXPECT_EQ(refusal(junk->ask(proto::Watch{"x"})).sentence,
            "That session has ended. Sign in again to hear about changes.");
  auto silent = f.peer();
  silent->handshake();
  auto talking = f.peer();
  EXPECT_EQ(refusal(talking->ask(invoke("get_accounts"))).sentence, "Please sign in first.");
  auto garbled = f.peer();
  garbled->send_text("not a message");
  EXPECT_TRUE(std::holds_alternative<proto::Refused>(garbled->read()));

  EXPECT_TRUE(silent->closed_by_host());
  EXPECT_TRUE(garbled->closed_by_host());
  EXPECT_LT(Clock::now() - accepted, 2s);
  // Those that spoke keep the time to sign in.
  EXPECT_EQ(refusal(talking->ask(invoke("get_accounts"))).sentence, "Please sign in first.");
  EXPECT_EQ(refusal(junk->ask(invoke("get_accounts"))).sentence, "Please sign in first.");
}

TEST(HostServer, AComputerTurnedAwayAtAFullHostHearsWhyBesideFortySocketsThatNeverHandshake) {
  host::HostOptions options = test_options();
  options.max_connections = 4;
  HostFixture f(options);
  f.person("ann", "Ann", {});
  const std::string token = f.paired();
  std::vector<std::unique_ptr<Peer>> full;
  for (int i = 0; i < 4; ++i) {
    full.push_back(f.peer());
    expect_kind<proto::Authenticated>(full.back()->ask(sign_in(token, "ann")));
  }
  Hold flood(f.port(), kFourAddresses, 10, Hold::Kind::Plain);

  for (int i = 0; i < 6; ++i) {
    std::string heard;
    try {
      Peer desk(f.port(), "127.0.0.6");
      heard = refusal(desk.ask(sign_in(token, "ann"))).sentence;
    } catch (const std::exception& e) {
      heard = e.what();
    }
    EXPECT_EQ(heard, kBusy);
  }
  EXPECT_GT(flood.opened(), 40);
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
  // Every thread it started has ended: only the fixture and the stopped
  // host still hold the state.
  EXPECT_EQ(f.state.use_count(), 2);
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
