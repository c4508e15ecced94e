// HostOptions: how the hosting computer's server (host.h) runs, and its
// bounds for peers that have not signed in.
//
// At most max_connections connections at once, max_unsigned that are
// neither signed in nor watching, and max_unsigned_per_peer of those from
// one address, so that one address cannot take every place. A connection
// over a bound gets no session: it is answered once with the busy refusal
// and closed (at most kMaxRefusing such answers at once, each within
// kRefusalLimit; beyond that it is closed without a word). A connection must
// sign in (or start watching) within quiet_limit of being accepted, whatever
// it sends meanwhile, or its socket is shut down; one cut off later gets
// quiet_limit again from then. Signed-in and watching connections have no
// time-out.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "net/tls.h"

namespace vk::net::host {

using Clock = std::chrono::steady_clock;

// The one answer to a connection over a bound.
inline constexpr const char* kBusy =
    "The computer hosting the budget is busy. Try again in a minute.";
// At most this many busy answers are being given at once, each within
// kRefusalLimit (or quiet_limit when that is shorter).
inline constexpr size_t kMaxRefusing = 4;
inline constexpr std::chrono::milliseconds kRefusalLimit{5'000};

struct HostOptions {
  std::chrono::milliseconds quiet_limit{30'000};
  size_t max_connections = 64;
  size_t max_unsigned = 16;
  size_t max_unsigned_per_peer = 4;
  // Password checks at once; sign-ins beyond them wait their turn.
  size_t max_password_checks = 2;
  // Longest wait between two nudges on a watch connection.
  std::chrono::milliseconds nudge_interval{25'000};
  // How long a signed-in connection watches for its next request before
  // its thread sleeps (tls::TlsStream::set_read_spin): a joined computer
  // often asks again as soon as it has read a reply.
  std::chrono::microseconds request_spin{100};
  // The monotonic clock of the pairing window and the throttles.
  std::function<Clock::time_point()> clock;
  tls::Versions versions;
};

}  // namespace vk::net::host
