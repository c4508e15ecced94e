// Pairing through the sharing commands between instances on 127.0.0.x: a
// host that cannot show it knows the code is refused, and the computer this
// one had paired with stays saved with its token.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "host_support.h"
#include "instance_support.h"
#include "net/credentials.h"
#include "net/pairing.h"
#include "net/saved_host.h"
#include "scripted_host.h"

namespace vk::net::testing {
namespace {

constexpr const char* kHostProofWrong =
    "That computer did not show that it knows the pairing code. Check the address and try again.";

std::string address_of(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

TEST(PairingWithAnImpostor, ItsPairingIsRefusedAndTheRealHostStaysSavedWithItsToken) {
  Instance host;
  host.person("ann", "Ann");
  const uint16_t port = host.host();
  Instance joiner;
  pair_on(joiner.state(), {address_of(port), open_pairing_on(host.state()), "Den"});
  const std::optional<std::string> saved = joiner.setting(kSavedHostSetting);
  ASSERT_TRUE(saved);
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
         return pairing::host_proof("ZZZZZZZZ", identity_b().certificate_der());
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::atomic<int> frames{0};
    ScriptedHost impostor(
        [&](tls::TlsStream& s) {
          const auto pair = std::get<proto::Pair>(proto::decode_client(read_frame(s)));
          ++frames;
          send(s, proto::Paired{std::string(64, 'b'), k.host_proof(pair.proof)});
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
    EXPECT_TRUE(eventually([&] { return impostor.finished() == 1; }));
    EXPECT_EQ(frames.load(), 1) << "nothing follows the refused pairing";
  }

  // The real host still knows this computer.
  const HostingStatus joined = connect_on(joiner.state(), {"ann", "Secret123", std::nullopt});
  EXPECT_TRUE(joined.connected);
  EXPECT_EQ(joined.signed_in_as, "Ann");
  EXPECT_EQ(joined.saved_host->address, address_of(port));
}

}  // namespace
}  // namespace vk::net::testing
