// Opening the budget, the location warning and the nudge path.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "commands_support.h"
#include "database/location.h"
#include "database/lock_file.h"

namespace vk::commands {
namespace {

using testing::App;
using testing::Json;
using testing::kAlreadyOpen;
using testing::OrderedJson;
using testing::TempDir;

// Writes the text byte for byte, replacing what the file held. The temporary stream closes at the
// end of the statement, so the content is on disk before the next command reads it. Nothing is
// reported if the file can't be opened, so the folder must already exist.
void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

TEST(InitApp, OpensOnceAndLaterCallsSucceedAtOnce) {
  TempDir dir;
  App app(dir.path());
  EXPECT_EQ(app.ok("init_app"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir / "vornkettle.db"));
  // Kept to compare with the handle after the second init_app: equality shows that the open
  // database was reused, not opened again.
  auto first = app.state().database();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(*app.state().password_lock_slot(), nullptr);

  // Once the lock is loaded, a later call reloads nothing: a file that would
  // now fail to load goes unnoticed.
  write_file(dir / "encryption.json", "{not json");
  EXPECT_EQ(app.ok("init_app"), nullptr);
  EXPECT_EQ(app.state().database(), first);
}

TEST(InitApp, AnotherInstanceHoldingTheDataIsRefusedUntilItLetsGo) {
  TempDir dir;
  App app(dir.path());
  {
    // Holds the lock until the end of this block. Its release there is what lets the later
    // init_app succeed.
    auto held = database::LockFile::acquire(dir / "vornkettle.db.lock");
    OrderedJson error = app.err("init_app");
    // Compared as text, so the order of the members counts too: kind first, then message.
    EXPECT_EQ(error.dump(), OrderedJson({{"kind", "refused"}, {"message", kAlreadyOpen}}).dump());
    EXPECT_EQ(app.err("get_setting", {{"key", "k"}}), "Database not initialized");
    EXPECT_EQ(app.state().database(), nullptr);
  }
  // The same App tries again, so a refused attempt must leave no state behind that blocks the next
  // one.
  EXPECT_EQ(app.ok("init_app"), nullptr);
  EXPECT_EQ(app.ok("get_setting", {{"key", "k"}}), nullptr);
}

TEST(InitApp, AnUnusableFolderFails) {
  TempDir dir;
  write_file(dir / "file", "");
  App app(dir / "file" / "data");  // a folder inside a regular file
  OrderedJson error = app.err("init_app");
  ASSERT_TRUE(error.is_object());
  EXPECT_EQ(error.begin().key(), "kind");
  EXPECT_EQ(error["kind"], "failed");
  // rfind with start position 0 can only match at the front, so this is a prefix test. The rest of
  // the message is left open.
  EXPECT_EQ(error["message"].get<std::string>().rfind("IO error: ", 0), 0u) << error.dump();
  EXPECT_EQ(error.size(), 2u);
  EXPECT_EQ(app.err("get_setting", {{"key", "k"}}), "Database not initialized");
}

TEST(InitApp, OverlappingCallsInOneProcessAllSucceed) {
  TempDir dir;
  App app(dir.path());
  constexpr int kCallers = 8;
  std::atomic<int> ready{0};
  std::vector<Reply> replies(kCallers);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    // Each thread counts itself in and spins until all eight have arrived, so the calls start as
    // close together as possible. The index is captured by value because the loop goes on changing
    // it.
    callers.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < kCallers) std::this_thread::yield();
      // The vector already has its full size and each thread writes only its own element, so no
      // lock is needed. The replies are checked on the main thread, after the joins.
      replies[i] = app.call("init_app");
    });
  }
  for (auto& t : callers) t.join();
  for (const auto& r : replies) {
    EXPECT_TRUE(r.ok) << r.value.dump();
    EXPECT_EQ(r.value, nullptr);
  }
}

TEST(InitApp, APasswordLockThatFailedToLoadIsLoadedByTheNextCall) {
  TempDir dir;
  write_file(dir / "encryption.json", "{not json");
  App app(dir.path());
  OrderedJson error = app.err("init_app");
  EXPECT_EQ(error["kind"], "failed");
  EXPECT_EQ(error["message"].get<std::string>().rfind("Serialization error: ", 0), 0u)
      << error.dump();
  // The budget itself is open.
  app.ok("set_setting", {{"key", "k"}, {"value", "v"}});
  // The slot stays empty although the database opened. That lets the next init_app see that the
  // lock still has to be loaded.
  EXPECT_EQ(*app.state().password_lock_slot(), nullptr);

  // Still broken: the retry fails the same way.
  error = app.err("init_app");
  EXPECT_EQ(error["message"].get<std::string>().rfind("Serialization error: ", 0), 0u);
  EXPECT_EQ(*app.state().password_lock_slot(), nullptr);

  std::filesystem::remove(dir / "encryption.json");
  EXPECT_EQ(app.ok("init_app"), nullptr);
  // Two states are told apart here: an empty slot means no lock was loaded, while a filled slot
  // with is_enabled() false means it was loaded and there is no password. A missing
  // encryption.json gives the second.
  auto slot = app.state().password_lock_slot();
  ASSERT_NE(*slot, nullptr);
  EXPECT_FALSE((*slot)->is_enabled());
}

// A folder that a sync tool marks as its own.
void mark_synced(const std::filesystem::path& dir, const char* marker) {
  std::filesystem::create_directories(dir / marker);
}

TEST(LocationWarning, ShownUntilDismissedForThatPathAndRisk) {
  TempDir root;
  // No marker folder is made in this test; the folder name in the path is the only sign of the
  // sync service.
  const auto dir = root / "Dropbox" / "budget";
  const auto db_path = dir / "vornkettle.db";
  const std::string text =
      database::location::warning(db_path, database::location::CloudSync{"Dropbox"});
  {
    App app(dir);
    EXPECT_EQ(app.ok("get_location_warning"), nullptr);  // nothing judged yet
    app.ok("init_app");
    EXPECT_EQ(app.ok("get_location_warning"), text);
    // Asked twice because reading the warning must not use it up; only dismissing it does.
    EXPECT_EQ(app.ok("get_location_warning"), text);
    EXPECT_EQ(app.ok("dismiss_location_warning"), nullptr);
    EXPECT_EQ(app.ok("get_location_warning"), nullptr);
    // The dismissal is stored as the database path, a bar and the risk, as in
    // "/tmp/x/Dropbox/budget/vornkettle.db|CloudSync { service: "Dropbox" }". A change in either
    // part no longer matches, and the warning comes back.
    EXPECT_EQ(app.ok("get_setting", {{"key", "location_warning_dismissed"}}),
              db_path.string() + "|CloudSync { service: \"Dropbox\" }");
  }
  // The first App ended with the block above, so its hold on the folder is gone. The dismissal can
  // now only come from the stored setting.
  App restarted(dir);
  restarted.ok("init_app");
  EXPECT_EQ(restarted.ok("get_location_warning"), nullptr);
}

TEST(LocationWarning, AnotherRiskAtTheSamePathShowsItAgain) {
  TempDir dir;
  mark_synced(dir.path(), ".stfolder");
  {
    App app(dir.path());
    app.ok("init_app");
    EXPECT_EQ(app.ok("get_location_warning"),
              database::location::warning(dir / "vornkettle.db",
                                          database::location::CloudSync{"Syncthing"}));
    app.ok("dismiss_location_warning");
  }
  // Swapping the marker changes the risk but not the path. The stored dismissal still names
  // Syncthing, so it doesn't cover Tresorit.
  std::filesystem::remove(dir / ".stfolder");
  mark_synced(dir.path(), ".tresorit");
  App restarted(dir.path());
  restarted.ok("init_app");
  EXPECT_EQ(restarted.ok("get_location_warning"),
            database::location::warning(dir / "vornkettle.db",
                                        database::location::CloudSync{"Tresorit"}));
}

TEST(LocationWarning, EachOpeningAttemptJudgesTheFolderAgain) {
  TempDir dir;
  mark_synced(dir.path(), ".stfolder");
  App app(dir.path());
  {
    // Makes init_app fail on the lock, which shows that the folder is judged even when the
    // database never opens.
    auto held = database::LockFile::acquire(dir / "vornkettle.db.lock");
    app.err("init_app");
  }
  // Kept from the failed attempt, but not shown without an open database;
  // dismissing needs the database.
  ASSERT_TRUE(app.state().kept_location_warning());
  EXPECT_EQ(app.ok("get_location_warning"), nullptr);
  EXPECT_EQ(app.err("dismiss_location_warning"), "Database not initialized");

  std::filesystem::remove(dir / ".stfolder");
  app.ok("init_app");
  // The second attempt replaces the earlier judgement, even when its own result is that there is
  // no risk.
  EXPECT_FALSE(app.state().kept_location_warning());
  EXPECT_EQ(app.ok("get_location_warning"), nullptr);
}

TEST(LocationWarning, DismissingWithoutAWarningWritesNothing) {
  TempDir dir;
  App app(dir.path());
  // With no warning kept, the command succeeds before it needs a database. In the test above, a
  // kept warning made the same call fail.
  EXPECT_EQ(app.ok("dismiss_location_warning"), nullptr);  // before any database
  app.ok("init_app");
  EXPECT_EQ(app.ok("dismiss_location_warning"), nullptr);
  EXPECT_EQ(app.ok("get_setting", {{"key", "location_warning_dismissed"}}), nullptr);
}

}  // namespace
}  // namespace vk::commands
