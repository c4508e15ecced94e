// Leases: the table of edit leases, in memory only.
//
// A lease is keyed by (record id, kind); the store is not consulted, so any
// id up to 200 characters may be leased (a longer one is refused as invalid).
// It belongs to the actor whose id and owner flag it recorded (the display
// name plays no part in identity), and is live while the time is strictly
// before its expiry, 60 seconds after it was last taken or renewed. Expired
// leases are skipped by listings and treated as free by taking and renewing;
// they stay until replaced or removed, except that taking or renewing a new
// key from time to time drops every expired lease, which keeps the table at
// most about twice the number of live leases (never below 64 before a sweep).
//
// Times come from the caller (`now`), normally now() of the table's clock, a
// steady clock unless a test passes its own. One mutex guards the table; each
// call holds it for its own work only and takes no other lock meanwhile, so
// notices are published by the callers after it returns.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/mutex.h"
#include "boundary/actor.h"
#include "boundary/area.h"
#include "boundary/boundary_error.h"
#include "models/record_codec.h"

namespace vk::boundary {

// The four kinds of record that can be leased.
enum class LeaseKind { Account, Budget, Category, Goal };

}  // namespace vk::boundary

namespace vk::models {
template <>
struct EnumTraits<vk::boundary::LeaseKind> {
  static constexpr const char* type_name = "LeaseKind";
  static constexpr std::array names{"account", "budget", "category", "goal"};
  static constexpr vk::boundary::LeaseKind fallback = vk::boundary::LeaseKind::Account;
};
}  // namespace vk::models

namespace vk::boundary {

// The kind's lower-case word: its JSON name and its record word.
inline std::string_view record_word(LeaseKind kind) { return models::to_str(kind); }
// account: money; budget, goal: planning; category: structure.
Area area_of(LeaseKind kind);

struct LeaseKey {
  std::string record_id;
  LeaseKind kind = LeaseKind::Account;
  bool operator==(const LeaseKey&) const = default;
};

using SteadyTime = std::chrono::steady_clock::time_point;
using SteadyClock = std::function<SteadyTime()>;

// One entry of a listing. JSON (sorted): {"holder": name, "recordId": id}.
struct Holder {
  std::string record_id;
  std::string holder;
  bool operator==(const Holder&) const = default;
  static const models::FieldTable<Holder>& fields();
};

class Leases {
 public:
  static constexpr std::chrono::seconds kTerm{60};
  static constexpr size_t kMaxRecordIdChars = 200;

  // An empty clock means std::chrono::steady_clock::now.
  explicit Leases(SteadyClock clock = {});
  Leases(const Leases&) = delete;
  Leases& operator=(const Leases&) = delete;

  SteadyTime now() const;

  // Throws BoundaryError invalid for an id of more than 200 characters.
  static void check_record_id(const std::string& record_id);

  // Takes or refreshes the lease for the actor. Throws BoundaryError busy
  // (another actor's live lease; nothing changes) or invalid (id too long).
  void acquire(const LeaseKey& key, const Actor& actor, SteadyTime now);
  // Extends the actor's own lease, live or expired, keeping its name; takes
  // the key anew when it is free or another actor's lease has expired.
  // Throws busy or invalid as acquire does.
  void renew(const LeaseKey& key, const Actor& actor, SteadyTime now);
  // Removes the actor's own lease, live or expired; true when one was removed.
  bool release(const LeaseKey& key, const Actor& actor);

  // Every live lease of the kind, whoever holds it, in table order.
  std::vector<Holder> held_of_kind(LeaseKind kind, SteadyTime now) const;

  // The bulk releases remove and return leases live or expired: of one kind
  // held by the actor; held by anyone with that id (any owner flag); of any
  // kind held by the actor.
  std::vector<LeaseKey> release_all_of_kind(LeaseKind kind, const Actor& actor);
  std::vector<LeaseKey> release_user(const std::string& user_id);
  std::vector<LeaseKey> release_everything_for(const Actor& actor);

  // Entries in the table, expired ones included.
  size_t size() const;

 private:
  struct Held {
    std::string holder_id;
    bool holder_is_owner = false;
    std::string holder_name;
    SteadyTime expires;
    bool held_by(const Actor& a) const {
      return holder_id == a.id && holder_is_owner == a.is_owner;
    }
  };
  struct KeyHash {
    size_t operator()(const LeaseKey& k) const;
  };
  using Table = std::unordered_map<LeaseKey, Held, KeyHash>;

  void store_locked(const LeaseKey& key, const Actor& actor, SteadyTime now) VK_REQUIRES(mu_);
  template <class Pred>
  std::vector<LeaseKey> remove_if(Pred pred);

  SteadyClock clock_;
  mutable base::Mutex mu_;
  Table table_ VK_GUARDED_BY(mu_);
  size_t sweep_at_ VK_GUARDED_BY(mu_) = 64;
};

}  // namespace vk::boundary
