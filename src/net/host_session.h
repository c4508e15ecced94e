// serve_connection: what the hosting computer does with one accepted
// connection, from the TLS handshake to closing the socket. It answers four
// messages, one frame each: pair (prove the code, receive a device token),
// authenticate (sign a person in with the token, a login and a password),
// invoke (run one boundary operation as that person) and watch (turn the
// connection into a stream of nudges for a seat). Each message gets exactly
// one reply; a failed read, a bad frame or a failed write ends the
// connection without a word.
//
// Sign-in: the login's throttle (and the peer address's, for tokens the host
// does not know) is asked first; an unknown or revoked token counts against
// the peer's address, never against the login it names; a known computer's
// failed sign-in counts against the login. Passwords are checked outside
// every lock, in the same time whether the login exists or not. Every
// refusal is answered at once; from a connection's fourth refused check in a
// row (sign-ins and current passwords alike) its next request waits a
// growing pause (HostOptions::check_pause).
//
// Before every invoke the computer must still be admitted and the person
// still active; otherwise the session is cut off (its seat ends and the
// person's holds are released, even if signed in elsewhere) and the request
// is not run.
//
// While a session's checks stand (the budget's change stamp unchanged) a
// request re-reads nothing of the computer or the person: the host had run
// three queries, each prepared anew, before every call. An ok reply's frame
// is written around the value's text, not through a copy of its tree (one
// node and string per field of a 1,686-row month). The sockets are set
// TCP_NODELAY: without it every round trip took about 94 ms, the second TLS
// record of a frame waiting for the delayed acknowledgement of the first.
#pragma once

#include <memory>
#include <string>

#include "base/file.h"
#include "net/host_state.h"
#include "net/tls.h"
#include "net/watchdog.h"

namespace vk::net::host {

struct ConnectionHelpers {
  std::shared_ptr<Watchdog> watchdog;  // may be null: no time-outs
  std::string peer;                    // the peer's IP text
  Clock::time_point accepted = Clock::now();
  uint64_t id = 0;  // the connection's, in the watchdog and the places
};

// Runs on the connection's own thread. The caller has counted the
// connection in the host's open total and given it a place among those not
// signed in (under helpers.id); this takes it out of both when it ends. Until
// it signs in, its reads are cut at helpers.accepted + quiet_limit, and at
// helpers.accepted + first_message_limit until it has sent a well-formed
// message. Always closes fd.
void serve_connection(std::shared_ptr<HostState> host, std::shared_ptr<const tls::ServerConfig> tls,
                      base::Fd fd, ConnectionHelpers helpers);

}  // namespace vk::net::host
