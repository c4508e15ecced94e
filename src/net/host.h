// The hosting computer's server: a TCP listener wrapped in TLS, one accept
// thread, one detached thread per accepted connection (each running
// serve_connection, host_session.h), and two helper threads: a watchdog that
// closes connections that stay silent before signing in, and a sweeper that
// ends the seats of a computer the moment it is revoked. Each is a
// base::ServiceThread of its own ("vk-host-accept", "vk-host-conn" and
// "vk-host-refuse" for a connection answered busy, "vk-host-watch",
// "vk-host-sweep"): every one of them blocks for as long as its loop or its
// connection lasts.
//
// Its parts, one file each:
//   host_options.h      HostOptions, the bounds and the busy refusal
//   host_state.h        HostState, what the connections and the commands
//                       share, and its Seat and Session
//   watchdog.h          Watchdog, the deadline of a silent connection
//   live_connections.h  LiveConnections, what stop cuts and how many are open
//   running_host.h      RunningHost and start(), the listener and its threads
//
// Locks: the pairing window, the seats, the watch tickets, the live
// connections and the watchdog's table are each taken alone, never two at
// once, and never together with the database connection lock.
#pragma once

#include "net/host_options.h"
#include "net/host_state.h"
#include "net/live_connections.h"
#include "net/running_host.h"
#include "net/watchdog.h"
