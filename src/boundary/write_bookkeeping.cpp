#include "boundary/write_bookkeeping.h"

#include <array>

#include "boundary/arguments.h"
#include "boundary/boundary_error.h"
#include "boundary/lease_operations.h"
#include "boundary/notice.h"
#include "database/database_error.h"

namespace vk::boundary {
namespace {

constexpr std::array<std::string_view, 8> kTableNames{
    "accounts", "transactions",          "categories",    "budgets",
    "savings_goals", "goal_contributions", "recurring_transactions", "category_rules"};

// The table name comes from the enumeration above, never from outside text;
// ids and actors are bound.
std::string with_table(std::string_view head, RecordTable table, std::string_view tail) {
  std::string sql(head);
  sql += table_name(table);
  sql += tail;
  return sql;
}

std::vector<LeaseKey> release_kind(HandlerContext& ctx, std::optional<LeasableWire> kind) {
  if (!kind) return {};
  return ctx.shared.leases().release_all_of_kind(*kind, ctx.actor);
}

}  // namespace

std::string_view table_name(RecordTable table) { return kTableNames[static_cast<size_t>(table)]; }

void check_row_version(database::Connection& connection, RecordTable table,
                       std::string_view record_word, std::string_view record_id,
                       int64_t expected) {
  int64_t stored = 0;
  try {
    auto st = connection.prepare(with_table("SELECT row_version FROM ", table, " WHERE id = ?1"));
    st.bind(1, record_id);
    if (!st.step()) throw BoundaryError::deleted(record_word);
    stored = st.column_int64(0);
  } catch (const database::DatabaseError&) {
    throw BoundaryError::deleted(record_word);
  }
  if (stored != expected) throw BoundaryError::stale(std::string(record_word), expected, stored);
}

void guard_version(database::Connection& connection, const models::Json& args,
                   RecordTable table, std::string_view record_word, std::string_view record_id) {
  if (auto expected = expected_row_version(args))
    check_row_version(connection, table, record_word, record_id, *expected);
}

void stamp_write(database::Connection& connection, RecordTable table,
                 std::string_view record_id, const Actor& actor, bool created) {
  try {
    auto st = connection.prepare(
        created ? with_table("UPDATE ", table, " SET created_by = ?1, updated_by = ?1 WHERE id = ?2")
                : with_table("UPDATE ", table, " SET updated_by = ?1 WHERE id = ?2"));
    st.bind(1, actor.id).bind(2, record_id);
    st.run();
  } catch (const database::DatabaseError& e) {
    throw BoundaryError::unrecorded(e.detail().empty() ? e.what() : e.detail());
  }
}

void announce_write(HandlerContext& ctx, const Written& written) {
  auto freed = release_kind(ctx, written.lease_kind);
  ctx.shared.news().publish(
      Notice::record_changed(written.area, written.record_word, written.record_id));
  leases::announce_freed(ctx.shared.news(), freed);
}

void after_delete(HandlerContext& ctx, Area area, std::string_view record_word,
                  std::string_view record_id, std::optional<LeasableWire> lease_kind) {
  auto freed = release_kind(ctx, lease_kind);
  ctx.shared.news().publish(
      Notice::record_changed(area, std::string(record_word), std::string(record_id)));
  leases::announce_freed(ctx.shared.news(), freed);
}

}  // namespace vk::boundary
