#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "database/database.h"
#include "db_support.h"

namespace vk::database {
namespace {

using testing::TempDir;

const std::string kAlreadyOpen =
    "vornKettle is already open in another window on this computer. Switch to that window, or "
    "close it before opening vornKettle again.";

void expect_already_open(const std::filesystem::path& path) {
  try {
    Database second(path);
    ADD_FAILURE() << "a second handle opened " << path;
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.kind(), DatabaseError::Kind::AlreadyOpen);
    EXPECT_EQ(std::string(e.what()), kAlreadyOpen);
  }
}

TEST(LockFile, SecondOpeningInTheSameProcessIsRefusedUntilTheFirstIsDropped) {
  TempDir tmp;
  const auto path = tmp / "vornkettle.db";
  {
    Database first(path);
    expect_already_open(path);
    // Another spelling of the same file is the same file.
    expect_already_open(tmp / "." / "vornkettle.db");
    // The refused opening did not disturb the open one.
    EXPECT_EQ(first.with_connection([](Connection& c) { return testing::scalar(c, "SELECT 1"); }),
              "1");
  }
  Database again(path);
}

TEST(LockFile, AnotherProcessHoldingTheDataIsRefusedAndItsStaleLockFileReused) {
  TempDir tmp;
  const auto path = tmp / "vornkettle.db";
  int ready[2], finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other instance: open, say so, wait, then end without dropping the
    // handle, as a process that is closed by its window does.
    char byte = 'x';
    try {
      Database* held = new Database(path);
      (void)held;
    } catch (...) {
      byte = 'e';
    }
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(finish[0], &byte, 1);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'x') << "the other process could not open the database";

  expect_already_open(path);

  ASSERT_EQ(::write(finish[1], "q", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(std::filesystem::exists(tmp / "vornkettle.db.lock"));
  Database now_ours(path);
  for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
}

}  // namespace
}  // namespace vk::database
