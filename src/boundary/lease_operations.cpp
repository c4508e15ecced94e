/*
 * Taking, renewing and releasing first pass gate, which turns the arguments into a checked
 * LeaseKey; listing does its own decoding and asks only for read access. The lease table is
 * changed before anything is published, so a call the table refuses by throwing announces nothing.
 */
#include "boundary/lease_operations.h"

#include "boundary/arguments.h"
#include "boundary/boundary_error.h"
#include "models/acknowledgement.h"

namespace vk::boundary {

const models::FieldTable<LeaseArgs>& LeaseArgs::fields() {
  static const models::FieldTable<LeaseArgs> s("LeaseArgs",
                                               {
                                                   models::field("kind", &LeaseArgs::kind),
                                                   models::field("recordId", &LeaseArgs::record_id),
                                               });
  return s;
}

const models::FieldTable<HoldersArgs>& HoldersArgs::fields() {
  static const models::FieldTable<HoldersArgs> s("HoldersArgs",
                                                 {
                                                     models::field("kind", &HoldersArgs::kind),
                                                 });
  return s;
}

namespace leases {
namespace {

// The area follows from the lease kind, and the refusal carries both the access needed and the
// access held.
void require(const Actor& actor, LeaseKind kind, Access needed) {
  Area area = area_of(kind);
  Access held = actor.access(area);
  if (!permits(held, needed)) throw BoundaryError::denied(actor.display_name, area, needed, held);
}

models::Json held_reply(bool held) { return models::encode_sorted(models::Held{held}); }

}  // namespace

// The kind must be decoded first, as it names the area. Access comes before the id check, so an
// actor without write access is told denied even when the id is too long.
LeaseKey gate(const Actor& actor, const models::Json& args) {
  auto decoded = decode_args_as_given<LeaseArgs>(args);
  require(actor, decoded.kind, Access::Write);
  Leases::check_record_id(decoded.record_id);
  return LeaseKey{std::move(decoded.record_id), decoded.kind};
}

models::Json acquire(SharedState& shared, const Actor& actor, const models::Json& args) {
  LeaseKey key = gate(actor, args);
  // Throws when another person holds the lease, so the notice below is not reached.
  shared.leases().acquire(key, actor, shared.leases().now());
  shared.news().publish(Notice::record_busy(area_of(key.kind), std::string(record_word(key.kind)),
                                            key.record_id, actor.display_name));
  return held_reply(true);
}

models::Json renew(SharedState& shared, const Actor& actor, const models::Json& args) {
  LeaseKey key = gate(actor, args);
  shared.leases().renew(key, actor, shared.leases().now());
  return held_reply(true);
}

models::Json release(SharedState& shared, const Actor& actor, const models::Json& args) {
  LeaseKey key = gate(actor, args);
  // Releasing a lease the actor does not hold is no error: nothing is published and the reply is
  // the same.
  if (shared.leases().release(key, actor)) announce_freed(shared.news(), {key});
  return held_reply(false);
}

models::Json holders(SharedState& shared, const Actor& actor, const models::Json& args) {
  auto decoded = decode_args<HoldersArgs>(args);
  require(actor, decoded.kind, Access::Read);
  // Set to an array explicitly, since a default Json is null and an empty listing must read [].
  models::Json list = models::Json::array();
  for (const auto& h : shared.leases().held_of_kind(decoded.kind, shared.leases().now()))
    list.push_back(models::encode_sorted(h));
  return list;
}

// An empty list publishes nothing.
void announce_freed(News& news, const std::vector<LeaseKey>& keys) {
  for (const auto& key : keys)
    news.publish(
        Notice::record_freed(area_of(key.kind), std::string(record_word(key.kind)), key.record_id));
}

}  // namespace leases
}  // namespace vk::boundary
