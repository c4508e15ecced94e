/*
 * Carries out the steps around a record write. The version guard and the stamp work on the
 * caller's connection and throw on failure, so that the caller's savepoint can undo the write. The
 * two announcements touch only the shared leases and news, and belong after the commit.
 */
#include "boundary/write_bookkeeping.h"

#include "boundary/arguments.h"
#include "boundary/boundary_error.h"
#include "boundary/lease_operations.h"
#include "boundary/notice.h"
#include "database/database_error.h"

namespace vk::boundary {
namespace {

// An absent kind frees nothing, so a record that is never leased still gets its change notice.
std::vector<LeaseKey> release_kind(HandlerContext& ctx, std::optional<LeaseKind> kind) {
  if (!kind) return {};
  return ctx.shared.leases().release_all_of_kind(*kind, ctx.actor);
}

}  // namespace

void check_row_version(database::Connection& connection, RecordTable table,
                       std::string_view record_word, std::string_view record_id, int64_t expected) {
  int64_t stored = 0;
  try {
    const auto version = database::repository::read_row_version(connection, table, record_id);
    if (!version) throw BoundaryError::deleted(record_word);
    stored = *version;
  } catch (const database::DatabaseError&) {
    // A failed read gives the same refusal as a missing row.
    throw BoundaryError::deleted(record_word);
  }
  // Any difference is refused, in either direction: expected 4 with stored 6 is stale, 6 with 6
  // passes.
  if (stored != expected) throw BoundaryError::stale(std::string(record_word), expected, stored);
}

void guard_version(database::Connection& connection, const models::Json& args, RecordTable table,
                   std::string_view record_word, std::string_view record_id) {
  if (auto expected = expected_row_version(args))
    check_row_version(connection, table, record_word, record_id, *expected);
}

void stamp_write(database::Connection& connection, RecordTable table, std::string_view record_id,
                 const Actor& actor, bool created) {
  try {
    database::repository::stamp_row(connection, table, record_id, actor.id, created);
  } catch (const database::DatabaseError& e) {
    throw BoundaryError::unrecorded(e.detail().empty() ? e.what() : e.detail());
  }
}

void announce_write(HandlerContext& ctx, const Written& written) {
  // The leases end before anything is published, so whoever hears that a record is freed finds the
  // lease already gone.
  auto freed = release_kind(ctx, written.lease_kind);
  ctx.shared.news().publish(
      Notice::record_changed(written.area, written.record_word, written.record_id));
  leases::announce_freed(ctx.shared.news(), freed);
}

void announce_change(HandlerContext& ctx, Area area, std::string_view record_word,
                     std::string_view record_id, std::optional<LeaseKind> lease_kind) {
  auto freed = release_kind(ctx, lease_kind);
  ctx.shared.news().publish(
      Notice::record_changed(area, std::string(record_word), std::string(record_id)));
  leases::announce_freed(ctx.shared.news(), freed);
}

}  // namespace vk::boundary
