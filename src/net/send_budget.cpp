/*
 * Shares out two fixed amounts of bytes, one per pool, among keys. A caller gets a charge from
 * try_take or take and later hands that same charge, key and pool to give, which wakes the waiters
 * to judge again whose turn it is. One mutex covers both pools and the waiting list, because turns
 * depend on a key's replies across both. After close, both ways of taking return 0, while give
 * still works down what is held.
 */
#include "net/send_budget.h"

#include <algorithm>

namespace vk::net::host {

uint64_t SendBudget::charge_of(uint64_t size, Pool pool) const {
  // With a capacity of 100, a size of 80 is charged 50 and a size of 0 is charged 1. A charge is
  // never 0, which leaves 0 free to mean that nothing was taken.
  return std::clamp<uint64_t>(size, 1, std::max<uint64_t>(state(pool).capacity / 2, 1));
}

uint64_t SendBudget::held_by(const PoolState& p, std::string_view key) {
  auto it = p.by_key.find(key);
  return it == p.by_key.end() ? 0 : it->second;
}

bool SendBudget::fits(const PoolState& p, std::string_view key, uint64_t charge) const {
  // With a capacity of 100, a key holding 30 is refused another 30 even in an otherwise empty
  // pool, since 60 is over its half.
  return p.held + charge <= p.capacity &&
         held_by(p, key) + charge <= std::max<uint64_t>(p.capacity / 2, 1);
}

uint64_t SendBudget::replies_of(std::string_view key) const {
  uint64_t n = 0;
  for (const PoolState& p : pools_) {
    auto it = p.holds_by_key.find(key);
    if (it != p.holds_by_key.end()) n += it->second;
  }
  for (const Waiter* w : waiting_) n += w->key == key;
  return n;
}

bool SendBudget::first(const Waiter* me) const {
  const PoolState& p = state(me->pool);
  const Waiter* best = nullptr;
  std::pair<uint64_t, uint64_t> least{UINT64_MAX, UINT64_MAX};
  for (const Waiter* w : waiting_) {
    // Waiters that do not fit are passed over, so a key already at its half does not hold up those
    // behind it. The strict comparison below leaves a tie with the earlier arrival.
    if (w->pool != me->pool || !fits(p, w->key, w->charge)) continue;
    const std::pair<uint64_t, uint64_t> load{replies_of(w->key), held_by(p, w->key)};
    if (load < least) {
      least = load;
      best = w;
    }
  }
  return best == me;
}

bool SendBudget::waiting_in(Pool pool) const {
  return std::any_of(waiting_.begin(), waiting_.end(),
                     [&](const Waiter* w) { return w->pool == pool; });
}

void SendBudget::count(PoolState& p, std::string_view key, uint64_t charge) {
  p.held += charge;
  p.peak = std::max(p.peak, p.held);
  auto it = p.by_key.find(key);
  if (it == p.by_key.end())
    p.by_key.emplace(std::string(key), charge);
  else
    it->second += charge;
  auto h = p.holds_by_key.find(key);
  if (h == p.holds_by_key.end())
    p.holds_by_key.emplace(std::string(key), 1);
  else
    ++h->second;
}

uint64_t SendBudget::try_take(std::string_view key, uint64_t size, Pool pool) {
  const uint64_t charge = charge_of(size, pool);
  base::MutexLock lock(mu_);
  PoolState& p = state(pool);
  // Refuses while anyone waits in this pool, even if this charge would fit, so a newcomer cannot
  // overtake the queue.
  if (closed_ || !fits(p, key, charge) || waiting_in(pool)) return 0;
  count(p, key, charge);
  return charge;
}

uint64_t SendBudget::take(std::string_view key, uint64_t size, Pool pool) {
  const uint64_t charge = charge_of(size, pool);
  base::MutexLock lock(mu_);
  const Waiter me{key, charge, pool};
  // The list points at this stack object and its borrowed key, so the entry must be removed before
  // returning, on close as well.
  waiting_.push_back(&me);
  given_.wait(lock, [&]() VK_REQUIRES(mu_) { return closed_ || first(&me); });
  waiting_.remove(&me);
  if (closed_) return 0;
  count(state(pool), key, charge);
  // The next in line may fit beside this one.
  given_.notify_all();
  return charge;
}

void SendBudget::give(std::string_view key, uint64_t charge, Pool pool) {
  // A charge of 0 comes from a take that got nothing; going on would lower the key's count of
  // holds for a reply never counted.
  if (charge == 0) return;
  {
    base::MutexLock lock(mu_);
    PoolState& p = state(pool);
    p.held -= std::min(p.held, charge);
    auto it = p.by_key.find(key);
    if (it != p.by_key.end()) {
      it->second -= std::min(it->second, charge);
      if (it->second == 0) p.by_key.erase(it);
    }
    auto h = p.holds_by_key.find(key);
    if (h != p.holds_by_key.end() && --h->second == 0) p.holds_by_key.erase(h);
  }
  // Wakes all, not one: the turn may belong to any single waiter, and another woken alone would go
  // back to sleep with the room unused.
  given_.notify_all();
}

void SendBudget::close() {
  {
    base::MutexLock lock(mu_);
    closed_ = true;
  }
  given_.notify_all();
}

uint64_t SendBudget::expected(std::string_view operation) const {
  base::MutexLock lock(mu_);
  auto it = largest_.find(operation);
  return it == largest_.end() ? 0 : it->second;
}

void SendBudget::note(std::string_view operation, uint64_t size) {
  base::MutexLock lock(mu_);
  auto it = largest_.find(operation);
  if (it == largest_.end())
    largest_.emplace(std::string(operation), size);
  else
    it->second = std::max(it->second, size);
}

uint64_t SendBudget::peak(Pool pool) const {
  base::MutexLock lock(mu_);
  return state(pool).peak;
}

size_t SendBudget::waiting() const {
  base::MutexLock lock(mu_);
  return waiting_.size();
}

}  // namespace vk::net::host
