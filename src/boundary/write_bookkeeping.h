// Write bookkeeping: what every handler that changes the budget's records
// does around its own database work.
//
//   version guard  an update that carries an integer "expected_row_version"
//                  at the top of its argument object is refused when the
//                  stored row_version differs (stale), or when the row
//                  cannot be read (invalid, "That {word} has been deleted.");
//   write stamp    created_by and updated_by (create) or updated_by (update)
//                  become the actor's id ("local" at the hosting computer);
//                  the stamp is an UPDATE, so the row-version trigger counts
//                  it: a record created here is stored at version 2, an
//                  update raises the version by 2;
//   lease release  every lease of the record's kind held by the actor ends,
//                  on whichever record and whether or not it has expired;
//   change notice  record_changed, then one record_freed per ended lease.
//
// create_record and update_record do all of it for one record. The guard,
// the handler's write, the stamp and the read-back run in one hold of the
// connection lock inside one savepoint, so two editors starting from the
// same version can never both pass, and any failure on the way (a stale
// version, the store, the stamp) rolls the whole write back. Leases and
// notices follow only after the write has been committed and the
// connection lock released; each takes its own lock alone.
//
// announce_change is for deletions, deactivations, transfers and bulk changes:
// leases and notices, no stamp. It cannot fail.
//
// Failures are thrown: BoundaryError (stale, invalid, internal from the
// stamp) and DatabaseError from the handler's own work or its read-back,
// which the dispatcher turns into an internal refusal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "boundary/actor.h"
#include "boundary/area.h"
#include "boundary/handler_context.h"
#include "boundary/lease_table.h"
#include "database/repository/record_tables.h"
#include "database/repository/savepoint.h"
#include "database/sqlite.h"
#include "models/record_codec.h"

namespace vk::boundary {

// The tables whose rows carry row_version, created_by and updated_by.
using database::repository::RecordTable;
using database::repository::table_name;

// The kind of record a handler writes.
struct WriteTarget {
  std::string record_word;  // "account", "recurring", ...: notices, refusals
  RecordTable table = RecordTable::Accounts;
  Area area = Area::Money;              // the area of the notice
  std::optional<LeaseKind> lease_kind;  // absent for records never leased
  std::string guard_word;               // the guard's record word; empty: record_word
};

// One written record, as announce_write needs it.
struct Written {
  std::string record_word;
  std::string record_id;
  RecordTable table = RecordTable::Accounts;
  Area area = Area::Money;
  std::optional<LeaseKind> lease_kind;
  bool created = false;
};

// Throws invalid "That {record_word} has been deleted." when the row cannot
// be read (missing or otherwise), stale when its version differs.
void check_row_version(database::Connection& connection, RecordTable table,
                       std::string_view record_word, std::string_view record_id, int64_t expected);

// check_row_version when args carries an integer expected_row_version that
// fits 64 bits; otherwise no check (see arguments.h).
void guard_version(database::Connection& connection, const models::Json& args, RecordTable table,
                   std::string_view record_word, std::string_view record_id);

// Stamps the row with the actor's id; an id without a row changes nothing.
// Throws internal "Could not record who made that change: {SQLite's text}".
void stamp_write(database::Connection& connection, RecordTable table, std::string_view record_id,
                 const Actor& actor, bool created);

// Ends the actor's leases of the written kind and publishes the notices.
// Call it after the write's hold of the connection lock has ended.
void announce_write(HandlerContext& ctx, const Written& written);

// Ends the actor's leases of the kind (when given) and publishes
// record_changed (record id "*" for many records) and a record_freed for
// each ended lease.
void announce_change(HandlerContext& ctx, Area area, std::string_view record_word,
                     std::string_view record_id, std::optional<LeaseKind> lease_kind);

// Runs work(Connection&) in one hold of the connection lock inside a
// savepoint: committed when it returns, rolled back when it throws. The
// work already holds the connection lock: it must not call
// ctx.database.with_connection or checkpoint (they are not re-entrant).
template <class F>
std::invoke_result_t<F, database::Connection&> in_write_hold(HandlerContext& ctx, F&& work) {
  return ctx.database.with_connection([&](database::Connection& c) {
    database::repository::Savepoint savepoint(c, "boundary_write");
    if constexpr (std::is_void_v<std::invoke_result_t<F, database::Connection&>>) {
      std::invoke(std::forward<F>(work), c);
      savepoint.release();
    } else {
      auto result = std::invoke(std::forward<F>(work), c);
      savepoint.release();
      return result;
    }
  });
}

// A create of one record. insert(Connection&) writes the row and returns its
// id (std::string); read_back(Connection&, const std::string& id) returns the
// reply (normally the record as stored, at version 2). Then leases and
// notices. Returns read_back's result.
template <class Insert, class ReadBack>
auto create_record(HandlerContext& ctx, const WriteTarget& target, Insert&& insert,
                   ReadBack&& read_back) {
  Written written{target.record_word, {}, target.table, target.area, target.lease_kind, true};
  auto result = in_write_hold(ctx, [&](database::Connection& c) {
    written.record_id = std::invoke(std::forward<Insert>(insert), c);
    stamp_write(c, target.table, written.record_id, ctx.actor, true);
    return std::invoke(std::forward<ReadBack>(read_back), c, std::as_const(written.record_id));
  });
  announce_write(ctx, written);
  return result;
}

// An update of the record `id`. The version guard reads args (the
// operation's argument object as it arrived); then update(Connection&)
// writes, the stamp follows, and read_back(Connection&, const std::string&
// id) returns the reply; then leases and notices. Returns read_back's result.
template <class Update, class ReadBack>
auto update_record(HandlerContext& ctx, const WriteTarget& target, const std::string& id,
                   const models::Json& args, Update&& update, ReadBack&& read_back) {
  Written written{target.record_word, id, target.table, target.area, target.lease_kind, false};
  const std::string& guard_word =
      target.guard_word.empty() ? target.record_word : target.guard_word;
  auto result = in_write_hold(ctx, [&](database::Connection& c) {
    guard_version(c, args, target.table, guard_word, id);
    std::invoke(std::forward<Update>(update), c);
    stamp_write(c, target.table, id, ctx.actor, false);
    return std::invoke(std::forward<ReadBack>(read_back), c, id);
  });
  announce_write(ctx, written);
  return result;
}

}  // namespace vk::boundary
