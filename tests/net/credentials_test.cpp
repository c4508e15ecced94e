#include "net/credentials.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "boundary/boundary_error.h"
#include "database/database.h"
#include "net/identity.h"
#include "net_support.h"
#include "support/temp_dir.h"

namespace vk::net::credentials {
namespace {

// VORNKETTLE_NO_KEYCHAIN for one scope, set to the given value.
class NoKeychain {
 public:
  explicit NoKeychain(const char* value = "") { ::setenv(kNoKeychainVariable, value, 1); }
  ~NoKeychain() { ::unsetenv(kNoKeychainVariable); }
};

// Each test's accounts are its own, so runs on one keyring do not meet.
std::string account(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string("host-test-") + info->name() + "-" + name;
}

// ---- the store's rules, over a keychain whose answers the test chooses ----

TEST(TokenStore, AKeychainThatHandsBackSomethingElseDidNotKeepTheToken) {
  auto keychain = std::make_shared<testing::FakeKeychain>();
  keychain->hand_back_instead = "something else";
  Store store(keychain, false);
  EXPECT_FALSE(store.store("host-a", "token"));
  EXPECT_EQ(store.load("host-a"), "token");  // memory still has it for the run
}

TEST(TokenStore, TheSwitchKeepsEveryCallAwayFromTheKeychain) {
  auto keychain = std::make_shared<testing::FakeKeychain>();
  keychain->entries["host-old"] = "from an earlier run";
  NoKeychain off;
  Store store(keychain, true);
  EXPECT_FALSE(store.store("host-a", "token"));
  EXPECT_EQ(store.load("host-a"), "token");
  EXPECT_EQ(store.load("host-old"), std::nullopt);
  store.forget("host-old");
  EXPECT_EQ(keychain->calls, 0);
  EXPECT_EQ(keychain->entries.at("host-old"), "from an earlier run");
}

TEST(TokenStore, ASilentKeychainIsUnavailableWhileAnAnsweringOneWithoutTheEntryIsAbsent) {
  auto keychain = std::make_shared<testing::FakeKeychain>();
  Store store(keychain, false);
  EXPECT_EQ(store.lookup("host-a").answer, Answer::Absent);
  keychain->answering = false;
  EXPECT_EQ(store.lookup("host-a").answer, Answer::Unavailable);
  EXPECT_FALSE(store.store("host-a", "t"));
  EXPECT_EQ(store.lookup("host-a").answer, Answer::Found);
  store.forget("host-a");
  EXPECT_EQ(store.lookup("host-a").answer, Answer::Unavailable);
}

// ---- the real Secret Service, started for these tests by with_secret_service ----

class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VK_TEST_SECRET_SERVICE"))
      GTEST_SKIP() << "needs a Secret Service of its own: ctest runs these as net_secret_service "
                      "under tests/net/with_secret_service";
  }
  // A fresh run of the program: empty memory, the same keychain.
  static Store run() { return Store(secret_service(), true); }
};

TEST_F(SecretServiceTest, KeepsTokensAcrossRunsReplacesThemAndForgetsThem) {
  const std::string a = account("a");
  {
    Store first = run();
    EXPECT_TRUE(first.store(a, "first token"));
    EXPECT_TRUE(first.store(a, "second token"));
  }
  Store second = run();
  EXPECT_EQ(second.load(a), "second token");
  second.forget(a);
  EXPECT_EQ(second.load(a), std::nullopt);
  EXPECT_EQ(run().lookup(a).answer, Answer::Absent);
  second.forget(a);  // a missing entry is no complaint
}

TEST_F(SecretServiceTest, WithTheSwitchSetToTheEmptyTextNothingReachesTheKeychain) {
  const std::string kept = account("kept");
  const std::string fresh = account("fresh");
  ASSERT_TRUE(run().store(kept, "stored by an earlier run"));
  {
    NoKeychain off("");
    Store store = run();
    EXPECT_FALSE(store.store(fresh, "run only"));
    EXPECT_EQ(store.load(fresh), "run only");
    EXPECT_EQ(run().load(fresh), std::nullopt);
    store.forget(kept);
  }
  EXPECT_EQ(run().load(kept), "stored by an earlier run");
  EXPECT_EQ(run().load(fresh), std::nullopt);
  run().forget(kept);
}

TEST_F(SecretServiceTest, IsNeverCalledFromTheThreadThatOwnsTheMainContext) {
  const std::string a = account("a");
  ASSERT_TRUE(run().store(a, "before"));
  GMainContext* main = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(main));
  Store store = run();
  const bool stored = store.store(a, "from the window's thread");
  const Answer answer = run().lookup(a).answer;
  g_main_context_release(main);
  EXPECT_FALSE(stored);
  EXPECT_EQ(answer, Answer::Unavailable);
  EXPECT_EQ(run().load(a), "before");
  run().forget(a);
}

TEST_F(SecretServiceTest, HoldsTheHostKeySoTheIdentityStaysTheSameAcrossRuns) {
  vk::testing::TempDir dir;
  database::Database db(dir / "vornkettle.db");
  auto start = [&] {
    Store store = run();
    return db.with_connection(
        [&](database::Connection& c) { return HostIdentity::load_or_create(c, store); });
  };
  run().forget(kHostKeyAccount);
  const Fingerprint first = start().fingerprint();
  EXPECT_EQ(start().fingerprint(), first);
  run().forget(kHostKeyAccount);
  EXPECT_NE(start().fingerprint(), first);
  run().forget(kHostKeyAccount);
}

// ---- no Secret Service on the bus (the test program's own environment) ----

class NoSecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VK_TEST_NO_SECRET_SERVICE"))
      GTEST_SKIP() << "needs a session bus address that leads nowhere; ctest sets one for net";
  }
};

TEST_F(NoSecretServiceTest, TokensLastForTheRunOnlyAndNothingComplains) {
  Store store(secret_service(), true);
  EXPECT_FALSE(store.store("host-a", "token"));
  EXPECT_EQ(store.load("host-a"), "token");
  EXPECT_EQ(Store(secret_service(), true).load("host-a"), std::nullopt);
  EXPECT_EQ(Store(secret_service(), true).lookup("host-a").answer, Answer::Unavailable);
  store.forget("host-a");
  EXPECT_EQ(store.load("host-a"), std::nullopt);
}

TEST_F(NoSecretServiceTest, AnIdentityWhoseKeyWasKeptIsNotRemadeWhileTheServiceIsAway) {
  vk::testing::TempDir dir;
  database::Database db(dir / "vornkettle.db");
  auto keychain = std::make_shared<testing::FakeKeychain>();
  const Fingerprint first = db.with_connection([&](database::Connection& c) {
    Store earlier(keychain, false);
    return HostIdentity::load_or_create(c, earlier).fingerprint();
  });
  Store now(secret_service(), true);
  try {
    db.with_connection([&](database::Connection& c) { HostIdentity::load_or_create(c, now); });
    FAIL() << "made an identity";
  } catch (const boundary::BoundaryError& e) {
    EXPECT_NE(std::string(e.what()).find("Unlock the keychain"), std::string::npos);
  }
  Store back(keychain, false);
  EXPECT_EQ(db.with_connection([&](database::Connection& c) {
                return HostIdentity::load_or_create(c, back);
              }).fingerprint(),
            first);
}

}  // namespace
}  // namespace vk::net::credentials
