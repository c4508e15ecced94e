#include "net/places.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cmath>

#include "net/live_connections.h"

namespace vk::net::host {

std::map<uint64_t, Places::Entry>::iterator Places::oldest_of(const std::string& peer) {
  auto best = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->second.evictable && it->second.peer == peer &&
        (best == entries_.end() || it->second.order < best->second.order))
      best = it;
  return best;
}

double Places::churn_of(const std::string& peer, Clock::time_point now) const {
  auto it = churn_.find(peer);
  if (it == churn_.end()) return 0;
  const double halves = std::chrono::duration<double>(now - it->second.at) / kChurnHalfLife;
  return it->second.score * std::exp2(-halves);
}

namespace {

// Whether a connection past its handshake has sent what its thread has not
// read yet: a request, perhaps a pairing. Before the handshake's end the
// socket holds the handshake's own bytes, which tell nothing.
bool unread(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0;
}

}  // namespace

std::map<uint64_t, Places::Entry>::iterator Places::victim(const std::string& peer) {
  const auto now = Clock::now();
  auto best = entries_.end();
  double best_churn = 0;
  bool best_asking = false;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    const Entry& e = it->second;
    if (!e.evictable) continue;
    if (socket_ended(e.fd)) return it;
    if (!take_own_ && e.peer == peer) continue;
    const double churn = churn_of(e.peer, now);
    const bool asking = e.stage == Stage::Heard || (e.stage == Stage::Shaken && unread(e.fd));
    if (best != entries_.end()) {
      const Entry& b = best->second;
      if (asking != best_asking) {
        if (asking) continue;
      } else if (churn != best_churn) {
        if (churn < best_churn) continue;
      } else if (e.stage != b.stage) {
        if (e.stage > b.stage) continue;
      } else if (e.order > b.order) {
        continue;
      }
    }
    best = it;
    best_churn = churn;
    best_asking = asking;
  }
  return best;
}

void Places::evict(std::map<uint64_t, Entry>::iterator it) {
  // A computer's connection that paired and was closed is no re-opening.
  const bool counted = it->second.stage != Stage::Heard || !socket_ended(it->second.fd);
  ::shutdown(it->second.fd, SHUT_RDWR);
  const auto now = Clock::now();
  if (counted) churn_[it->second.peer] = Churn{churn_of(it->second.peer, now) + 1, now};
  // A loop, not erase_if: the lock analysis cannot see a lambda runs under mu_.
  if (churn_.size() > kChurnKept)
    for (auto c = churn_.begin(); c != churn_.end();)
      c = churn_of(c->first, now) < 1 ? churn_.erase(c) : std::next(c);
  if (churn_.size() > kChurnKept) churn_.clear();  // a flood of addresses: start afresh
  auto p = by_peer_.find(it->second.peer);
  if (p != by_peer_.end() && --p->second == 0) by_peer_.erase(p);
  entries_.erase(it);
  ++evicted_;
}

bool Places::admit(uint64_t id, const std::string& peer, int fd, bool force, bool make_room) {
  base::MutexLock lock(mu_);
  auto mine_it = by_peer_.find(peer);
  const size_t mine = mine_it == by_peer_.end() ? 0 : mine_it->second;
  if (!force) {
    if (mine >= max_per_peer_) {
      if (!take_own_) return false;
      auto own = oldest_of(peer);
      if (own == entries_.end()) return false;
      evict(own);
    } else if (entries_.size() >= max_ || make_room) {
      auto chosen = victim(peer);
      if (chosen == entries_.end()) return false;
      evict(chosen);
    }
  }
  entries_[id] = Entry{peer, next_order_++, fd};
  ++by_peer_[peer];
  return true;
}

void Places::release(uint64_t id) {
  base::MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  auto p = by_peer_.find(it->second.peer);
  if (p != by_peer_.end() && --p->second == 0) by_peer_.erase(p);
  entries_.erase(it);
}

void Places::set_evictable(uint64_t id, bool evictable) {
  base::MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it != entries_.end()) it->second.evictable = evictable;
}

void Places::set_stage(uint64_t id, Stage stage) {
  base::MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  it->second.stage = stage;
  // An address that pairs or signs in is a computer at work, not one
  // re-opening what gave way: its past evictions no longer count, and for a
  // while (the count's halving) its handshakes give way after those of
  // addresses never evicted. While its count stood, one eviction of its
  // handshake on a slow host made it the first to give way to each later
  // newcomer, and its next pairings were cut one after another; with the
  // count merely cleared, its next sign-in's handshake, the oldest among
  // a flood's that were never evicted either, still gave way.
  if (stage == Stage::Heard) churn_[it->second.peer] = Churn{-1, Clock::now()};
}

size_t Places::size() const {
  base::MutexLock lock(mu_);
  return entries_.size();
}

uint64_t Places::evicted() const {
  base::MutexLock lock(mu_);
  return evicted_;
}

}  // namespace vk::net::host
