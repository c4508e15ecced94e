// The people of a shared budget in the users and user_grants tables: plain
// reads and writes, no rules. Who may change whom, trimming, password
// strength and hashing belong to the boundary's people module, which is the
// only caller.
//
// Grants are carried here as their stored texts (area, access): this layer
// neither knows nor checks the boundary's area and access names.
//
// A password hash is read only by the two functions that return one
// (active_login and password_hash_of); User never carries it.
//
// Every failure is DatabaseError::Sqlite with SQLite's text. The caller holds
// the connection lock (run these inside Database::with_connection).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/sqlite.h"
#include "models/record_codec.h"
#include "models/timestamp.h"

namespace vk::database::repository {

// One person, as read from users. JSON: id, login, display_name, is_owner,
// is_active, created_at, updated_at, row_version, in that order.
struct User {
  std::string id;
  std::string login;
  std::string display_name;
  bool is_owner = false;
  bool is_active = true;
  models::Timestamp created_at;
  models::Timestamp updated_at;
  int64_t row_version = 1;

  static const models::FieldTable<User>& fields();
};

// Maps the current row by column name, so any column order (SELECT *) works.
// Owner and active flags: any non-zero integer is true. A timestamp text that
// is not RFC 3339 reads as now. A missing column or a column of the wrong
// storage class is DatabaseError::Sqlite.
User row_to_user(const Statement& statement);

// Everyone: owners first, then by display name without regard to ASCII case.
std::vector<User> list_users(Connection& connection);
std::optional<User> get_user(Connection& connection, std::string_view id);

// Whether a person's login equals `login` without regard to ASCII case.
bool login_in_use(Connection& connection, std::string_view login);

struct NewUserRow {
  std::string id;
  std::string login;
  std::string display_name;
  std::string password_hash;
  bool is_owner = false;
  models::Timestamp now;
  std::string created_by;  // also written as updated_by
};
// Inserts an active person at row version 1.
void insert_user(Connection& connection, const NewUserRow& row);

// Each sets updated_at to now; false when no row has the id.
bool set_active(Connection& connection, std::string_view id, bool active);
bool set_owner(Connection& connection, std::string_view id, bool owner);
bool set_password_hash(Connection& connection, std::string_view id, std::string_view hash);

// Removes the person's grant rows, then the person; false when no person
// row had the id (the grant rows are gone either way).
bool delete_user(Connection& connection, std::string_view id);

using GrantRow = std::pair<std::string, std::string>;  // (area, access)
// The stored rows of the person, in the store's order.
std::vector<GrantRow> grant_rows(Connection& connection, std::string_view id);
// Deletes the person's rows, then inserts the given ones in order.
void replace_grant_rows(Connection& connection, std::string_view id,
                        const std::vector<GrantRow>& rows);

// The id and hash of the active person whose login equals `login` without
// regard to ASCII case.
struct LoginMatch {
  std::string id;
  std::string password_hash;
};
std::optional<LoginMatch> active_login(Connection& connection, std::string_view login);

// The stored hash of the person, active or not.
std::optional<std::string> password_hash_of(Connection& connection, std::string_view id);

}  // namespace vk::database::repository
