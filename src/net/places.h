// Places: a bounded number of places for the hosting computer's connections
// of one sort (those not signed in, or those being told the host is busy),
// counted per peer address, so that no few addresses can take them all.
//
// A newcomer over the bound may take the place of a connection already in,
// one that may be evicted (set_evictable) from another address (or, with
// take_own, from any address; then also the newcomer's own oldest when its
// address is at its bound, max_per_peer, which keeps any one address from
// holding more). One that has already ended (its socket shut down, by the
// watchdog or a stop, or closed by its peer) and waits only for its thread
// to give its place up goes first, of any address: that costs no one
// anything. Of the others, the one evicted is the first by: whether it has
// sent a pairing or a sign-in, or, past its handshake, has bytes in its
// socket that its thread has not read yet (either may be under way: such
// ones go last), then how often its address has been evicted of late (a
// count that halves every 10 seconds: addresses that keep re-opening what
// gave way go first; a pairing or a sign-in from an address sets its
// count below nought, so that its next handshakes go after those of
// addresses never evicted, and an ended one that had sent either adds
// nothing to it), then
// its stage (one that has shaken hands and said nothing, before one still
// shaking hands), then age, oldest first. The address's text never
// decides: when each of 40 addresses held one connection, re-opened as it
// was closed, the first address in text order lost its pairings mid-way.
// Under such churn few connections finish their handshake before the next
// newcomer comes, so neither age nor stage alone spares a real computer's
// handshake. Nor does the count alone: it gathers on the addresses evicted
// first, and a third of those 40 went on never evicted, as the real
// computer had not been. On a slow host (2 cores, the sanitizer build) two
// things then cut its pairings. It sends its pairing as soon as its
// handshake ends, and its thread had not read it when the next newcomer
// came: it looked idle and, the oldest of those idle, gave way. And the
// places filled with connections the watchdog had already cut, next to the
// ones their addresses had re-opened, so that a handshake under way was the
// oldest of the rest; the cut ones going first, their addresses' counts
// rise and the re-opened ones follow them.
// The one evicted has its socket shut down in both directions, which fails
// its pending read or handshake; its place is the newcomer's at once.
//
// A connection's descriptor is only touched (shut down) while its entry is
// here, under the lock; its owner releases the entry before closing it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "base/mutex.h"

namespace vk::net::host {

class Places {
 public:
  Places(size_t max, size_t max_per_peer, bool take_own)
      : max_(max), max_per_peer_(max_per_peer), take_own_(take_own) {}
  Places(const Places&) = delete;
  Places& operator=(const Places&) = delete;

  // Gives the connection `id` from `peer` (socket `fd`) a place, evicting
  // another as above when the bounds are reached; false when none can be
  // had (nothing is counted then). Forced: always given, evicting nobody.
  // make_room: someone is evicted as though the bound were reached (for a
  // newcomer at a host full of other connections).
  bool admit(uint64_t id, const std::string& peer, int fd, bool force = false,
             bool make_room = false);
  // Gives up the connection's place; nothing when it has none (evicted).
  void release(uint64_t id);
  // Whether the connection may be evicted (new entries may).
  void set_evictable(uint64_t id, bool evictable);
  // How far the connection has come; new entries are Accepted. Shaken:
  // past the handshake, with nothing its thread took from the socket left
  // unread (a request read ahead with the handshake is not seen here).
  // Heard also clears the churn of the connection's address.
  enum class Stage : uint8_t { Shaken = 0, Accepted = 1, Heard = 2 };  // eviction order
  void set_stage(uint64_t id, Stage stage);

  size_t size() const;
  uint64_t evicted() const;

 private:
  struct Entry {
    std::string peer;
    uint64_t order;  // arrival: lower is older
    int fd;
    bool evictable = true;
    Stage stage = Stage::Accepted;
  };
  // The oldest evictable entry of `peer`, or end().
  std::map<uint64_t, Entry>::iterator oldest_of(const std::string& peer) VK_REQUIRES(mu_);
  // The entry to evict for a newcomer from `peer`, by the order above, or
  // end().
  std::map<uint64_t, Entry>::iterator victim(const std::string& peer) VK_REQUIRES(mu_);
  void evict(std::map<uint64_t, Entry>::iterator it) VK_REQUIRES(mu_);

  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::duration<double> kChurnHalfLife{10.0};
  static constexpr size_t kChurnKept = 1024;  // addresses remembered at most
  struct Churn {
    double score;  // evictions, halved every kChurnHalfLife
    Clock::time_point at;
  };
  double churn_of(const std::string& peer, Clock::time_point now) const VK_REQUIRES(mu_);

  const size_t max_;
  const size_t max_per_peer_;
  const bool take_own_;
  mutable base::Mutex mu_;
  uint64_t next_order_ VK_GUARDED_BY(mu_) = 0;
  uint64_t evicted_ VK_GUARDED_BY(mu_) = 0;
  std::map<uint64_t, Entry> entries_ VK_GUARDED_BY(mu_);
  std::map<std::string, size_t, std::less<>> by_peer_ VK_GUARDED_BY(mu_);
  std::map<std::string, Churn, std::less<>> churn_ VK_GUARDED_BY(mu_);
};

}  // namespace vk::net::host
