// Maintenance: the sign that closes the budget for maintenance, in memory
// only (each start of the program begins open).
//
// ClosedSign names who closed the budget and when. JSON (sorted, as every
// result): {"closed_at": RFC 3339 UTC, "closed_by": name, "closed_by_id": id}.
//
// One mutex guards the sign; it is held only to set, clear or copy it, and
// no other lock is taken while it is held. Nothing here fails.
#pragma once

#include <optional>
#include <string>

#include "base/mutex.h"
#include "boundary/actor.h"
#include "models/record_codec.h"
#include "models/timestamp.h"

namespace vk::boundary {

struct ClosedSign {
  std::string closed_by;
  std::string closed_by_id;
  models::Timestamp closed_at;

  bool operator==(const ClosedSign&) const = default;
  static const models::FieldTable<ClosedSign>& fields();
};

class Maintenance {
 public:
  Maintenance() = default;
  Maintenance(const Maintenance&) = delete;
  Maintenance& operator=(const Maintenance&) = delete;

  // Sets the actor's sign (closed now, by Timestamp::now) and returns true;
  // when a sign is already set, leaves it as it is and returns false.
  bool close(const Actor& actor);
  // Removes the sign; true when there was one.
  bool reopen();
  // A copy of the sign, or nothing when the budget is open.
  std::optional<ClosedSign> status() const;

 private:
  mutable base::Mutex mu_;
  std::optional<ClosedSign> sign_ VK_GUARDED_BY(mu_);
};

}  // namespace vk::boundary
