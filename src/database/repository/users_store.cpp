/*
 * Keeps users and their grants in two tables, users and user_grants. Whole users are read with
 * SELECT * and mapped by column name in row_to_user, which leaves the password hash out; the hash
 * is handed out only by active_login and password_hash_of. Single-column changes share
 * update_by_id, which also stamps updated_at. Deleting a user and replacing grants each take
 * several statements and open no savepoint here, so making them one unit is up to the caller's
 * transaction.
 */
#include "database/repository/users_store.h"

#include "database/row_reader.h"

namespace vk::database::repository {

const models::FieldTable<User>& User::fields() {
  using models::field;
  // A local static, built on the first call and shared by later ones, so its use does not depend
  // on the order in which files are initialised.
  static const models::FieldTable<User> s{
      "User",
      {field("id", &User::id), field("login", &User::login),
       field("display_name", &User::display_name), field("is_owner", &User::is_owner),
       field("is_active", &User::is_active), field("created_at", &User::created_at),
       field("updated_at", &User::updated_at), field("row_version", &User::row_version)}};
  return s;
}

// Matching by name lets SELECT * work whatever the column order, and skips columns a User does not
// hold, such as password_hash. The statement must already stand on a row.
User row_to_user(const Statement& st) {
  User u;
  bool seen[8] = {};
  for (int i = 0; i < st.column_count(); ++i) {
    std::string name = st.column_name(i);
    if (name == "id") {
      u.id = st.column_text(i), seen[0] = true;
    } else if (name == "login") {
      u.login = st.column_text(i), seen[1] = true;
    } else if (name == "display_name") {
      u.display_name = st.column_text(i), seen[2] = true;
    } else if (name == "is_owner") {
      // Any integer other than 0 reads as true, so 2 does too.
      u.is_owner = st.column_int64(i) != 0, seen[3] = true;
    } else if (name == "is_active") {
      u.is_active = st.column_int64(i) != 0, seen[4] = true;
    } else if (name == "created_at") {
      u.created_at = parse_datetime(st.column_text(i)), seen[5] = true;
    } else if (name == "updated_at") {
      u.updated_at = parse_datetime(st.column_text(i)), seen[6] = true;
    } else if (name == "row_version") {
      u.row_version = st.column_int64(i), seen[7] = true;
    }
  }
  static constexpr const char* kNames[] = {"id",         "login",      "display_name",
                                           "is_owner",   "is_active",  "created_at",
                                           "updated_at", "row_version"};
  // The slots of seen follow the order of kNames. A query without is_active leaves seen[4] false
  // and throws naming that column, instead of returning a user with a default flag. A new field
  // needs a slot, a name and a higher loop limit together.
  for (int k = 0; k < 8; ++k)
    if (!seen[k]) throw DatabaseError::sqlite(std::string("no column named ") + kNames[k]);
  return u;
}

std::vector<User> list_users(Connection& c) {
  // Owners come first, since 1 sorts before 0 in descending order. NOCASE folds only ASCII
  // letters, so accented capitals and small letters sort apart.
  Statement st =
      c.prepare("SELECT * FROM users ORDER BY is_owner DESC, display_name COLLATE NOCASE");
  std::vector<User> out;
  while (st.step()) out.push_back(row_to_user(st));
  return out;
}

// Inactive users are returned as well; an unknown id gives nullopt, not an exception.
std::optional<User> get_user(Connection& c, std::string_view id) {
  Statement st = c.prepare("SELECT * FROM users WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return row_to_user(st);
}

// Inactive users count too, so a deactivated login stays taken. "Anna" and "anna" are the same
// login, by the comparison active_login also uses.
bool login_in_use(Connection& c, std::string_view login) {
  Statement st = c.prepare("SELECT COUNT(*) FROM users WHERE login = ?1 COLLATE NOCASE");
  st.bind(1, login);
  return st.step() && st.column_int64(0) > 0;
}

void insert_user(Connection& c, const NewUserRow& row) {
  // Seven values fill eleven columns: ?6 serves as both timestamps and ?7 as both creator and
  // updater, while a new user starts active at version 1.
  Statement st = c.prepare(
      "INSERT INTO users (id, login, display_name, password_hash, is_owner, is_active, "
      "created_at, updated_at, row_version, created_by, updated_by) "
      "VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?6, 1, ?7, ?7)");
  st.bind(1, row.id)
      .bind(2, row.login)
      .bind(3, row.display_name)
      .bind(4, row.password_hash)
      .bind(5, row.is_owner)
      .bind(6, row.now)
      .bind(7, row.created_by);
  st.run();
}

namespace {

// One UPDATE of users by id; true when it changed a row.
template <class V>
bool update_by_id(Connection& c, const char* sql, const V& value, std::string_view id) {
  // The SQL passed in must number its parameters as value ?1, timestamp ?2, id ?3.
  Statement st = c.prepare(sql);
  st.bind(1, value).bind(2, models::Timestamp::now()).bind(3, id);
  st.run();
  // SQLite counts a matched row even when the value stays the same, so setting an active user
  // active again is true; only an unknown id gives false.
  return c.changes() > 0;
}

void delete_grants(Connection& c, std::string_view id) {
  Statement st = c.prepare("DELETE FROM user_grants WHERE user_id = ?1");
  st.bind(1, id);
  st.run();
}

}  // namespace

bool set_active(Connection& c, std::string_view id, bool active) {
  return update_by_id(c, "UPDATE users SET is_active = ?1, updated_at = ?2 WHERE id = ?3", active,
                      id);
}

bool set_owner(Connection& c, std::string_view id, bool owner) {
  return update_by_id(c, "UPDATE users SET is_owner = ?1, updated_at = ?2 WHERE id = ?3", owner,
                      id);
}

bool set_password_hash(Connection& c, std::string_view id, std::string_view hash) {
  return update_by_id(c, "UPDATE users SET password_hash = ?1, updated_at = ?2 WHERE id = ?3", hash,
                      id);
}

bool delete_user(Connection& c, std::string_view id) {
  // Grants go first so that the count read at the end belongs to the users row: a user with three
  // grants still yields 1, and an unknown id 0.
  delete_grants(c, id);
  Statement st = c.prepare("DELETE FROM users WHERE id = ?1");
  st.bind(1, id);
  st.run();
  return c.changes() > 0;
}

std::vector<GrantRow> grant_rows(Connection& c, std::string_view id) {
  // No ORDER BY, so callers must not depend on the order of the grants.
  Statement st = c.prepare("SELECT area, access FROM user_grants WHERE user_id = ?1");
  st.bind(1, id);
  std::vector<GrantRow> out;
  while (st.step()) out.emplace_back(st.column_text(0), st.column_text(1));
  return out;
}

void replace_grant_rows(Connection& c, std::string_view id, const std::vector<GrantRow>& rows) {
  delete_grants(c, id);
  // An empty list is a valid request and leaves the user with no grants.
  if (rows.empty()) return;
  Statement st = c.prepare("INSERT INTO user_grants (user_id, area, access) VALUES (?1, ?2, ?3)");
  for (const auto& [area, access] : rows) {
    // SQLite refuses new bindings on a statement that has run and not been reset; on the first
    // pass the reset does nothing.
    st.reset();
    st.bind(1, id).bind(2, area).bind(3, access);
    st.run();
  }
}

// No password is compared here; the caller gets the hash to do so. An unknown login and a
// deactivated one both give nullopt and cannot be told apart.
std::optional<LoginMatch> active_login(Connection& c, std::string_view login) {
  Statement st = c.prepare(
      "SELECT id, password_hash FROM users WHERE login = ?1 COLLATE NOCASE AND is_active = 1");
  st.bind(1, login);
  if (!st.step()) return std::nullopt;
  return LoginMatch{st.column_text(0), st.column_text(1)};
}

// Looks up by id without testing is_active, so it also answers for deactivated users.
std::optional<std::string> password_hash_of(Connection& c, std::string_view id) {
  Statement st = c.prepare("SELECT password_hash FROM users WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return st.column_text(0);
}

}  // namespace vk::database::repository
