// HostOptions: how the hosting computer's server (host.h) runs, and its
// bounds for peers that have not signed in and for peers that do not read.
//
// At most max_connections connections at once, max_unsigned that are
// neither signed in nor watching, and max_unsigned_per_peer of those from
// one address, so that one address cannot take every place. A newcomer over
// the bound of those not signed in (or at a full host) takes the place of
// one of another address, as places.h chooses it; otherwise it gets no session:
// it is answered once with the busy refusal and closed. Busy answers have
// places of their own (max_refusing, max_refusing_per_peer, each within
// kRefusalLimit), where one still waiting for its TLS handshake gives way to
// a newcomer, so a flood of sockets that never handshake cannot keep a
// computer turned away from hearing why. A connection must send a
// well-formed message within first_message_limit and sign in (or start
// watching) within quiet_limit of being accepted, whatever it sends
// meanwhile, or its socket is shut down; one cut off later gets quiet_limit
// again from then. Signed-in and watching connections have no read
// time-out.
//
// A connection that keeps sending refused password checks is answered
// each time, but its next request waits a pause that grows with the run:
// 60 signed-in connections streaming wrong current passwords had the host
// answer some 9,000 refusals a second (about 3 cores), and another
// computer's calls waited 6 ms instead of 0.3 ms. The pause is a sleep of
// the connection's own thread, on nothing but its socket.
//
// A computer holds at most max_seats_per_computer signed-in connections,
// a person at most max_seats_per_person: one more signed in ends the seat
// of the least recently active of them and shuts its connection down. One
// paired computer had signed in 64 times and kept every other computer out
// for as long as it stayed. A seat whose computer is revoked or whose person
// is deactivated or removed is ended, and its connection shut down, within
// a second (the sweeper, running_host.h).
//
// A watch connection whose computer said it sends signs of life (every
// joined computer of this version) ends, with its seat and the seat's
// connection, when nothing has come from it for watch_silence: a computer
// whose link went silent without closing was listed as connected for good.
//
// Every connection's writes end it when they make no progress for
// send_stall (a peer that never reads). Replies larger than
// unbudgeted_reply_bytes take their size out of max_sending_bytes while they
// are written, a computer at most half of it; the others wait their turn.
// A reply of an operation that has made such replies is made within
// max_making_bytes (the largest it has made, a computer at most half), so
// that few are made at once whoever asks (send_budget.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "net/tls.h"

namespace vk::net::host {

using Clock = std::chrono::steady_clock;

// The one answer to a connection over a bound.
inline constexpr const char* kBusy =
    "The computer hosting the budget is busy. Try again in a minute.";
// A busy answer is given within this (or quiet_limit when that is shorter).
inline constexpr std::chrono::milliseconds kRefusalLimit{5'000};

struct HostOptions {
  std::chrono::milliseconds quiet_limit{30'000};
  size_t max_connections = 64;
  size_t max_unsigned = 16;
  size_t max_unsigned_per_peer = 4;
  std::chrono::milliseconds first_message_limit{5'000};
  size_t max_refusing = 32;
  size_t max_refusing_per_peer = 4;
  std::chrono::milliseconds send_stall{30'000};
  uint64_t max_sending_bytes = uint64_t{256} << 20;
  uint64_t unbudgeted_reply_bytes = uint64_t{1} << 20;
  uint64_t max_making_bytes = uint64_t{64} << 20;
  // Password checks at once; sign-ins beyond them wait their turn.
  size_t max_password_checks = 2;
  // A connection's refused checks in a row (sign-ins refused for a wrong
  // password, an unknown computer or a throttle's lock; current passwords
  // refused as wrong or while locked): from the fourth on, its next request
  // is read no sooner than check_pause after the answer, twice that after
  // the next, and so on up to check_pause_limit, well within a joined
  // computer's wait for a reply. A check that passes ends the run. The
  // pause is a real sleep, timed on the steady clock, not on `clock`.
  std::chrono::milliseconds check_pause{100};
  std::chrono::milliseconds check_pause_limit{2'000};
  // Longest wait between two nudges on a watch connection.
  std::chrono::milliseconds nudge_interval{25'000};
  // How long a watch connection that sends signs of life may stay silent.
  std::chrono::milliseconds watch_silence{40'000};
  size_t max_seats_per_computer = 4;
  size_t max_seats_per_person = 8;
  // How long a signed-in connection watches for its next request before
  // its thread sleeps (tls::TlsStream::set_read_spin): a joined computer
  // often asks again as soon as it has read a reply.
  std::chrono::microseconds request_spin{100};
  // The monotonic clock of the pairing window and the throttles.
  std::function<Clock::time_point()> clock;
  tls::Versions versions;
};

}  // namespace vk::net::host
