/*
 * Keeps the devices table, with one statement prepared for each call. The reads that return whole
 * rows share kColumns and read_row, while token_hash is written and matched but never selected, so
 * no DeviceRow carries it. insert_device starts a row unrevoked and never seen; touch_device then
 * fills last_seen_at, and revoke_device sets the flag that both active lookups filter on.
 */
#include "database/repository/devices_store.h"

namespace vk::database::repository {

const models::FieldTable<DeviceRow>& DeviceRow::fields() {
  using models::field;
  static const models::FieldTable<DeviceRow> s{
      "Device",
      {field("id", &DeviceRow::id), field("label", &DeviceRow::label),
       field("paired_at", &DeviceRow::paired_at), field("last_seen_at", &DeviceRow::last_seen_at),
       field("is_revoked", &DeviceRow::is_revoked)}};
  return s;
}
namespace {

// read_row takes these by position, 0 to 4, so a column added or moved here must move there too.
constexpr const char* kColumns = "id, label, paired_at, last_seen_at, is_revoked";

DeviceRow read_row(const Statement& st) {
  DeviceRow d;
  d.id = st.column_text(0);
  d.label = st.column_text(1);
  d.paired_at = st.column_text(2);
  if (!st.column_is_null(3)) d.last_seen_at = st.column_text(3);
  d.is_revoked = st.column_int64(4) != 0;
  return d;
}

}  // namespace

std::vector<DeviceRow> list_devices(Connection& c) {
  // The times are compared as text, so newest first holds only while they share one format and
  // offset.
  Statement st =
      c.prepare(std::string("SELECT ") + kColumns + " FROM devices ORDER BY paired_at DESC");
  std::vector<DeviceRow> out;
  while (st.step()) out.push_back(read_row(st));
  return out;
}

std::optional<DeviceRow> active_device_by_hash(Connection& c, std::string_view token_hash) {
  Statement st = c.prepare(std::string("SELECT ") + kColumns +
                           " FROM devices WHERE token_hash = ?1 AND is_revoked = 0");
  st.bind(1, token_hash);
  if (!st.step()) return std::nullopt;
  return read_row(st);
}

bool device_is_active(Connection& c, std::string_view id) {
  Statement st = c.prepare("SELECT 1 FROM devices WHERE id = ?1 AND is_revoked = 0");
  st.bind(1, id);
  // A found row is the whole answer: an unknown id and a revoked one both give false.
  return st.step();
}

void insert_device(Connection& c, const DeviceRow& row, std::string_view token_hash) {
  // The last two values are fixed in the text, so whatever row holds for last_seen_at and
  // is_revoked is ignored.
  Statement st = c.prepare(
      "INSERT INTO devices (id, label, token_hash, paired_at, last_seen_at, is_revoked) "
      "VALUES (?1, ?2, ?3, ?4, NULL, 0)");
  st.bind(1, row.id).bind(2, row.label).bind(3, token_hash).bind(4, row.paired_at);
  st.run();
}

void repair_device(Connection& c, std::string_view id, std::string_view label,
                   std::string_view token_hash, std::string_view paired_at) {
  Statement st =
      c.prepare("UPDATE devices SET label = ?1, token_hash = ?2, paired_at = ?3 WHERE id = ?4");
  st.bind(1, label).bind(2, token_hash).bind(3, paired_at).bind(4, id);
  st.run();
}

void touch_device(Connection& c, std::string_view id, std::string_view seen_at) {
  Statement st = c.prepare("UPDATE devices SET last_seen_at = ?1 WHERE id = ?2");
  st.bind(1, seen_at).bind(2, id);
  st.run();
}

bool revoke_device(Connection& c, std::string_view id) {
  Statement st = c.prepare("UPDATE devices SET is_revoked = 1 WHERE id = ?1");
  st.bind(1, id);
  st.run();
  // SQLite counts the rows matched, even those already holding 1, so revoking twice returns true
  // both times.
  return c.changes() > 0;
}

std::vector<std::string> revoked_device_ids(Connection& c) {
  Statement st = c.prepare("SELECT id FROM devices WHERE is_revoked = 1");
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.column_text(0));
  return out;
}

}  // namespace vk::database::repository
