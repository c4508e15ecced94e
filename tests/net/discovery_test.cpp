// The naming rules of the announcement, the found hosts' JSON form, and the
// roads with no multicast-DNS daemon to talk to. The roads through a real
// daemon, between two network namespaces, are in discovery_netns_test.cpp.
#include "net/discovery.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "net/computer_name.h"

namespace vk::net::discovery {
namespace {

using namespace std::chrono_literals;

TEST(DiscoveryNames, ComputerNameHostLabelAndHostNameFollowTheMachineName) {
  struct Case {
    const char* machine;
    const char* computer;
    const char* label;
  };
  const Case cases[] = {
      {"  Office.local ", "Office", "Office"},
      {"", "This computer", "This-computer"},
      {" \t\n", "This computer", "This-computer"},
      {"\u3000pc\u00a0", "pc", "pc"},  // Unicode white space is trimmed too
      {"pc.local.local", "pc", "pc"},
      {".local", "This computer", "This-computer"},
      {"pc.LOCAL", "pc.LOCAL", "pc-LOCAL"},  // the suffix is matched as written
      {"---", "---", "vornkettle-host"},
      {"Café", "Café", "Caf"},
      {"Kitchen PC", "Kitchen PC", "Kitchen-PC"},
      {"a__b", "a__b", "a--b"},      // runs of "-" are kept
      {"Łódź 2", "Łódź 2", "d--2"},  // one "-" per character, then trimmed
      {"\xff"
       "box",
       "\xef\xbf\xbd"
       "box",
       "box"},  // an invalid byte reads as U+FFFD
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    EXPECT_EQ(computer_name_from(c.machine), c.computer);
    EXPECT_EQ(host_label(computer_name_from(c.machine)), c.label);
    EXPECT_EQ(host_name(computer_name_from(c.machine)), std::string(c.label) + ".local.");
  }
}

TEST(DiscoveryNames, InstanceNameCarriesTheFirstTwelveDigitsOfTheFingerprint) {
  std::array<uint8_t, 32> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(0xA0 + i);
  EXPECT_EQ(instance_name(Fingerprint(bytes)), "vornKettle a0a1a2a3a4a5");
  EXPECT_EQ(kServiceType.size(), 23u);
}

TEST(DiscoveryJson, FoundHostsAreWrittenWithTheirKeysInOrder) {
  const std::vector<FoundHost> hosts = {{"den", "10.0.0.7:7420", "ABAB ABAB"},
                                        {"Beta", "192.168.1.20:9000", ""}};
  EXPECT_EQ(to_json(hosts).dump(),
            R"([{"computer":"den","address":"10.0.0.7:7420","fingerprint_groups":"ABAB ABAB"},)"
            R"({"computer":"Beta","address":"192.168.1.20:9000","fingerprint_groups":""}])");
  EXPECT_EQ(to_json(std::vector<FoundHost>{}).dump(), "[]");
}

// This suite's environment points the system bus at a path where nothing
// listens, so no daemon of the machine is ever reached.
TEST(DiscoveryWithoutDaemon, BrowsingFailsAtOnceWithTheDaemonsTextInsideTheSentence) {
  const auto started = std::chrono::steady_clock::now();
  const auto result = browse(2s);
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  const std::string& failure = std::get<std::string>(result);
  EXPECT_EQ(failure, "Daemon not running");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_EQ(browse_failure_sentence(failure), "Could not look for computers on this network (" +
                                                  failure + "). Type the host's address instead.");
}

}  // namespace
}  // namespace vk::net::discovery
