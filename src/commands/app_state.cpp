/*
 * Opens the database and the encryption service for the application and keeps a warning about
 * where the database lies. init_database comes first: it stores the warning, the database and the
 * password lock in that order, and a call that failed part way can be repeated. The dismissal of a
 * warning is kept as a setting in the database itself.
 */
#include "commands/app_state.h"

#include <utility>

#include "base/utf8.h"
#include "commands/command_error.h"
#include "commands/init_error.h"
#include "database/data_path.h"
#include "database/location.h"
#include "database/settings_store.h"

namespace vk::commands {

namespace {

// The key joins path and risk: for /a/b.db it is "/a/b.db|" followed by the risk's name. A
// dismissal therefore holds for that pair alone.
std::optional<LocationWarning> judge_location(const std::filesystem::path& path,
                                              const base::Environment& environment) {
  database::location::Surroundings surroundings;
  surroundings.environment = environment;
  auto risk = database::location::assess(path, surroundings);
  if (!risk) return std::nullopt;
  LocationWarning warning;
  warning.key = base::utf8_lossy(path.native()) + "|" + database::location::to_string(*risk);
  warning.text = database::location::warning(path, *risk);
  return warning;
}

}  // namespace

AppState::AppState(base::Environment environment) : environment_(std::move(environment)) {}

AppState::~AppState() = default;

void AppState::init_database() {
  base::MutexLock opening(opening_);

  if (auto open = database()) {
    // The lock is held for this statement only, because load_password_lock takes it again to store
    // its result.
    bool loaded = *password_lock_.lock() != nullptr;
    if (!loaded) load_password_lock(*open);
    return;
  }

  const std::filesystem::path path = database::get_database_path(environment_);
  auto warning = judge_location(path, environment_);
  *location_warning_.lock() = std::move(warning);

  std::shared_ptr<database::Database> db;
  try {
    db = std::make_shared<database::Database>(path);
  } catch (const database::DatabaseError& e) {
    if (e.kind() == database::DatabaseError::Kind::AlreadyOpen) throw InitError::refused(e.what());
    throw InitError::failed(e.what());
  } catch (const std::exception& e) {
    throw InitError::failed(texts::internal_error(e.what()));
  }
  *database_.lock() = db;
  // The database is already stored, so if this throws it stays open and the next init_database
  // call loads just the password lock.
  load_password_lock(*db);
}

// The configuration lies beside the database file. The handle's path is
// absolute, so its folder is never empty (a bare relative file name would
// otherwise leave no folder to look in).
void AppState::load_password_lock(const database::Database& db) {
  std::filesystem::path folder = db.path().parent_path();
  if (folder.empty()) folder = db.path();
  // Kept local until fully built, so a throw leaves password_lock_ as it was.
  std::unique_ptr<services::EncryptionService> loaded;
  try {
    loaded = std::make_unique<services::EncryptionService>(folder);
  } catch (const services::EncryptionError& e) {
    throw InitError::failed(e.what());
  } catch (const std::exception& e) {
    throw InitError::failed(texts::internal_error(e.what()));
  }
  *password_lock_.lock() = std::move(loaded);
}

std::optional<std::string> AppState::location_warning() {
  auto warning = location_warning_.copy();
  if (!warning) return std::nullopt;
  auto db = database();
  if (!db) return std::nullopt;
  std::optional<std::string> dismissed;
  try {
    dismissed = db->with_connection([](database::Connection& c) {
      return database::repository::get_setting(c, kLocationWarningDismissed);
    });
  } catch (const std::exception&) {
    return warning->text;  // an unreadable dismissal shows the warning
  }
  // A dismissal stored for another path or risk does not match, so the warning returns when either
  // changes.
  if (dismissed && *dismissed == warning->key) return std::nullopt;
  return warning->text;
}

void AppState::dismiss_location_warning() {
  auto warning = location_warning_.copy();
  if (!warning) return;
  auto db = database();
  if (!db) throw database::DatabaseError::not_initialized();
  db->with_connection([&](database::Connection& c) {
    database::repository::set_setting(c, kLocationWarningDismissed, warning->key);
  });
}

}  // namespace vk::commands
