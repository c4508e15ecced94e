// Pairing and joining through the sharing commands between instances on
// 127.0.0.x: a host that cannot show it knows the code is refused, and the
// computer this one had paired with stays saved with its token; a link that
// stops passing bytes without closing (a relay on 127.0.0.6 that falls
// silent) is noticed on both sides within their silence limits, the host
// stops listing the person, and the joined computer shows why unasked.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "boundary/nudge_hook.h"
#include "host_support.h"
#include "instance_support.h"
#include "net/credentials.h"
#include "net/pairing.h"
#include "net/saved_host.h"
#include "scripted_host.h"

namespace vk::net::testing {
namespace {

// Expected for every impostor case alike, whether the proof is absent, echoed or made from another
// code.
constexpr const char* kHostProofWrong =
    "That computer did not show that it knows the pairing code. Check the address and try again.";

// Also the form in which the saved host's address is reported back, so the test can compare the
// two directly.
std::string address_of(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// Pairs with a real host first so that there is something to lose, then lets each impostor answer
// a new pairing and checks that the saved row and token are unchanged.
TEST(PairingWithAnImpostor, ItsPairingIsRefusedAndTheRealHostStaysSavedWithItsToken) {
  Instance host;
  host.person("ann", "Ann");
  const uint16_t port = host.host();
  Instance joiner;
  pair_on(joiner.state(), {address_of(port), open_pairing_on(host.state()), "Den"});
  const std::optional<std::string> saved = joiner.setting(kSavedHostSetting);
  ASSERT_TRUE(saved);
  // Tokens are filed under the fingerprint of the host's certificate, so one kept for the impostor
  // would appear under a different account, which is looked up below.
  const std::string account = "host-" + status_of(host.state()).fingerprint.value();
  const std::optional<std::string> token = credentials::load(account);
  ASSERT_TRUE(token);

  struct Case {
    const char* name;
    // The impostor's host_proof, given the proof the joining computer sent.
    std::function<std::optional<std::string>(const std::string&)> host_proof;
  };
  const Case cases[] = {
      {"no proof", [](const std::string&) { return std::nullopt; }},
      {"the joining computer's own proof sent back", [](const std::string& sent) { return sent; }},
      {"a proof of another code",
       [](const std::string&) {
         // Made for the impostor's real certificate, so only the code is wrong: the joining
         // computer uses ABCD2345.
         return pairing::host_proof("ZZZZZZZZ", identity_b().certificate_der());
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Atomic because the script counts while the test is still inside pair_on, waiting for the
    // reply.
    std::atomic<int> frames{0};
    ScriptedHost impostor(
        [&](tls::TlsStream& s) {
          const auto pair = std::get<proto::Pair>(proto::decode_client(read_frame(s)));
          ++frames;
          // The reply carries a token too, so the checks below can show that it is not kept when
          // the proof fails.
          send(s, proto::Paired{std::string(64, 'b'), k.host_proof(pair.proof)});
          // Keeps reading so that a frame sent after the refused pairing would be counted; the
          // loop ends only when read_frame throws.
          for (;;) {
            read_frame(s);
            ++frames;
          }
        },
        identity_b(), addresses::Ipv4Address::of(127, 0, 0, 2));
    EXPECT_EQ(refusal_of([&] {
                pair_on(joiner.state(), {impostor.address().text(), "ABCD2345", "Den"});
              }),
              kHostProofWrong);
    EXPECT_EQ(joiner.setting(kSavedHostSetting), saved);
    EXPECT_EQ(credentials::load(account), token);
    EXPECT_EQ(credentials::load("host-" + identity_b().fingerprint().hex()), std::nullopt);
    // Waits for the script to end before reading the count; otherwise a late frame could arrive
    // after the check.
    EXPECT_TRUE(eventually([&] { return impostor.finished() == 1; }));
    EXPECT_EQ(frames.load(), 1) << "nothing follows the refused pairing";
  }

  // The real host still knows this computer.
  const HostingStatus joined = connect_on(joiner.state(), {"ann", "Secret123", std::nullopt});
  EXPECT_TRUE(joined.connected);
  EXPECT_EQ(joined.signed_in_as, "Ann");
  // The address is still the real host's, not that of the last impostor tried.
  EXPECT_EQ(joined.saved_host->address, address_of(port));
}

// Passes bytes both ways until told to fall silent; then it reads and
// sends nothing more, yet keeps both sides open.
class SilentRelay {
 public:
  explicit SilentRelay(uint16_t to) : to_(to) {
    listener_ = Fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.6", &a.sin_addr);
    socklen_t len = sizeof a;
    // The port in a is zero, so bind lets the system choose one and getsockname then writes it
    // back into a. The chain stops at the first failure.
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_.get(), 8) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("relay on 127.0.0.6");
    port_ = ntohs(a.sin_port);
    // Started last: the thread uses to_ and listener_, and a throw above must not leave a running
    // thread behind.
    accepting_ = std::thread([this] { accept_loop(); });
  }
  // done_ is set before the shutdown that wakes the blocked accept, so the loop sees it and
  // returns. The accepting thread is joined first because it alone adds to pipes_, which is then
  // safe to walk.
  ~SilentRelay() {
    done_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);
    accepting_.join();
    for (auto& t : pipes_) t.join();
  }
  std::string address() const { return "127.0.0.6:" + std::to_string(port_); }
  void fall_silent() { silent_ = true; }

 private:
  void accept_loop() {
    for (;;) {
      Fd in(::accept(listener_.get(), nullptr, nullptr));
      if (done_ || in.get() < 0) return;
      Fd out = Peer::connect_from(to_, "127.0.0.1");
      // The thread's closure owns both sockets, so returning from pass closes them and ends the
      // link for both sides.
      pipes_.emplace_back(
          [this, in = std::move(in), out = std::move(out)] { pass(in.get(), out.get()); });
    }
  }
  void pass(int a, int b) {
    std::vector<char> buffer(1 << 16);
    while (!done_) {
      // Waits instead of returning, because returning would close the sockets and the two sides
      // would see a closed link rather than a silent one.
      if (silent_) {
        std::this_thread::sleep_for(20ms);
        continue;
      }
      pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      // The 20 ms timeout bounds how long an idle link takes to notice silent_ or done_.
      if (::poll(p, 2, 20) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        // Hang-ups and errors set revents as well; recv then gives 0 or less and the pipe ends.
        if (!p[i].revents) continue;
        const ssize_t n = ::recv(p[i].fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) return;
        for (ssize_t sent = 0; sent < n;) {
          // 1 - i picks the opposite side. send may take only part of the data, hence the loop,
          // and MSG_NOSIGNAL turns a closed peer into an error instead of a signal that would kill
          // the test.
          const ssize_t w = ::send(p[1 - i].fd, buffer.data() + sent, n - sent, MSG_NOSIGNAL);
          if (w <= 0) return;
          sent += w;
        }
      }
    }
  }

  uint16_t to_;
  uint16_t port_ = 0;
  Fd listener_;
  std::atomic<bool> done_{false}, silent_{false};
  std::thread accepting_;
  std::vector<std::thread> pipes_;
};

TEST(ASilentLink, IsNoticedOnBothSidesAndTheJoinedComputerShowsWhyUnasked) {
  Instance host;
  host.person("ann", "Ann");
  // Five nudges fit into the 1s silence limit, so a working link stays well inside it. These
  // limits are set before hosting and connecting begin.
  sharing_options(host.state()).host.nudge_interval = 200ms;
  sharing_options(host.state()).host.watch_silence = 1s;
  SilentRelay relay(host.host());
  Instance joiner;
  sharing_options(joiner.state()).limits.watch_silence = 1s;
  std::atomic<int> nudges{0};
  boundary::nudge_hook(joiner.state()).set_on_nudge([&](const boundary::Mark&) { ++nudges; });
  pair_on(joiner.state(), {relay.address(), open_pairing_on(host.state()), "Den"});
  ASSERT_TRUE(connect_on(joiner.state(), {"ann", "Secret123", std::nullopt}).connected);
  // Shows that nudges really pass through the relay before it is silenced.
  ASSERT_TRUE(eventually([&] { return nudges.load() > 0; }));

  std::this_thread::sleep_for(1500ms);  // past both limits: the watch keeps both sides
  EXPECT_EQ(status_of(host.state()).connected_people.size(), 1u);
  EXPECT_TRUE(status_of(joiner.state()).connected);

  // Taken before the silence, so a higher count at the end shows a nudge raised after it.
  const int heard = nudges.load();
  relay.fall_silent();
  const auto at = Clock::now();
  // Both sides must notice. The wait runs to 5s although 3s is the limit asserted, so a slow
  // result still reaches the checks below and shows which side lagged.
  auto noticed = [&] {
    return status_of(joiner.state()).lost_reason.has_value() &&
           status_of(host.state()).connected_people.empty();
  };
  while (!noticed() && Clock::now() - at < 5s) std::this_thread::sleep_for(20ms);
  EXPECT_LT(Clock::now() - at, 3s);
  const HostingStatus seen = status_of(joiner.state());
  EXPECT_FALSE(seen.connected);
  EXPECT_EQ(seen.lost_reason, texts::kHostSilent);
  EXPECT_TRUE(status_of(host.state()).connected_people.empty());
  EXPECT_GT(nudges.load(), heard) << "the interface is told to look";
  // A later command is refused with the same reason plus a suffix, so the loss is reported by
  // commands as well as by the status.
  EXPECT_EQ(refusal_of([&] {
              invoke_on(joiner.state(), boundary::Request{"get_accounts", nullptr},
                        models::WrittenForms::Plain);
            }),
            std::string(texts::kHostSilent) + texts::kLostSuffix);
}

}  // namespace
}  // namespace vk::net::testing
