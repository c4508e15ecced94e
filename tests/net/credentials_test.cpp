/*
 * Checks the rules of the token store: what it keeps in memory, what it hands to a keychain, and
 * how it reports a keychain that fails to answer. The first tests drive a Store over a fake
 * keychain, the middle ones over a real Secret Service, and the last ones with no service on the
 * bus. A new Store stands for a new run of the program, so a value that one Store writes and
 * another reads must have passed through the keychain. Host identities pair a database with a key
 * in that store. The two fixtures skip their tests unless their environment variable is set.
 */
#include "net/credentials.h"

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

#include "boundary/boundary_error.h"
#include "database/database.h"
#include "instance_support.h"
#include "net/identity.h"
#include "net_support.h"
#include "support/temp_dir.h"

namespace vk::net::credentials {
namespace {

// VORNKETTLE_NO_KEYCHAIN for one scope, set to the given value.
class NoKeychain {
 public:
  // An empty value still counts as set. The destructor removes the variable instead of restoring
  // an earlier value, so one scope must not be nested inside another.
  explicit NoKeychain(const char* value = "") { ::setenv(kNoKeychainVariable, value, 1); }
  ~NoKeychain() { ::unsetenv(kNoKeychainVariable); }
};

// Each test's accounts are its own, so runs on one keyring do not meet.
std::string account(const std::string& name) {
  // Null outside a running test, so call this only from a test body. In
  // KeepsTokensAcrossRunsReplacesThemAndForgetsThem, account("a") gives
  // "host-test-KeepsTokensAcrossRunsReplacesThemAndForgetsThem-a".
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string("host-test-") + info->name() + "-" + name;
}

// ---- the store's rules, over a keychain whose answers the test chooses ----

TEST(TokenStore, AKeychainThatHandsBackSomethingElseDidNotKeepTheToken) {
  auto keychain = std::make_shared<testing::FakeKeychain>();
  keychain->hand_back_instead = "something else";
  Store store(keychain, false);
  // False means the keychain does not hold the token: what it hands back differs from what was
  // written.
  EXPECT_FALSE(store.store("host-a", "token"));
  EXPECT_EQ(store.load("host-a"), "token");  // memory still has it for the run
}

TEST(TokenStore, TheSwitchKeepsEveryCallAwayFromTheKeychain) {
  auto keychain = std::make_shared<testing::FakeKeychain>();
  keychain->entries["host-old"] = "from an earlier run";
  // Set before the Store is built, so the test does not depend on whether the variable is read at
  // construction or at each call.
  NoKeychain off;
  Store store(keychain, true);
  EXPECT_FALSE(store.store("host-a", "token"));
  EXPECT_EQ(store.load("host-a"), "token");
  EXPECT_EQ(store.load("host-old"), std::nullopt);
  store.forget("host-old");
  // The untouched entry alone would not show that lookups stayed away too; the call count does.
  EXPECT_EQ(keychain->calls, 0);
  EXPECT_EQ(keychain->entries.at("host-old"), "from an earlier run");
}

TEST(TokenStore, ASilentKeychainIsUnavailableWhileAnAnsweringOneWithoutTheEntryIsAbsent) {
  auto keychain = std::make_shared<testing::FakeKeychain>();
  Store store(keychain, false);
  EXPECT_EQ(store.lookup("host-a").answer, Answer::Absent);
  keychain->answering = false;
  EXPECT_EQ(store.lookup("host-a").answer, Answer::Unavailable);
  // The write fails, yet the next lookup says Found because the memory copy answers first. Once
  // forget drops that copy, the silent keychain decides again, and the answer is Unavailable, not
  // Absent.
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

// The keychain's default collection, locked and unlocked over the Secret
// Service's own bus calls, as the desktop's lock screen and its unlock
// prompt would. Unlocking uses the test daemon's own door for a password,
// since no prompt can be shown here.
class LockedKeychain {
 public:
  // Looks up the object path behind the alias "default", then locks that collection. The reply to
  // Lock is released unread.
  LockedKeychain() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* alias = call("org.freedesktop.Secret.Service", "ReadAlias",
                           g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"));
    // "&o" lends a pointer into alias, so the path is copied to collection_ before alias is
    // released.
    const char* path = nullptr;
    g_variant_get(alias, "(&o)", &path);
    collection_ = path;
    g_variant_unref(alias);
    const char* ao[] = {collection_.c_str(), nullptr};
    g_variant_unref(call("org.freedesktop.Secret.Service", "Lock", g_variant_new("(^ao)", ao),
                         G_VARIANT_TYPE("(aoo)")));
  }
  // Ends the lock with the scope, also when a test leaves it early, so later tests find the
  // collection open.
  ~LockedKeychain() { unlock(); }
  // Two copies would each release the same bus connection.
  LockedKeychain(const LockedKeychain&) = delete;
  LockedKeychain& operator=(const LockedKeychain&) = delete;

  // Works once: the connection is released and nulled at the end, and a later call returns at the
  // top.
  void unlock() {
    if (!bus_) return;
    // The secret sent below must name an open session, so this call comes first. With "plain" the
    // password crosses the bus unencrypted.
    GVariant* opened =
        call("org.freedesktop.Secret.Service", "OpenSession",
             g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"));
    GVariant* output = nullptr;
    const char* session = nullptr;
    // "v" gives a new reference, released below, while "&o" borrows from opened, which must
    // therefore outlive the last use of session.
    g_variant_get(opened, "(v&o)", &output, &session);
    const char* password = std::getenv("VK_TEST_KEYRING_PASSWORD");
    ASSERT_NE(password, nullptr) << "with_secret_service names the keyring's password";
    // Session, parameters, value and content type. The length from strlen leaves out the closing
    // zero byte. The new variant is floating and is taken over by the tuple that wraps it, so it
    // needs no unref.
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, std::strlen(password), 1),
        "text/plain");
    g_variant_unref(call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                         "UnlockWithMasterPassword",
                         g_variant_new("(o@(oayays))", collection_.c_str(), secret), nullptr));
    g_variant_unref(output);
    g_variant_unref(opened);
    g_object_unref(bus_);
    bus_ = nullptr;
  }

 private:
  // Waits up to 5000 ms and returns a reference the caller must release. It takes over floating
  // args. A failure throws with the method's name in front, as in "Lock: no answer".
  GVariant* call(const char* interface, const char* method, GVariant* args,
                 const GVariantType* reply) {
    GError* error = nullptr;
    GVariant* r = g_dbus_connection_call_sync(bus_, "org.freedesktop.secrets",
                                              "/org/freedesktop/secrets", interface, method, args,
                                              reply, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!r) {
      // Copied before g_error_free releases the message.
      const std::string what = error ? error->message : "no answer";
      if (error) g_error_free(error);
      throw std::runtime_error(std::string(method) + ": " + what);
    }
    return r;
  }

  GDBusConnection* bus_ = nullptr;
  std::string collection_;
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
  // Asked of a new Store, so the answer shows that the keychain entry itself is gone.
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
    // The switch is still on here, so this second Store has neither the first one's memory nor the
    // keychain to draw on.
    EXPECT_EQ(run().load(fresh), std::nullopt);
    store.forget(kept);
  }
  // Checked after the switch is off: the forget above must not have reached the keychain.
  EXPECT_EQ(run().load(kept), "stored by an earlier run");
  EXPECT_EQ(run().load(fresh), std::nullopt);
  run().forget(kept);
}

TEST_F(SecretServiceTest, IsNeverCalledFromTheThreadThatOwnsTheMainContext) {
  const std::string a = account("a");
  ASSERT_TRUE(run().store(a, "before"));
  GMainContext* main = g_main_context_default();
  // Makes this thread the owner of the default main context, the state in which the store must
  // refuse keychain calls.
  ASSERT_TRUE(g_main_context_acquire(main));
  Store store = run();
  const bool stored = store.store(a, "from the window's thread");
  // A new Store is needed, since the one above holds the token in memory and would answer Found.
  const Answer answer = run().lookup(a).answer;
  // Released before the checks, because the run() calls after it need the keychain again.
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
  // This account name is fixed, not made per test, so a key left by another test is cleared first
  // and this one's is cleared at the end.
  run().forget(kHostKeyAccount);
  const Fingerprint first = start().fingerprint();
  EXPECT_EQ(start().fingerprint(), first);
  run().forget(kHostKeyAccount);
  // With the keychain answering and the key absent, a new identity replaces the old one, although
  // the database still holds the earlier run's data.
  EXPECT_NE(start().fingerprint(), first);
  run().forget(kHostKeyAccount);
}

TEST_F(SecretServiceTest, ALockedCollectionWithholdsEvenWhatItNeverHeld) {
  const std::string kept = account("kept");
  const std::string never = account("never");
  ASSERT_TRUE(run().store(kept, "token"));
  {
    LockedKeychain locked;
    EXPECT_EQ(run().lookup(kept).answer, Answer::Unavailable);
    // While locked, an entry that never existed must not be reported as Absent, or a caller could
    // take a withheld key for a missing one and make a new identity.
    EXPECT_EQ(run().lookup(never).answer, Answer::Unavailable);
    EXPECT_EQ(run().load(kept), std::nullopt);
  }
  EXPECT_EQ(run().load(kept), "token");
  EXPECT_EQ(run().lookup(never).answer, Answer::Absent);
  run().forget(kept);
}

TEST_F(SecretServiceTest, StartingToHostWhileTheKeychainIsLockedChangesNothing) {
  run().forget(kHostKeyAccount);
  testing::Instance app;
  // An earlier run made the identity and kept its key in the keychain.
  const Fingerprint first = app.db().with_connection([](database::Connection& c) {
    Store earlier = run();
    return HostIdentity::load_or_create(c, earlier).fingerprint();
  });
  // Saved to show that the refused start leaves the stored certificate as it was.
  const auto certificate = app.setting(kCertificateSetting);
  {
    LockedKeychain locked;
    EXPECT_EQ(testing::refusal_of([&] { app.host(); }),
              "This computer's identity is kept in the system keychain, which did not answer. "
              "Unlock the keychain and start hosting again; the computers paired with this one "
              "stay paired.");
    EXPECT_EQ(app.setting(kCertificateSetting), certificate);
    EXPECT_FALSE(status_of(app.state()).hosting);
  }
  app.host();
  // The same fingerprint as before the lock shows that the key was read back, not made again.
  EXPECT_EQ(status_of(app.state()).fingerprint, first.hex());
  stop_hosting_on(app.state());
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
  // Memory belongs to one Store: this second one finds nothing while the first still holds the
  // token. load gives nullopt for both absent and unavailable; only lookup tells them apart.
  EXPECT_EQ(Store(secret_service(), true).load("host-a"), std::nullopt);
  EXPECT_EQ(Store(secret_service(), true).lookup("host-a").answer, Answer::Unavailable);
  store.forget("host-a");
  EXPECT_EQ(store.load("host-a"), std::nullopt);
}

TEST_F(NoSecretServiceTest, AnIdentityWhoseKeyWasKeptIsNotRemadeWhileTheServiceIsAway) {
  vk::testing::TempDir dir;
  database::Database db(dir / "vornkettle.db");
  // Plays the service while it is present, for the runs before and after; the run between them
  // uses the real, unreachable one.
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
  // Same keychain and same database, so an equal fingerprint shows that the refused attempt
  // replaced neither the key nor the certificate.
  Store back(keychain, false);
  EXPECT_EQ(db.with_connection([&](database::Connection& c) {
                return HostIdentity::load_or_create(c, back);
              }).fingerprint(),
            first);
}

}  // namespace
}  // namespace vk::net::credentials
