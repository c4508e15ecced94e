// The paired computers of a shared budget in the devices table: plain reads
// and writes. Rows are never deleted; revoking sets is_revoked. A device
// token is never stored, only its hash (the boundary's devices module makes
// both).
//
// Every failure is DatabaseError::Sqlite with SQLite's text. The caller holds
// the connection lock (run these inside Database::with_connection).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.h"
#include "models/record_codec.h"

namespace vk::database::repository {

// One row as stored; the times are the stored RFC 3339 texts. JSON (as the
// list of paired computers shows it): id, label, paired_at, last_seen_at
// (null until the first sign-in), is_revoked.
struct DeviceRow {
  std::string id;
  std::string label;
  std::string paired_at;
  std::optional<std::string> last_seen_at;
  bool is_revoked = false;

  static const models::FieldTable<DeviceRow>& fields();
};

// Every row, revoked ones included, newest paired_at first.
std::vector<DeviceRow> list_devices(Connection& connection);
// The row that is not revoked and holds this token hash.
std::optional<DeviceRow> active_device_by_hash(Connection& connection, std::string_view token_hash);
bool device_is_active(Connection& connection, std::string_view id);
void insert_device(Connection& connection, const DeviceRow& row, std::string_view token_hash);
// New label, token hash and pairing time; id and last_seen_at stay.
void repair_device(Connection& connection, std::string_view id, std::string_view label,
                   std::string_view token_hash, std::string_view paired_at);
void touch_device(Connection& connection, std::string_view id, std::string_view seen_at);
// True when a row had that id (already revoked or not).
bool revoke_device(Connection& connection, std::string_view id);
// The ids of the revoked rows.
std::vector<std::string> revoked_device_ids(Connection& connection);

}  // namespace vk::database::repository
