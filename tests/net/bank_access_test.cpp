#include "net/bank_access.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "commands/app_state.h"
#include "commands/dispatcher.h"

namespace vk::net {
namespace {

using credentials::Answer;
using credentials::Lookup;
using credentials::Store;

// A keychain that keeps what it is given, or refuses everything.
class MapKeychain : public credentials::Keychain {
 public:
  explicit MapKeychain(bool answers) : answers_(answers) {}
  Lookup read(const std::string& account) override {
    if (!answers_) return {Answer::Unavailable, {}};
    auto it = entries.find(account);
    return it == entries.end() ? Lookup{Answer::Absent, {}} : Lookup{Answer::Found, it->second};
  }
  bool write(const std::string& account, const std::string& secret) override {
    if (!answers_) return false;
    entries[account] = secret;
    return true;
  }
  void erase(const std::string& account) override { entries.erase(account); }
  std::map<std::string, std::string> entries;

 private:
  bool answers_;
};

const std::string kUrl = "https://user:secret@bridge.example/simplefin";

TEST(BankAccessUrl, KeptInTheKeychainUnderItsOwnAccountAndForgottenFromBoth) {
  auto keychain = std::make_shared<MapKeychain>(true);
  Store store(keychain, false);
  EXPECT_EQ(bank_access::read(store), std::nullopt);
  EXPECT_TRUE(bank_access::keep(store, kUrl));
  EXPECT_EQ(keychain->entries,
            (std::map<std::string, std::string>{{"bank-bridge-access-url", kUrl}}));
  // A later run (empty memory) finds it in the keychain.
  Store later(keychain, false);
  EXPECT_EQ(bank_access::read(later), kUrl);
  bank_access::forget(later);
  EXPECT_TRUE(keychain->entries.empty());
  EXPECT_EQ(bank_access::read(later), std::nullopt);
}

TEST(BankAccessUrl, AKeychainThatRefusesLeavesItForTheRunOnlyAndSaysSo) {
  auto keychain = std::make_shared<MapKeychain>(false);
  Store store(keychain, false);
  EXPECT_FALSE(bank_access::keep(store, kUrl));
  EXPECT_EQ(bank_access::read(store), kUrl);
  EXPECT_EQ(bank_access::read(*std::make_unique<Store>(keychain, false)), std::nullopt);
}

TEST(BankAccessUrl, AnEmptyUrlIsRefusedAndKeepsNothing) {
  auto keychain = std::make_shared<MapKeychain>(true);
  Store store(keychain, false);
  EXPECT_THROW(bank_access::keep(store, ""), commands::CommandError);
  EXPECT_TRUE(keychain->entries.empty());
}

// The commands as the window calls them, over the process's store (in the
// test program's environment the keychain is away or switched off).
TEST(BankAccessCommands, StoreReadAndForgetThroughTheDispatcher) {
  ::setenv(credentials::kNoKeychainVariable, "1", 1);
  commands::Dispatcher dispatcher(bank_access_commands());
  commands::AppState state;
  commands::AppHandle app{&state, {}};
  auto call = [&](const char* name, models::Json args = models::Json::object()) {
    auto reply = dispatcher.invoke(app, name, commands::Payload::json(std::move(args)));
    EXPECT_TRUE(reply.has_value()) << name;
    return *reply;
  };
  EXPECT_EQ(call("get_bank_access_url").value, nullptr);
  auto stored = call("store_bank_access_url", {{"url", kUrl}});
  EXPECT_TRUE(stored.ok);
  EXPECT_EQ(stored.value.dump(), R"({"kept":false})");
  EXPECT_EQ(call("get_bank_access_url").value, kUrl);
  auto empty = call("store_bank_access_url", {{"url", ""}});
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.value.get<std::string>().find("secret"), std::string::npos);
  EXPECT_EQ(call("get_bank_access_url").value, kUrl);
  EXPECT_TRUE(call("forget_bank_access_url").ok);
  EXPECT_EQ(call("get_bank_access_url").value, nullptr);
  ::unsetenv(credentials::kNoKeychainVariable);
}

}  // namespace
}  // namespace vk::net
