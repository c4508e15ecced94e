// The host address a joining user types, through the reader with a resolver
// that answers numeric IPv4 texts and a few names and never asks the
// network. Refusals are BoundaryError; anything else escaping is a fault.
#include <cstdint>
#include <string>
#include <string_view>

#include "boundary/boundary_error.h"
#include "net/addresses.h"

namespace a = vk::net::addresses;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const a::Resolver resolver =
      [](const std::string& host) -> std::optional<std::vector<a::Resolved>> {
    if (auto ip = a::Ipv4Address::parse(host)) return std::vector<a::Resolved>{{*ip}};
    if (host == "den.local")
      return std::vector<a::Resolved>{{std::nullopt}, {a::Ipv4Address::of(10, 0, 0, 2)}};
    if (host == "v6") return std::vector<a::Resolved>{{std::nullopt}};
    return std::nullopt;
  };
  try {
    (void)a::parse_host_address(text, resolver).text();
  } catch (const vk::boundary::BoundaryError&) {
  }
  return 0;
}
