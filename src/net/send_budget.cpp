#include "net/send_budget.h"

#include <algorithm>

namespace vk::net::host {

uint64_t SendBudget::charge_of(uint64_t size) const {
  return std::clamp<uint64_t>(size, 1, std::max<uint64_t>(capacity_ / 2, 1));
}

uint64_t SendBudget::held_by(std::string_view key) const {
  auto it = by_key_.find(key);
  return it == by_key_.end() ? 0 : it->second;
}

bool SendBudget::fits(std::string_view key, uint64_t charge) const {
  return held_ + charge <= capacity_ &&
         held_by(key) + charge <= std::max<uint64_t>(capacity_ / 2, 1);
}

bool SendBudget::first(const Waiter* me) const {
  const Waiter* best = nullptr;
  uint64_t least = UINT64_MAX;
  for (const Waiter* w : waiting_) {
    if (!fits(w->key, w->charge)) continue;
    const uint64_t held = held_by(w->key);
    if (held < least) {
      least = held;
      best = w;
    }
  }
  return best == me;
}

void SendBudget::count(std::string_view key, uint64_t charge) {
  held_ += charge;
  peak_ = std::max(peak_, held_);
  auto it = by_key_.find(key);
  if (it == by_key_.end())
    by_key_.emplace(std::string(key), charge);
  else
    it->second += charge;
}

uint64_t SendBudget::try_take(std::string_view key, uint64_t size) {
  const uint64_t charge = charge_of(size);
  base::MutexLock lock(mu_);
  if (closed_ || !fits(key, charge) || !waiting_.empty()) return 0;
  count(key, charge);
  return charge;
}

uint64_t SendBudget::take(std::string_view key, uint64_t size) {
  const uint64_t charge = charge_of(size);
  base::MutexLock lock(mu_);
  const Waiter me{key, charge};
  waiting_.push_back(&me);
  given_.wait(lock, [&]() VK_REQUIRES(mu_) { return closed_ || first(&me); });
  waiting_.remove(&me);
  if (closed_) return 0;
  count(key, charge);
  // The next in line may fit beside this one.
  given_.notify_all();
  return charge;
}

void SendBudget::give(std::string_view key, uint64_t charge) {
  if (charge == 0) return;
  {
    base::MutexLock lock(mu_);
    held_ -= std::min(held_, charge);
    auto it = by_key_.find(key);
    if (it != by_key_.end()) {
      it->second -= std::min(it->second, charge);
      if (it->second == 0) by_key_.erase(it);
    }
  }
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

uint64_t SendBudget::peak() const {
  base::MutexLock lock(mu_);
  return peak_;
}

}  // namespace vk::net::host
