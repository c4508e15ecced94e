/*
 * Prepares the labels, tokens and hashes for paired computers and leaves the rows themselves to
 * the devices store. A token is hashed before any lookup or write, and each store call goes
 * through guarded, which turns database errors into the boundary's refusal.
 */
#include "net/paired_computers.h"

#include "base/utf8.h"
#include "database/database_error.h"
#include "database/repository/devices_store.h"
#include "models/record_id.h"
#include "models/timestamp.h"
#include "net/pairing.h"
#include "services/importer/text.h"

namespace vk::net::pairing {
namespace {

namespace store = database::repository;

constexpr const char* kDefaultLabel = "A computer";

template <class F>
auto guarded(F&& work) {
  try {
    return work();
  } catch (const database::DatabaseError& e) {
    throw boundary::devices::unreachable(e.detail().empty() ? e.what() : e.detail());
  }
}

std::string now_text() { return models::Timestamp::now().to_stored_string(); }

}  // namespace

std::pair<Device, std::string> register_device(database::Connection& c, std::string_view label,
                                               const std::optional<std::string>& replaces) {
  // Bytes that are not UTF-8 are replaced before trimming, so the trim and the store both get
  // valid text.
  const std::string text =
      base::is_valid_utf8(label) ? std::string(label) : base::utf8_lossy(label);
  std::string trimmed(services::importer::text::trim(text));
  if (trimmed.empty()) trimmed = kDefaultLabel;
  std::string token = generate_device_token();
  const std::string hash = token_hash(token);
  const std::string now = now_text();

  std::optional<Device> earlier;
  // An unknown or revoked token leaves earlier empty, which leads to a new row below and not to an
  // error.
  if (replaces) earlier = device_for_token(c, *replaces);
  return guarded([&] {
    if (earlier) {
      store::repair_device(c, earlier->id, trimmed, hash, now);
      Device d = *earlier;
      d.label = trimmed;
      d.paired_at = now;
      return std::pair{std::move(d), std::move(token)};
    }
    Device d{models::new_record_id(), trimmed, now, std::nullopt, false};
    // The store gets the hash alone; the plain token leaves only in the returned pair.
    store::insert_device(c, d, hash);
    return std::pair{std::move(d), std::move(token)};
  });
}

std::optional<Device> device_for_token(database::Connection& c, std::string_view token) {
  const std::string hash = token_hash(token);
  return guarded([&] { return store::active_device_by_hash(c, hash); });
}

bool device_is_active(database::Connection& c, std::string_view id) {
  return guarded([&] { return store::device_is_active(c, id); });
}

void touch_device(database::Connection& c, std::string_view id) {
  guarded([&] { store::touch_device(c, id, now_text()); });
}

}  // namespace vk::net::pairing
