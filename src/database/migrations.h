// The schema and its twelve numbered migrations.
//
// schema_version holds one row per migration applied; a database's version
// is the largest row (0 when there is none). run_all brings a database up to
// date: each migration whose number is above the current version runs, in
// order, together with the insertion of its version row inside one
// transaction, so a migration that fails leaves the database exactly at the
// previous version and the next opening runs it again from its start. A
// version that cannot be read is an error (never taken as 0). A database
// above the newest version is left alone.
//
// The caller holds the connection lock (Database does this).
#pragma once

#include <span>
#include <string_view>

#include "database/sqlite.h"

namespace vk::database::migrations {

struct Migration {
  int version;
  std::string_view sql;  // a batch of statements
};

// The program's migrations, 1 to 12 in order.
std::span<const Migration> all();
constexpr int kLatestVersion = 12;

// Throws DatabaseError::Sqlite with the first failure.
void run_all(Connection& connection);
// The same with a given list (a prefix of all() builds an older database;
// tests also hand in failing steps). The list must be in ascending order.
void run_all(Connection& connection, std::span<const Migration> migrations);

// The current version. Throws DatabaseError::Sqlite when schema_version is
// missing or cannot be read.
int current_version(Connection& connection);

}  // namespace vk::database::migrations
