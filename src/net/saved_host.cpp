/*
 * Turns the paired host's record into the JSON text of one settings row and back, and keeps its
 * device token under an account of its own. Loading treats no open budget, no row and an
 * unreadable row alike as no saved host, while storing with no budget open throws. Both turn a
 * DatabaseError into a SharingError with the same text. Encoding writes device_token out whenever
 * it is set, so keep_token has to run before store_saved_host for the row to carry no token.
 */
#include "net/saved_host.h"

#include "database/database_error.h"
#include "database/settings_store.h"
#include "net/credentials.h"
#include "net/identity.h"
#include "net/sharing_error.h"

namespace vk::net {

const models::FieldTable<SavedHost>& SavedHost::fields() {
  static const models::FieldTable<SavedHost> s{
      "SavedHost",
      {
          models::field("address", &SavedHost::address),
          models::field("fingerprint", &SavedHost::fingerprint),
          models::field("device_token", &SavedHost::device_token).omit_when_absent(),
          models::field("label", &SavedHost::label),
          models::field("last_login", &SavedHost::last_login),
      }};
  return s;
}

// Built from fingerprint alone, so a token kept under one fingerprint is not found once that field
// changes; a new address or label leaves it reachable.
std::string SavedHost::token_account() const { return "host-" + fingerprint; }

void SavedHost::keep_token(const std::string& token) {
  credentials::store(token_account(), token);
  // Cleared only after the store has returned: if that throws, a copy read from the row is still
  // here.
  device_token.reset();
}

std::optional<std::string> SavedHost::device_token_of() const {
  if (device_token) return device_token;
  return credentials::load(token_account());
}

void SavedHost::forget_token() const { credentials::forget(token_account()); }

const models::FieldTable<SavedHostView>& SavedHostView::fields() {
  using models::field;
  static const models::FieldTable<SavedHostView> s{
      "SavedHostView",
      {field("address", &SavedHostView::address),
       field("fingerprint_groups", &SavedHostView::fingerprint_groups),
       field("label", &SavedHostView::label), field("last_login", &SavedHostView::last_login)}};
  return s;
}

SavedHostView SavedHost::view() const {
  std::string groups;
  try {
    // Throws on a malformed fingerprint; catching that here still lets the address and label be
    // shown.
    groups = Fingerprint::from_hex(fingerprint).display_groups();
  } catch (const std::exception&) {
    groups.clear();
  }
  return SavedHostView{address, std::move(groups), label, last_login};
}

std::shared_ptr<database::Database> db_of(commands::AppState& state) {
  auto db = state.database();
  if (!db) throw database::DatabaseError::not_initialized();
  return db;
}

std::optional<SavedHost> load_saved_host(commands::AppState& state) {
  auto db = state.database();
  if (!db) return std::nullopt;
  std::optional<std::string> row;
  try {
    row = db->with_connection([](database::Connection& c) {
      return database::repository::get_setting(c, kSavedHostSetting);
    });
  } catch (const database::DatabaseError& e) {
    throw SharingError(e.what());
  }
  if (!row) return std::nullopt;
  // With exceptions off, broken text parses to a discarded value, which is no object, so the next
  // check turns away both that and valid JSON such as [1].
  const models::Json stored = models::Json::parse(*row, nullptr, false);
  if (!stored.is_object()) return std::nullopt;
  try {
    return SavedHost::fields().decode(stored);
  } catch (const models::DecodeError&) {
    return std::nullopt;
  }
}

void store_saved_host(commands::AppState& state, const SavedHost& host) {
  std::shared_ptr<database::Database> db;
  try {
    db = db_of(state);
  } catch (const database::DatabaseError& e) {
    throw SharingError(e.what());
  }
  const std::string text = SavedHost::fields().encode(host).dump();
  try {
    db->with_connection([&](database::Connection& c) {
      database::repository::set_setting(c, kSavedHostSetting, text);
    });
  } catch (const database::DatabaseError& e) {
    throw SharingError(e.what());
  }
}

}  // namespace vk::net
