/*
 * Offers one entry of a credential store as three commands. The functions in bank_access work on
 * whichever store they are handed; the unnamed ones further down pass in the process's store, so
 * all three commands act on the same kept URL.
 */
#include "net/bank_access.h"

#include "commands/command_error.h"

namespace vk::net::bank_access {

std::optional<std::string> read(credentials::Store& store) { return store.load(kAccount); }

bool keep(credentials::Store& store, const std::string& url) {
  // Refused before the store is touched, so a URL kept earlier stays in place.
  if (url.empty())
    throw commands::CommandError::invalid_args("url", "store_bank_access_url",
                                               "the access URL is empty");
  return store.store(kAccount, url);
}

void forget(credentials::Store& store) { store.forget(kAccount); }

}  // namespace vk::net::bank_access

namespace vk::net {
namespace {

std::optional<std::string> get_bank_access_url() {
  return bank_access::read(credentials::process_store());
}

// Whether the system keychain kept the access URL; otherwise it lasts this run.
struct KeptAccessUrl {
  bool kept = false;
  static const models::FieldTable<KeptAccessUrl>& fields() {
    static const models::FieldTable<KeptAccessUrl> s{"KeptAccessUrl",
                                                     {models::field("kept", &KeptAccessUrl::kept)}};
    return s;
  }
};

// The store's own answer comes through keep unchanged; false is a result, not an error.
KeptAccessUrl store_bank_access_url(const std::string& url) {
  return KeptAccessUrl{bank_access::keep(credentials::process_store(), url)};
}

void forget_bank_access_url() { bank_access::forget(credentials::process_store()); }

}  // namespace

commands::CommandTable bank_access_commands() {
  // The getter alone is marked reads(); the other two change the store.
  return {
      commands::async_command<&get_bank_access_url>("get_bank_access_url").reads(),
      commands::async_command<&store_bank_access_url>("store_bank_access_url", "url"),
      commands::async_command<&forget_bank_access_url>("forget_bank_access_url"),
  };
}

}  // namespace vk::net
