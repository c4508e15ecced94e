/*
 * Holds at most one closing sign in an optional. Testing and changing it happen in one hold of the
 * mutex, so of several racing callers just one is told that it made the change.
 */
#include "boundary/maintenance_sign.h"

namespace vk::boundary {

const models::FieldTable<ClosedSign>& ClosedSign::fields() {
  static const models::FieldTable<ClosedSign> s(
      "ClosedSign", {
                        models::field("closed_by", &ClosedSign::closed_by),
                        models::field("closed_by_id", &ClosedSign::closed_by_id),
                        models::field("closed_at", &ClosedSign::closed_at),
                    });
  return s;
}

bool Maintenance::close(const Actor& actor) {
  // Read the clock before taking the lock: it may be a test's function.
  ClosedSign sign{actor.display_name, actor.id, models::Timestamp::now()};
  base::MutexLock lock(mu_);
  // The same actor closing again is also turned away, so the first closing time stands.
  if (sign_) return false;
  sign_ = std::move(sign);
  return true;
}

bool Maintenance::reopen() {
  base::MutexLock lock(mu_);
  bool was_closed = sign_.has_value();
  sign_.reset();
  return was_closed;
}

std::optional<ClosedSign> Maintenance::status() const {
  base::MutexLock lock(mu_);
  // The copy stays valid for the caller whatever a later reopen does.
  return sign_;
}

}  // namespace vk::boundary
