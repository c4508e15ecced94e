// MultiUser: this computer's sharing state, one per application, kept in
// the AppState beside the nudge callback (boundary/nudge_hook.h) and made
// empty at start-up.
//
// It says whether this computer hosts its budget (the running server, the
// host's shared state, the multicast-DNS announcement, the relay that turns
// changes into nudges) and whether it is joined to another computer's
// budget (the client connection, the watch connection, who is signed in, to
// which computer, and why the last connection was lost).
//
// Locks: every field has a lock of its own, taken alone and released before
// the next is taken, except that the host lock stays held while the host
// state is asked for its pairing window or its seats. The client field's
// lock is held only to read or replace the connection; a remote exchange
// holds the connection's own lock (Joined::exchanging) instead, and takes
// the client field's lock inside it only to see whether its connection is
// still the one joined. So the status and leaving never wait for a host's
// answer, and leaving cuts an exchange in flight. Neither the host state
// nor the client calls back into MultiUser. No lock here is held together with an AppState slot
// or the database connection lock. Threads are joined and sockets shut only
// after the field that held them has been emptied and its lock released.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "commands/app_state.h"
#include "models/record_codec.h"
#include "net/client.h"
#include "net/discovery.h"
#include "net/host.h"
#include "net/relay.h"
#include "net/saved_host.h"
#include "net/watcher.h"

namespace vk::net {

// One value behind its own lock: read and written with
// base::MutexLock hold(field.mutex) held, or through the calls below.
// The joined computer's connection to the host, shared by the router's
// exchanges and the commands that read, replace or leave it.
struct Joined {
  explicit Joined(client::Client c) : client(std::move(c)) {}
  // Held for one whole remote exchange, so one joined computer's remote
  // operations run one at a time and replies cannot cross.
  base::Mutex exchanging;
  client::Client client VK_GUARDED_BY(exchanging);
  // Set, and the socket shut, when this computer leaves: an exchange in
  // flight then fails at once and the router knows why.
  std::atomic<bool> left{false};
  // Without the lock: the one call the client takes from another thread
  // (client::Client::cut).
  void leave() VK_NO_THREAD_SAFETY_ANALYSIS {
    left = true;
    client.cut();
  }
  // The same cut when the connection is found lost from elsewhere (its
  // watch ended): an exchange in flight fails at once as broken.
  void lose() VK_NO_THREAD_SAFETY_ANALYSIS { client.cut(); }
};

template <class T>
struct Locked {
  base::Mutex mutex;
  T value VK_GUARDED_BY(mutex){};

  // Takes the value out, leaving the field empty; the lock is released on
  // return, so the caller drops what it took with no lock held.
  T take() {
    base::MutexLock hold(mutex);
    return std::exchange(value, T{});
  }
  T copy() {
    base::MutexLock hold(mutex);
    return value;
  }
  void put(T v) {
    T old;
    {
      base::MutexLock hold(mutex);
      old = std::exchange(value, std::move(v));
    }
  }
};

class MultiUser {
 public:
  MultiUser() = default;
  MultiUser(const MultiUser&) = delete;
  MultiUser& operator=(const MultiUser&) = delete;
  // Stops hosting and leaves, in the order stop_hosting and
  // disconnect_from_host would.
  ~MultiUser();

  Locked<std::unique_ptr<host::RunningHost>> running;
  Locked<std::shared_ptr<host::HostState>> host;
  Locked<std::shared_ptr<Joined>> client;
  Locked<std::optional<std::string>> signed_in_as;
  Locked<std::optional<std::string>> connected_to;
  Locked<std::optional<std::string>> lost_reason;
  Locked<std::unique_ptr<discovery::Advertisement>> advertisement;
  Locked<std::unique_ptr<client::Watcher>> watcher;
  Locked<std::unique_ptr<Relay>> relay;
};

// The state's sharing state (made on first use, kept for the state's life).
MultiUser& multi_user(commands::AppState& state);

// What the hosting and joining commands answer, as the interface reads it:
// exactly these keys in this order, absent values as null.
struct HostingStatus {
  bool hosting = false;
  std::optional<std::string> address;  // the first of addresses
  std::vector<std::string> addresses;
  std::optional<std::string> fingerprint;         // 64 lower-case hexadecimal digits
  std::optional<std::string> fingerprint_groups;  // "ABCD EF01 ..."
  bool pairing = false;
  bool connected = false;
  std::optional<std::string> signed_in_as;
  std::optional<std::string> connected_to;
  std::optional<SavedHostView> saved_host;  // never its device token
  bool lost = false;                        // whether lost_reason is set
  std::optional<std::string> lost_reason;
  std::vector<host::Seat> connected_people;
  static const models::FieldTable<HostingStatus>& fields();

  models::OrderedJson to_json() const;
};

// Reads the fields one at a time, each under its own lock. Never fails: a
// saved host that cannot be read shows as none.
HostingStatus status_of(commands::AppState& state);

}  // namespace vk::net
