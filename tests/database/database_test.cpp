// The data files are never opened through a symbolic link.
#include "database/database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "db_support.h"

namespace vk::database {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Puts a link in place of one data file at a time, each in a fresh folder, so that a refusal can
// be traced to that file.
TEST(DatabaseSymlinks, ALinkInPlaceOfADataFileIsRefusedByName) {
  for (const char* file :
       {"vornkettle.db", "vornkettle.db-wal", "vornkettle.db-shm", "vornkettle.db.lock"}) {
    SCOPED_TRACE(file);
    TempDir dir;
    const fs::path elsewhere = dir / "elsewhere";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // database is opened.
    std::ofstream(elsewhere) << "keep me";
    const fs::path link = dir / file;
    fs::create_symlink(elsewhere, link);
    try {
      // The main path is opened in each round, even when the link is the -wal, -shm or lock file;
      // the message must then name the link, not the main file.
      Database db(dir / "vornkettle.db");
      ADD_FAILURE() << "opened through the link";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.kind(), DatabaseError::Kind::Io);
      EXPECT_EQ(std::string(e.what()),
                "IO error: " + link.string() +
                    " is a symbolic link; vornKettle opens its data files only directly, never "
                    "through a link. Put the real file in its place, or point VORNKETTLE_DATA_DIR "
                    "at the folder that holds it.");
    }
    // The target is untouched and the link is still there.
    std::ifstream in(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

TEST(DatabaseSymlinks, ADanglingLinkIsRefusedAndCreatesNothing) {
  TempDir dir;
  fs::create_symlink(dir / "missing.db", dir / "vornkettle.db");
  // Opening through this link could otherwise create missing.db at the far end, which the next
  // check rules out.
  EXPECT_THROW(Database(dir / "vornkettle.db"), DatabaseError);
  EXPECT_FALSE(fs::exists(dir / "missing.db"));
  // Once the link is gone the budget opens where it belongs.
  fs::remove(dir / "vornkettle.db");
  Database db(dir / "vornkettle.db");
  EXPECT_TRUE(fs::is_regular_file(dir / "vornkettle.db"));
}

// Links are refused for the data files themselves, not for the folders leading to them, so a data
// folder may be reached through one.
TEST(DatabaseSymlinks, ALinkedFolderAboveTheFilesIsFine) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  Database db(dir / "linked" / "vornkettle.db");
  EXPECT_TRUE(fs::is_regular_file(dir / "real" / "vornkettle.db"));
}

}  // namespace
}  // namespace vk::database
