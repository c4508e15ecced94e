// The password-lock commands through the dispatcher, from the empty slot
// before the budget is opened to disabling the lock again.
#include <gtest/gtest.h>

#include <string>

#include "commands/import_backup_support.h"

namespace vk::commands::testing {
namespace {

constexpr const char* kFirst = "Kettle2024";
constexpr const char* kSecond = "Teapot2025";

// Every test gets its own folder and application, so no lock state leaks from one to the next.
// home_ is declared before app_ because app_ is built from its path; it is also destroyed after
// it.
class EncryptionCommands : public ::testing::Test {
 protected:
  Json status() { return app_.ok("get_encryption_status"); }
  static Json state(bool enabled, bool unlocked) {
    return Json{{"enabled", enabled}, {"unlocked", unlocked}};
  }

  Folder home_;
  HomeApp app_{home_.path()};
};

// The arguments are complete and well formed, so the refusal comes from the unopened budget and
// not from decoding. Even asking for the status is refused.
TEST_F(EncryptionCommands, EveryCommandWaitsForTheBudgetToBeOpened) {
  const std::pair<const char*, Json> calls[] = {
      {"get_encryption_status", Json::object()},
      {"enable_encryption", Json{{"password", kFirst}}},
      {"unlock_encryption", Json{{"password", kFirst}}},
      {"lock_encryption", Json::object()},
      {"change_encryption_password", Json{{"oldPassword", kFirst}, {"newPassword", kSecond}}},
      {"disable_encryption", Json{{"password", kFirst}}},
  };
  for (const auto& [name, args] : calls)
    EXPECT_EQ(app_.err(name, args), "Encryption not initialized") << name;
}

// One walk through the lock's states, in which each step relies on the state left by the one
// before. Steps cannot be reordered or dropped on their own.
TEST_F(EncryptionCommands, TheLockGoesThroughItsStates) {
  app_.ok("init_app");
  EXPECT_EQ(status(), state(false, false));
  // Locking while no password is set succeeds and changes nothing.
  app_.ok("lock_encryption");
  EXPECT_EQ(status(), state(false, false));
  EXPECT_EQ(app_.err("unlock_encryption", Json{{"password", kFirst}}), "Encryption not enabled");
  // "short1A" has 7 characters, one below the limit, and mixes cases with a digit, so its length
  // is the reason for the refusal.
  EXPECT_EQ(app_.err("enable_encryption", Json{{"password", "short1A"}}),
            "Password too weak: Password must be at least 8 characters");

  // Enabling leaves the lock open; it closes only on the explicit call further down.
  app_.ok("enable_encryption", Json{{"password", kFirst}});
  EXPECT_EQ(status(), state(true, true));
  // kSecond is strong enough to be accepted later, so it is the state that refuses it here.
  EXPECT_EQ(app_.err("enable_encryption", Json{{"password", kSecond}}),
            "Encryption already enabled");

  app_.ok("lock_encryption");
  EXPECT_EQ(status(), state(true, false));
  EXPECT_EQ(app_.err("unlock_encryption", Json{{"password", kSecond}}), "Invalid password");
  EXPECT_EQ(status(), state(true, false));
  app_.ok("unlock_encryption", Json{{"password", kFirst}});
  EXPECT_EQ(status(), state(true, true));

  // A weak new password is reported before the old one is looked at.
  EXPECT_EQ(app_.err("change_encryption_password",
                     Json{{"oldPassword", "wrong-old"}, {"newPassword", "Ab1"}}),
            "Password too weak: Password must be at least 8 characters");
  app_.ok("change_encryption_password", Json{{"oldPassword", kFirst}, {"newPassword", kSecond}});
  // Locked again so that the old password can be tried; it must have stopped working.
  app_.ok("lock_encryption");
  EXPECT_EQ(app_.err("unlock_encryption", Json{{"password", kFirst}}), "Invalid password");

  EXPECT_EQ(app_.err("disable_encryption", Json{{"password", kFirst}}), "Invalid password");
  // The lock is still closed at this point: disabling needs the current password but no unlocking
  // first.
  app_.ok("disable_encryption", Json{{"password", kSecond}});
  EXPECT_EQ(status(), state(false, false));
  EXPECT_EQ(app_.err("unlock_encryption", Json{{"password", kSecond}}), "Encryption not enabled");
}

TEST(EncryptionCommandsAcrossRuns, AnEnabledLockStartsLockedInTheNextRun) {
  Folder home;
  {
    // The inner scope destroys the first application before the second one opens the same folder,
    // as between two runs.
    HomeApp first(home.path());
    first.ok("init_app");
    first.ok("enable_encryption", Json{{"password", kFirst}});
  }
  HomeApp next(home.path());
  next.ok("init_app");
  // The outer parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(next.ok("get_encryption_status"), (Json{{"enabled", true}, {"unlocked", false}}));
  next.ok("unlock_encryption", Json{{"password", kFirst}});
  EXPECT_EQ(next.ok("get_encryption_status"), (Json{{"enabled", true}, {"unlocked", true}}));
}

}  // namespace
}  // namespace vk::commands::testing
