// Network addresses: where other computers can reach this one, and which
// host a joining user means by the address they typed. Pure computation over
// the system's interface list and name resolver; no state.
//
// Usable addresses are the IPv4 addresses of interfaces that are not virtual
// (a name starting with one of kVirtualPrefixes, case-sensitive), leaving
// out 127.0.0.0/8, 169.254.0.0/16 and 0.0.0.0, ordered private ranges
// (10/8, 172.16/12, 192.168/16) first, then by the address as a number, each
// address once.
//
// parse_host_address trims the text, appends ":7420" unless the text already
// names a port, resolves it and takes the first IPv4 answer. Its refusals are
// whole sentences for the user, thrown as boundary::BoundaryError of kind
// invalid:
//   "Enter the address shown on the computer hosting the budget."
//   "\"{input}\" is not an address this computer can find. It should look like 192.168.1.20:7420."
//   "\"{input}\" has no usable network address."
//   the "every network card" sentence for 0.0.0.0, naming the port.
// Resolving blocks on the system resolver: never call it on the window's
// thread.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk::net::addresses {

inline constexpr uint16_t kDefaultPort = 7420;

inline constexpr std::array<std::string_view, 12> kVirtualPrefixes = {
    "docker", "br-", "veth",    "virbr", "vboxnet", "vmnet",
    "podman", "cni", "flannel", "lxc",   "lxd",     "vEthernet"};

// An IPv4 address, kept as the number a.b.c.d reads as (a is the high byte).
struct Ipv4Address {
  uint32_t value = 0;

  static Ipv4Address of(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return {(uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d};
  }
  // Dotted form "a.b.c.d" only; none for anything else.
  static std::optional<Ipv4Address> parse(std::string_view text);
  std::string text() const;  // "a.b.c.d"
  bool operator==(const Ipv4Address&) const = default;
};

// An IPv4 address with a port.
struct SocketAddress {
  Ipv4Address ip;
  uint16_t port = kDefaultPort;

  std::string text() const;  // "a.b.c.d:port"
  sockaddr_in to_sockaddr() const;
  bool operator==(const SocketAddress&) const = default;
};

// One address of one interface as the system lists it; ipv4 is none for an
// address of another family.
struct InterfaceAddress {
  std::string name;
  std::optional<Ipv4Address> ipv4;
};

bool is_virtual(std::string_view interface_name);

// The filters and the order above, over a given interface list.
std::vector<Ipv4Address> usable_addresses(const std::vector<InterfaceAddress>& interfaces);

// usable_addresses over the system's interfaces (getifaddrs); the empty
// list when they cannot be read. Never fails.
std::vector<Ipv4Address> reachable_ips();

// "a.b.c.d:port" for each of reachable_ips(), in the same order.
std::vector<std::string> reachable_addresses(uint16_t port);

// One answer of the name resolver: an IPv4 address, or (none) an address of
// another family.
struct Resolved {
  std::optional<Ipv4Address> ipv4;
};
// Looks a host name up (numeric addresses directly); none when it cannot be
// found. The answers keep the resolver's order.
using Resolver = std::function<std::optional<std::vector<Resolved>>(const std::string& host)>;

// The system's resolver (getaddrinfo, stream sockets, any family).
Resolver system_resolver();

// The host a typed address means. Throws boundary::BoundaryError (invalid)
// with the sentences above.
SocketAddress parse_host_address(std::string_view text,
                                 const Resolver& resolver = system_resolver());

}  // namespace vk::net::addresses
