/*
 * Works in two directions: the system's interface list becomes texts that other computers can
 * dial, and text a person typed becomes one IPv4 address and port. The list runs from getifaddrs
 * through usable_addresses to SocketAddress::text. Typed text is tested by names_port, split at
 * its last colon, and its host part handed to the resolver. Ipv4Address keeps its number in host
 * byte order, so ntohl and htonl stand where a system structure is read or filled, and ranges and
 * sorting work on plain integers.
 */
#include "net/addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>

#include "boundary/boundary_error.h"
#include "services/importer/text.h"

namespace vk::net::addresses {

std::optional<Ipv4Address> Ipv4Address::parse(std::string_view text) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string s(text);
  in_addr a{};
  if (::inet_pton(AF_INET, s.c_str(), &a) != 1) return std::nullopt;
  return Ipv4Address{ntohl(a.s_addr)};
}

std::string Ipv4Address::text() const {
  return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 0xff) + "." +
         std::to_string((value >> 8) & 0xff) + "." + std::to_string(value & 0xff);
}

std::string SocketAddress::text() const { return ip.text() + ":" + std::to_string(port); }

sockaddr_in SocketAddress::to_sockaddr() const {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(ip.value);
  a.sin_port = htons(port);
  return a;
}

bool is_virtual(std::string_view name) {
  // substr stops at the end of a short name, so "br" does not match "br-", while "br-1a" does.
  return std::any_of(
      kVirtualPrefixes.begin(), kVirtualPrefixes.end(),
      [&](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; });
}

namespace {

bool in(Ipv4Address a, uint32_t network, int bits) {
  return (a.value >> (32 - bits)) == (network >> (32 - bits));
}

bool is_private(Ipv4Address a) {
  return in(a, 0x0A000000, 8) || in(a, 0xAC100000, 12) || in(a, 0xC0A80000, 16);
}

}  // namespace

std::vector<Ipv4Address> usable_addresses(const std::vector<InterfaceAddress>& interfaces) {
  std::vector<Ipv4Address> out;
  for (const auto& entry : interfaces) {
    if (is_virtual(entry.name) || !entry.ipv4) continue;
    const Ipv4Address a = *entry.ipv4;
    if (in(a, 0x7F000000, 8) || in(a, 0xA9FE0000, 16) || a.value == 0) continue;
    out.push_back(a);
  }
  std::stable_sort(out.begin(), out.end(), [](Ipv4Address x, Ipv4Address y) {
    const bool x_outside = !is_private(x), y_outside = !is_private(y);
    if (x_outside != y_outside) return !x_outside;
    return x.value < y.value;
  });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<Ipv4Address> reachable_ips() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::vector<InterfaceAddress> interfaces;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    // ifa_addr may be null. An entry without IPv4 is still passed on, and usable_addresses drops
    // it. Name and number are copied, so nothing points into the list once it is freed.
    InterfaceAddress entry{i->ifa_name ? i->ifa_name : "", std::nullopt};
    if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET)
      entry.ipv4 =
          Ipv4Address{ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr)};
    interfaces.push_back(std::move(entry));
  }
  ::freeifaddrs(list);
  return usable_addresses(interfaces);
}

std::vector<std::string> reachable_addresses(uint16_t port) {
  std::vector<std::string> out;
  for (const Ipv4Address a : reachable_ips()) out.push_back(SocketAddress{a, port}.text());
  return out;
}

Resolver system_resolver() {
  return [](const std::string& host) -> std::optional<std::vector<Resolved>> {
    addrinfo hints{};
    // With any family allowed, a name that has IPv6 addresses alone gives answers without ipv4
    // instead of a failed lookup; parse_host_address has a different sentence for each case.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
    std::vector<Resolved> out;
    for (const addrinfo* i = found; i; i = i->ai_next) {
      Resolved r;
      if (i->ai_family == AF_INET)
        r.ipv4 =
            Ipv4Address{ntohl(reinterpret_cast<const sockaddr_in*>(i->ai_addr)->sin_addr.s_addr)};
      out.push_back(r);
    }
    ::freeaddrinfo(found);
    return out;
  };
}

namespace {

// A port as the user may write it: decimal digits, an optional leading "+",
// at most 65535.
std::optional<uint16_t> parse_port(std::string_view text) {
  // from_chars takes no "+", so one is dropped here; a second fails the digit check, and "+" alone
  // leaves nothing and is refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports a number too big for unsigned; the last test catches one that fits there
  // but is no port, such as 70000.
  if (error != std::errc() || end != text.data() + text.size() || value > 65535)
    return std::nullopt;
  return static_cast<uint16_t>(value);
}

// "[v6]:port", the one other form that is a whole socket address already.
bool is_bracketed_v6_with_port(std::string_view text) {
  const size_t close = text.rfind("]:");
  if (text.empty() || text.front() != '[' || close == std::string_view::npos) return false;
  std::string inside(text.substr(1, close - 1));
  // inet_pton reads no scope, so "[fe80::1%eth0]:7420" is checked as "fe80::1".
  const size_t scope = inside.find('%');
  if (scope != std::string::npos) inside.resize(scope);
  in6_addr a{};
  return ::inet_pton(AF_INET6, inside.c_str(), &a) == 1 &&
         parse_port(text.substr(close + 2)).has_value() && text[close + 2] != '+';
}

// Outside the bracketed form, a colon separates a port when no other colon stands before it:
// "host:80" names one, while "fe80::1" and "[::1]" do not and get the default port.
bool names_port(std::string_view text) {
  if (is_bracketed_v6_with_port(text)) return true;
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view before = text.substr(0, colon);
  return !before.empty() && before.find(':') == std::string_view::npos &&
         parse_port(text.substr(colon + 1));
}

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

SocketAddress parse_host_address(std::string_view typed, const Resolver& resolver) {
  const std::string input(services::importer::text::trim(typed));
  if (input.empty())
    throw boundary::BoundaryError::invalid(
        "Enter the address shown on the computer hosting the budget.");

  const std::string text = names_port(input) ? input : input + ":" + std::to_string(kDefaultPort);
  const auto not_found = [&] {
    return boundary::BoundaryError::invalid(
        in_quotes(input) +
        " is not an address this computer can find. It should look like "
        "192.168.1.20:7420.");
  };

  // The text now ends in ":port" (or it cannot be resolved); a bracketed
  // IPv6 host loses its brackets for the resolver.
  const size_t colon = text.rfind(':');
  const std::optional<uint16_t> port = parse_port(text.substr(colon + 1));
  if (!port) throw not_found();
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);

  const auto answers = resolver(host);
  if (!answers) throw not_found();
  const auto first =
      std::find_if(answers->begin(), answers->end(), [](const Resolved& r) { return r.ipv4; });
  if (first == answers->end())
    throw boundary::BoundaryError::invalid(in_quotes(input) + " has no usable network address.");

  const SocketAddress result{*first->ipv4, *port};
  if (result.ip.value == 0)
    throw boundary::BoundaryError::invalid(
        result.ip.text() + " means " + in_quotes("every network card") +
        " on the host \u2014 it is where the host listens, not where to reach it. Use the address "
        "listed under " +
        in_quotes("Others can connect to") +
        " on the host's Sharing screen, such as 192.168.1.20:" + std::to_string(*port) + ".");
  return result;
}

}  // namespace vk::net::addresses
