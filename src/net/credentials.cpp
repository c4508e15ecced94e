#include "net/credentials.h"

#include <libsecret/secret.h>

#include <cstdlib>

#include "base/crypto.h"

namespace vk::net::credentials {
namespace {

// Entries are found by these two attributes alone (not by the schema's
// name), so an entry stays reachable whatever wrote it.
const SecretSchema* schema() {
  static const SecretSchema s = {"org.vornkettle.Credential",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {
                                     {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 },
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// The window's thread owns the default main context while it runs; a
// blocking bus call there would freeze the window.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

class SecretService : public Keychain {
 public:
  Lookup read(const std::string& account) override {
    if (on_main_thread()) return {Answer::Unavailable, {}};
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", kService,
                                                "account", account.c_str(), nullptr);
    if (error) {
      g_error_free(error);
      if (secret) secret_password_free(secret);
      return {Answer::Unavailable, {}};
    }
    if (!secret) return withheld(account) ? Lookup{Answer::Unavailable, {}} : Lookup{};
    Lookup found{Answer::Found, secret};
    secret_password_free(secret);  // wipes the copy before freeing it
    return found;
  }

  bool write(const std::string& account, const std::string& secret) override {
    if (on_main_thread()) return false;
    GError* error = nullptr;
    const std::string label = std::string(kService) + " " + account;
    const gboolean ok = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
        "service", kService, "account", account.c_str(), nullptr);
    if (error) {
      g_error_free(error);
      return false;
    }
    return ok;
  }

  void erase(const std::string& account) override {
    if (on_main_thread()) return;
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", kService, "account",
                               account.c_str(), nullptr);
    if (error) g_error_free(error);
  }

 private:
  // A lookup answers "no secret" without an error also when the entry sits
  // in a locked collection whose unlock prompt was dismissed or could not
  // be shown. Whether the entry is really missing is asked once more
  // without unlocking anything: a locked entry that matches, a locked
  // default collection (where entries are written) or a question that goes
  // unanswered all mean the keychain is withholding it.
  static bool withheld(const std::string& account) {
    GError* error = nullptr;
    ::SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
      if (error) g_error_free(error);
      return true;
    }
    bool held = false;
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(kService));
    g_hash_table_insert(attributes, const_cast<char*>("account"),
                        const_cast<char*>(account.c_str()));
    GList* items = secret_service_search_sync(service, schema(), attributes, SECRET_SEARCH_ALL,
                                              nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
      g_error_free(error);
      error = nullptr;
      held = true;
    }
    for (GList* i = items; i; i = i->next)
      if (secret_item_get_locked(SECRET_ITEM(i->data))) held = true;
    g_list_free_full(items, g_object_unref);
    if (!held) {
      SecretCollection* collection = secret_collection_for_alias_sync(
          service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
      if (error) {
        g_error_free(error);
        held = true;
      } else if (collection) {
        held = secret_collection_get_locked(collection);
      }
      if (collection) g_object_unref(collection);
    }
    g_object_unref(service);
    return held;
  }
};

bool switched_off() { return std::getenv(kNoKeychainVariable) != nullptr; }

}  // namespace

std::shared_ptr<Keychain> secret_service() { return std::make_shared<SecretService>(); }

Store::Store(std::shared_ptr<Keychain> keychain, bool honour_switch)
    : keychain_(std::move(keychain)), honour_switch_(honour_switch) {}

Keychain* Store::keychain() const {
  if (honour_switch_ && switched_off()) return nullptr;
  return keychain_.get();
}

Lookup Store::lookup(const std::string& account) {
  {
    base::MutexLock lock(mutex_);
    if (auto it = memory_.find(account); it != memory_.end()) return {Answer::Found, it->second};
  }
  Keychain* k = keychain();
  if (!k) return {Answer::Absent, {}};
  return k->read(account);
}

std::optional<std::string> Store::load(const std::string& account) {
  Lookup l = lookup(account);
  if (l.answer != Answer::Found) return std::nullopt;
  return std::move(l.secret);
}

bool Store::store(const std::string& account, const std::string& secret) {
  {
    base::MutexLock lock(mutex_);
    auto& kept = memory_[account];
    base::crypto::wipe(kept.data(), kept.size());
    kept = secret;
  }
  Keychain* k = keychain();
  if (!k || !k->write(account, secret)) return false;
  // Only a keychain that hands back exactly what it was given keeps it.
  Lookup back = k->read(account);
  const bool same = back.answer == Answer::Found && back.secret == secret;
  base::crypto::wipe(back.secret.data(), back.secret.size());
  return same;
}

void Store::forget(const std::string& account) {
  {
    base::MutexLock lock(mutex_);
    if (auto it = memory_.find(account); it != memory_.end()) {
      base::crypto::wipe(it->second.data(), it->second.size());
      memory_.erase(it);
    }
  }
  if (Keychain* k = keychain()) k->erase(account);
}

Store& process_store() {
  static Store s(secret_service());
  return s;
}

}  // namespace vk::net::credentials
