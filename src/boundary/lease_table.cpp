/*
 * Keeps edit leases in one hash map from record id and kind to holder and expiry. Taking and
 * renewing both check the id before locking, look the key up, refuse while another actor's lease
 * is live, and otherwise write the entry through store_locked, which also sweeps out expired
 * entries. The bulk releases differ only in the test they hand to remove_if. Expiry is judged by
 * the time the caller passes in, and the releases do not look at it.
 */
#include "boundary/lease_table.h"

#include <algorithm>

#include "boundary/boundary_error.h"

namespace vk::boundary {
namespace {

// Counts UTF-8 characters by leaving out continuation bytes (10xxxxxx): of the two bytes C3 A9
// only C3 counts, giving 1. Malformed text is counted the same way, without an error.
size_t utf8_chars(const std::string& s) {
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

Area area_of(LeaseKind kind) {
  switch (kind) {
    case LeaseKind::Account:
      return Area::Money;
    case LeaseKind::Budget:
      return Area::Planning;
    case LeaseKind::Category:
      return Area::Structure;
    case LeaseKind::Goal:
      return Area::Planning;
  }
  // Reached only by a value outside the four enumerators, such as one made by a cast.
  return Area::Money;
}

const models::FieldTable<Holder>& Holder::fields() {
  static const models::FieldTable<Holder> s("Holder",
                                            {
                                                models::field("recordId", &Holder::record_id),
                                                models::field("holder", &Holder::holder),
                                            });
  return s;
}

// The kind adds 0 to 3, so leases of different kinds on one id hash apart. LeaseKey's equality
// still decides a match.
size_t Leases::KeyHash::operator()(const LeaseKey& k) const {
  return std::hash<std::string>()(k.record_id) * 31 + static_cast<size_t>(k.kind);
}

// Between 201 and 800 bytes the characters are counted: 300 bytes holding 150 two-byte characters
// pass, 300 ASCII letters throw.
void Leases::check_record_id(const std::string& id) {
  // No text of at most 200 bytes has more than 200 characters, and none of
  // more than 800 bytes has at most 200.
  if (id.size() > kMaxRecordIdChars &&
      (id.size() > 4 * kMaxRecordIdChars || utf8_chars(id) > kMaxRecordIdChars))
    throw BoundaryError::record_id_too_long(kMaxRecordIdChars);
}

Leases::Leases(SteadyClock clock) : clock_(std::move(clock)) {}

SteadyTime Leases::now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

// Writes over whatever the key holds, so the caller must already have ruled out another actor's
// live lease under the same hold of the lock.
void Leases::store_locked(const LeaseKey& key, const Actor& actor, SteadyTime now) {
  auto it = table_.find(key);
  if (it == table_.end()) {
    // Only new keys grow the table, so only they pay for a sweep, and only
    // once the table has doubled since the last one.
    if (table_.size() >= sweep_at_) {
      std::erase_if(table_, [now](const auto& entry) { return entry.second.expires <= now; });
      // With 100 entries left the next sweep waits for 200, with 10 left for 64, so a full scan is
      // paid for by many new keys.
      sweep_at_ = std::max<size_t>(64, 2 * table_.size());
    }
    it = table_.emplace(key, Held{}).first;
  }
  // The whole entry is replaced, so taking a lease again also records the actor's present display
  // name.
  it->second = Held{actor.id, actor.is_owner, actor.display_name, now + kTerm};
}

void Leases::acquire(const LeaseKey& key, const Actor& actor, SteadyTime now) {
  check_record_id(key.record_id);
  base::MutexLock lock(mu_);
  // The check and the store share one hold of the lock, so two actors cannot both find the key
  // free. A lease taken at 0 s blocks others at 59 s but no longer at 60 s.
  auto it = table_.find(key);
  if (it != table_.end() && now < it->second.expires && !it->second.held_by(actor))
    throw BoundaryError::busy(std::string(record_word(key.kind)), it->second.holder_name);
  store_locked(key, actor, now);
}

void Leases::renew(const LeaseKey& key, const Actor& actor, SteadyTime now) {
  check_record_id(key.record_id);
  base::MutexLock lock(mu_);
  auto it = table_.find(key);
  if (it != table_.end()) {
    // Tested before the expiry, so an actor's own lapsed lease is revived in place as long as
    // nobody else has replaced it.
    if (it->second.held_by(actor)) {
      it->second.expires = now + kTerm;
      return;
    }
    if (now < it->second.expires)
      throw BoundaryError::busy(std::string(record_word(key.kind)), it->second.holder_name);
  }
  store_locked(key, actor, now);
}

bool Leases::release(const LeaseKey& key, const Actor& actor) {
  base::MutexLock lock(mu_);
  auto it = table_.find(key);
  // False does not tell a missing key from one held by somebody else.
  if (it == table_.end() || !it->second.held_by(actor)) return false;
  table_.erase(it);
  return true;
}

std::vector<Holder> Leases::held_of_kind(LeaseKind kind, SteadyTime now) const {
  base::MutexLock lock(mu_);
  std::vector<Holder> out;
  for (const auto& [key, held] : table_)
    if (key.kind == kind && now < held.expires) out.push_back({key.record_id, held.holder_name});
  return out;
}

// pred runs with mu_ held, so it must be brief and must not call back into this table.
template <class Pred>
std::vector<LeaseKey> Leases::remove_if(Pred pred) {
  base::MutexLock lock(mu_);
  std::vector<LeaseKey> out;
  for (auto it = table_.begin(); it != table_.end();) {
    if (pred(it->first, it->second)) {
      // The key is copied out before the erase destroys it. erase returns the next entry, so the
      // loop steps on by itself only when nothing was removed.
      out.push_back(it->first);
      it = table_.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

std::vector<LeaseKey> Leases::release_all_of_kind(LeaseKind kind, const Actor& actor) {
  return remove_if(
      [&](const LeaseKey& k, const Held& h) { return k.kind == kind && h.held_by(actor); });
}

std::vector<LeaseKey> Leases::release_user(const std::string& user_id) {
  return remove_if([&](const LeaseKey&, const Held& h) { return h.holder_id == user_id; });
}

std::vector<LeaseKey> Leases::release_everything_for(const Actor& actor) {
  return remove_if([&](const LeaseKey&, const Held& h) { return h.held_by(actor); });
}

size_t Leases::size() const {
  base::MutexLock lock(mu_);
  return table_.size();
}

}  // namespace vk::boundary
