// Finding hosts on the local network by multicast DNS, through the system's
// multicast-DNS daemon (Avahi, over the system D-Bus).
//
// A hosting computer announces one service instance of kServiceType while it
// hosts (Advertisement): the instance "vornKettle " + the first 12 digits of
// its certificate fingerprint, on the host name host_name(computer_name()),
// whose address records (this computer's reachable IPv4 addresses) are
// published with the service, and the TXT properties "computer" and "fp" in
// that order. A joining computer lists what it hears within a window
// (browse). Neither ever throws; failures are the daemon's own texts.
//
// Threads: each Advertisement and each browse has its own connection to the
// daemon with its own event thread; nothing here is shared between calls, so
// any thread may call any function at any time. Both block the caller (see
// each), so call them from a worker thread, never from the window's.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "models/record_codec.h"
#include "net/identity.h"

struct AvahiStringList;  // the daemon's list of TXT properties

namespace vk::net::discovery {

// The one service type announced and browsed (23 characters).
inline constexpr std::string_view kServiceType = "_vornkettle._tcp.local.";
// The host label when the computer's name has no ASCII letter or digit.
inline constexpr std::string_view kFallbackHostLabel = "vornkettle-host";

// "vornKettle " followed by the first 12 lower-case hexadecimal digits.
std::string instance_name(const Fingerprint& fingerprint);
// Every character of `computer_name` that is not an ASCII letter or digit
// becomes "-" (one per character, runs kept), "-" is trimmed at both ends,
// and kFallbackHostLabel stands in when nothing is left.
std::string host_label(std::string_view computer_name);
// host_label followed by ".local." ("Kitchen PC" gives "Kitchen-PC.local.").
std::string host_name(std::string_view computer_name);

// One host heard on the network.
struct FoundHost {
  std::string computer;            // its "computer" property, else its host name less ".local."
  std::string address;             // "a.b.c.d:port"
  std::string fingerprint_groups;  // Fingerprint::display_groups of its "fp", "" when unreadable
  bool operator==(const FoundHost&) const = default;
  static const models::FieldTable<FoundHost>& fields();
};

// {"computer", "address", "fingerprint_groups"}, keys in that order.
nlohmann::ordered_json to_json(const FoundHost& host);
nlohmann::ordered_json to_json(const std::vector<FoundHost>& hosts);

// This computer's announcement. Owns its daemon connection; destroying it
// withdraws the announcement (waiting at most about a second for the daemon)
// and closes the connection. Move-only.
class Advertisement {
 public:
  // Announces the host server listening on `port` with the certificate whose
  // fingerprint is given. Failure texts: "This computer has no network
  // address to announce." when no usable IPv4 address is found (nothing is
  // started), otherwise the daemon's own error text (daemon not running,
  // description refused, registration refused). Blocks while it talks to
  // the daemon.
  static std::variant<Advertisement, std::string> start(uint16_t port,
                                                        const Fingerprint& fingerprint);

  Advertisement(Advertisement&&) noexcept;
  Advertisement& operator=(Advertisement&&) noexcept;
  ~Advertisement();

  // The registered instance's full name, the instance joined with the
  // service type: "vornKettle 0123456789ab._vornkettle._tcp.local.".
  const std::string& full_name() const;

  struct State;

 private:
  explicit Advertisement(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Lists the hosts announced on the network within `window`, blocking the
// caller for the whole window (it does not stop at the first answer). A
// service without "fp" or without a usable IPv4 address (only loopback,
// link-local or 0.0.0.0) is left out; one host per "fp" text, the last
// resolution winning; sorted by `computer` byte by byte. Nothing heard is an
// empty list. Failure: the daemon's error text (not running, browsing
// refused). Uses a daemon connection of its own, closed before it returns.
std::variant<std::vector<FoundHost>, std::string> browse(std::chrono::milliseconds window);

// One service instance a browse heard: the host name and port of its
// latest resolution, its "fp" and "computer" properties when it carries
// them, and every IPv4 address (host byte order) heard for that host name
// on its interface. All of it comes from other computers on the network.
struct HeardService {
  std::string host_name;
  uint16_t port = 0;
  std::optional<std::string> fp;
  std::optional<std::string> computer;
  std::vector<uint32_t> addresses;
};

// What browse lists from the services heard, given in the order of their
// latest resolution, by the rules stated there. Never throws for what a
// service carries.
std::vector<FoundHost> found_hosts(const std::vector<HeardService>& heard);

// A TXT property as the daemon hands it on: the bytes after the first "="
// of the entry named `key` ("" for an entry without one), none when there
// is no such entry.
std::optional<std::string> txt_value(AvahiStringList* txt, const char* key);

// The window the discovery command browses for.
inline constexpr std::chrono::milliseconds kBrowseWindow{2000};

// The sentence the discovery command shows for a browse failure:
// "Could not look for computers on this network ({failure}). Type the host's
// address instead."
std::string browse_failure_sentence(std::string_view failure);

}  // namespace vk::net::discovery
