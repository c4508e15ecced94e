#include "net/places.h"

#include <sys/socket.h>

namespace vk::net::host {

std::map<uint64_t, Places::Entry>::iterator Places::oldest_of(const std::string& peer) {
  auto best = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->second.evictable && it->second.peer == peer &&
        (best == entries_.end() || it->second.order < best->second.order))
      best = it;
  return best;
}

void Places::evict(std::map<uint64_t, Entry>::iterator it) {
  ::shutdown(it->second.fd, SHUT_RDWR);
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
      auto victim = oldest_of(peer);
      if (victim == entries_.end()) return false;
      evict(victim);
    } else if (entries_.size() >= max_ || make_room) {
      // The address holding the most places among those with one to give.
      std::string busiest;
      size_t most = 0;
      for (const auto& [address, count] : by_peer_) {
        if (count <= most) continue;
        if (oldest_of(address) == entries_.end()) continue;
        busiest = address;
        most = count;
      }
      if (most == 0 || (!take_own_ && most <= mine)) return false;
      evict(oldest_of(busiest));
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

size_t Places::size() const {
  base::MutexLock lock(mu_);
  return entries_.size();
}

uint64_t Places::evicted() const {
  base::MutexLock lock(mu_);
  return evicted_;
}

}  // namespace vk::net::host
