// The bank-data bridge's access URL at rest. The URL carries the password
// that reads the user's bank data, so it is kept in the device-token store
// (the desktop keychain, else the run's memory) under an account of its
// own, and never in the budget's settings row.
//
//   get_bank_access_url    {}     -> the URL, or null when none is kept
//   store_bank_access_url  {url}  -> {kept}: true when the keychain holds it;
//                                   false when it lasts for this run only
//                                   (keychain switched off, locked or away)
//   forget_bank_access_url {}     -> null; removes it from memory and keychain
//
// The commands run as tasks: a keychain call blocks until the Secret Service
// answers. Nothing here writes the URL anywhere else, logs it or puts it in
// an error text.
#pragma once

#include <optional>
#include <string>

#include "commands/command_table.h"
#include "net/credentials.h"

namespace vk::net::bank_access {

inline constexpr const char* kAccount = "bank-bridge-access-url";

std::optional<std::string> read(credentials::Store& store);
// An empty URL is refused (CommandError naming the key "url").
bool keep(credentials::Store& store, const std::string& url);
void forget(credentials::Store& store);

}  // namespace vk::net::bank_access

namespace vk::net {

// The three commands over the process's device-token store.
commands::CommandTable bank_access_commands();

}  // namespace vk::net
