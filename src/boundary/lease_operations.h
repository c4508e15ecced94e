// The bodies of the four lease operations, which their handlers run with the
// call's actor and the shared state, and the announcement of freed leases
// that every caller of a bulk release makes.
//
// Arguments: LeaseArgs {"kind", "recordId"} (both required) for taking,
// renewing and releasing; HoldersArgs {"kind"} for listing. Kinds are the
// exact lower-case words "account", "budget", "category", "goal".
//
// Each body throws BoundaryError: invalid (malformed arguments, a record id
// of more than 200 characters), denied (write on the kind's area for taking,
// renewing and releasing; read for listing), busy (another person's live
// lease). The table's lock is released before any notice is published.
#pragma once

#include <string>
#include <vector>

#include "boundary/actor.h"
#include "boundary/boundary_error.h"
#include "boundary/lease_table.h"
#include "boundary/news.h"
#include "boundary/shared_state.h"
#include "models/record_codec.h"

namespace vk::boundary {

struct LeaseArgs {
  LeaseKind kind = LeaseKind::Account;
  std::string record_id;
  static const models::FieldTable<LeaseArgs>& fields();
};

struct HoldersArgs {
  LeaseKind kind = LeaseKind::Account;
  static const models::FieldTable<HoldersArgs>& fields();
};

namespace leases {

// Decodes LeaseArgs and requires write on the kind's area.
LeaseKey gate(const Actor& actor, const models::Json& args);

// {"held": true}; publishes record_busy naming the actor on every success,
// a refresh of the actor's own lease included.
models::Json acquire(SharedState& shared, const Actor& actor, const models::Json& args);
// {"held": true}; publishes nothing, also when the renewal took the lease anew.
models::Json renew(SharedState& shared, const Actor& actor, const models::Json& args);
// {"held": false} in every case; publishes record_freed when a lease of the
// actor was removed.
models::Json release(SharedState& shared, const Actor& actor, const models::Json& args);
// The live leases of the kind as a list of Holder objects.
models::Json holders(SharedState& shared, const Actor& actor, const models::Json& args);

// Publishes one record_freed per key, with the kind's area and word.
void announce_freed(News& news, const std::vector<LeaseKey>& keys);

}  // namespace leases
}  // namespace vk::boundary
