#include "net/addresses.h"

#include <gtest/gtest.h>

#include <map>

#include "boundary/boundary_error.h"

namespace vk::net::addresses {
namespace {

Ipv4Address ip(std::string_view text) { return *Ipv4Address::parse(text); }

std::vector<std::string> texts(const std::vector<Ipv4Address>& list) {
  std::vector<std::string> out;
  for (auto a : list) out.push_back(a.text());
  return out;
}

TEST(AddressesTest, UsableAddressesFilterVirtualLoopbackLinkLocalAndOrderPrivateFirst) {
  struct Case {
    const char* name;
    std::vector<InterfaceAddress> interfaces;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"virtual interfaces and loopback",
       {{"lo", ip("127.0.0.1")},
        {"docker0", ip("172.17.0.1")},
        {"wlan0", ip("192.168.1.20")},
        {"eth0", ip("203.0.113.5")},
        {"virbr0", ip("192.168.122.1")}},
       {"192.168.1.20", "203.0.113.5"}},
      {"one address on two interfaces",
       {{"eth0", ip("10.0.0.7")}, {"wlan0", ip("10.0.0.7")}},
       {"10.0.0.7"}},
      {"edges of 172.16/12",
       {{"a", ip("172.32.0.1")},
        {"b", ip("172.15.0.1")},
        {"c", ip("172.31.255.255")},
        {"d", ip("172.16.0.1")}},
       {"172.16.0.1", "172.31.255.255", "172.15.0.1", "172.32.0.1"}},
      {"private ranges by number, then the rest",
       {{"a", ip("8.8.8.8")},
        {"b", ip("192.168.0.2")},
        {"c", ip("10.9.9.9")},
        {"d", ip("1.2.3.4")}},
       {"10.9.9.9", "192.168.0.2", "1.2.3.4", "8.8.8.8"}},
      {"link-local, 0.0.0.0, other families",
       {{"eth0", ip("169.254.3.4")},
        {"eth0", ip("0.0.0.0")},
        {"eth0", std::nullopt},
        {"eth1", ip("192.168.5.5")}},
       {"192.168.5.5"}},
      {"prefixes are case-sensitive and whole",
       {{"Docker0", ip("10.0.0.1")},
        {"VETH1", ip("10.0.0.2")},
        {"br0", ip("10.0.0.3")},
        {"br-1a2b", ip("10.0.0.4")},
        {"vEthernet (WSL)", ip("10.0.0.5")},
        {"lxdbr0", ip("10.0.0.6")}},
       {"10.0.0.1", "10.0.0.2", "10.0.0.3"}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(texts(usable_addresses(c.interfaces)), c.expected) << c.name;
}

TEST(AddressesTest, ReachableAddressesFollowTheSystemListWithThePort) {
  const auto ips = reachable_ips();
  const auto with_port = reachable_addresses(7420);
  ASSERT_EQ(with_port.size(), ips.size());
  for (size_t i = 0; i < ips.size(); ++i) {
    EXPECT_EQ(with_port[i], ips[i].text() + ":7420");
    EXPECT_NE(ips[i].value >> 24, 127u);
  }
}

// Answers numeric IPv4 texts as themselves and the names it was given; every
// other host is not found.
Resolver fake_resolver(std::vector<std::string>* asked = nullptr) {
  static const std::map<std::string, std::vector<Resolved>> names = {
      {"den.local", {{ip("192.168.1.44")}}},
      {"only-six", {{std::nullopt}, {std::nullopt}}},
      {"mixed", {{std::nullopt}, {ip("10.1.1.1")}, {ip("10.2.2.2")}}},
      {"::1", {{std::nullopt}}},
  };
  return [asked](const std::string& host) -> std::optional<std::vector<Resolved>> {
    if (asked) asked->push_back(host);
    if (auto a = Ipv4Address::parse(host)) return std::vector<Resolved>{{*a}};
    auto it = names.find(host);
    if (it == names.end()) return std::nullopt;
    return it->second;
  };
}

std::string refusal_of(std::string_view text) {
  try {
    const SocketAddress a = parse_host_address(text, fake_resolver());
    return "resolved to " + a.text();
  } catch (const boundary::BoundaryError& e) {
    EXPECT_EQ(e.kind(), boundary::ErrorKind::Invalid);
    return e.sentence();
  }
}

TEST(AddressesTest, ParseHostAddressResolves) {
  struct Case {
    const char* typed;
    const char* host_asked;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"  192.168.1.20 ", "192.168.1.20", "192.168.1.20:7420"},
      {"192.168.1.20:9000", "192.168.1.20", "192.168.1.20:9000"},
      {"192.168.1.20:+9000", "192.168.1.20", "192.168.1.20:9000"},
      {"192.168.1.20:0", "192.168.1.20", "192.168.1.20:0"},
      {"den.local", "den.local", "192.168.1.44:7420"},
      {"\u3000den.local:7421\t", "den.local", "192.168.1.44:7421"},
      {"mixed", "mixed", "10.1.1.1:7420"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    const SocketAddress a = parse_host_address(c.typed, fake_resolver(&asked));
    EXPECT_EQ(a.text(), c.expected) << c.typed;
    EXPECT_EQ(asked, std::vector<std::string>{c.host_asked}) << c.typed;
  }
}

TEST(AddressesTest, ParseHostAddressRefusesWithWholeSentences) {
  const std::string every_card_start =
      "0.0.0.0 means \"every network card\" on the host \u2014 it is where the host listens, not "
      "where to reach "
      "it. Use the address listed under \"Others can connect to\" on the host's Sharing screen, "
      "such as ";
  struct Case {
    const char* typed;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", "Enter the address shown on the computer hosting the budget."},
      {" \t\n ", "Enter the address shown on the computer hosting the budget."},
      {"192.168.1.20:70000",
       "\"192.168.1.20:70000\" is not an address this computer can find. It should look like "
       "192.168.1.20:7420."},
      {" den: ",
       "\"den:\" is not an address this computer can find. It should look like 192.168.1.20:7420."},
      {"nowhere.example:9000",
       "\"nowhere.example:9000\" is not an address this computer can find. It should look like "
       "192.168.1.20:7420."},
      {"only-six", "\"only-six\" has no usable network address."},
      {"[::1]:9000", "\"[::1]:9000\" has no usable network address."},
      {"::1", "\"::1\" has no usable network address."},
      {"0.0.0.0:7420", every_card_start + "192.168.1.20:7420."},
      {"0.0.0.0", every_card_start + "192.168.1.20:7420."},
      {"0.0.0.0:9100", every_card_start + "192.168.1.20:9100."},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal_of(c.typed), c.expected) << c.typed;
}

TEST(AddressesTest, SystemResolverTakesNumericAddressesDirectly) {
  EXPECT_EQ(parse_host_address("127.0.0.1:4000").text(), "127.0.0.1:4000");
}

}  // namespace
}  // namespace vk::net::addresses
