// Files: the descriptor owner, capped reads and the atomic owner-only write.
#include "base/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

namespace vk::base {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the text is in the file when put
// returns.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Counts what lies directly in the folder, so a temporary file left behind shows up as one too
// many.
size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// F_GETFD changes nothing and fails on a descriptor that is not open.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Fd, ADuplicateIsASecondCloseOnExecOwnerOfTheSameFile) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  Fd read_end(ends[0]);
  Fd write_end(ends[1]);
  Fd second = duplicate(write_end.get());
  ASSERT_TRUE(second);
  EXPECT_NE(second.get(), write_end.get());
  EXPECT_EQ(::fcntl(second.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  // Written through the duplicate and read from the pipe's other end, which shows that both
  // descriptors lead to the same pipe.
  ASSERT_EQ(::write(second.get(), "x", 1), 1);
  char c = 0;
  ASSERT_EQ(::read(read_end.get(), &c, 1), 1);
  EXPECT_EQ(c, 'x');

  // The number is kept because second no longer holds it after the reset.
  const int raw = second.get();
  second.reset();
  EXPECT_FALSE(second);
  EXPECT_FALSE(is_open(raw));
  EXPECT_TRUE(is_open(write_end.get())) << "the first stays open";

  // Cleared first, so the EBADF below must come from this call.
  errno = 0;
  EXPECT_FALSE(duplicate(-1));
  EXPECT_EQ(errno, EBADF);
}

TEST(ReadFileCapped, ReadsUpToTheCapAndRefusesMore) {
  testing::TempDir dir;
  const fs::path f = dir.path() / "f";
  put(f, "12345");
  // The cap is inclusive: five bytes pass at 5, while a cap of 4 refuses them and gives no partial
  // bytes.
  FileRead at_cap = read_file_capped(f, 5);
  EXPECT_EQ(at_cap.error, 0);
  EXPECT_FALSE(at_cap.too_large);
  EXPECT_EQ(at_cap.bytes, "12345");
  FileRead over = read_file_capped(f, 4);
  EXPECT_TRUE(over.too_large);
  EXPECT_EQ(over.error, 0);
  EXPECT_TRUE(over.bytes.empty());

  FileRead missing = read_file_capped(dir.path() / "none", 5);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_FALSE(missing.too_large);
}

// A pipe has no size to ask for beforehand, so the excess can be found only by reading: 100000
// bytes come against a cap of 70000. The writer needs its own thread because opening a FIFO for
// writing waits for a reader.
TEST(ReadFileCapped, RefusesAPipeOnceItGivesMoreThanTheCap) {
  testing::TempDir dir;
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { put(fifo, std::string(100000, 'x')); });
  FileRead read = read_file_capped(fifo, 70000);
  writer.join();
  EXPECT_TRUE(read.too_large);
  EXPECT_TRUE(read.bytes.empty());
}

TEST(ReadFilePrefix, TellsWhetherTheFileEndsThere) {
  testing::TempDir dir;
  const fs::path f = dir.path() / "f";
  put(f, "abcdef");
  // Asking for exactly the file's six bytes must still report it whole, though the count alone
  // cannot tell that from a longer file. Asking for none of a file that has bytes reports false.
  const struct {
    size_t asked;
    std::string bytes;
    bool whole;
  } cases[] = {{3, "abc", false}, {6, "abcdef", true}, {10, "abcdef", true}, {0, "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    FilePrefix p = read_file_prefix(f, c.asked);
    EXPECT_EQ(p.error, 0);
    EXPECT_EQ(p.bytes, c.bytes);
    EXPECT_EQ(p.whole, c.whole);
  }
  EXPECT_EQ(read_file_prefix(dir.path() / "none", 3).error, ENOENT);
}

TEST(WriteFileAtomically, ReplacesTheFileOwnerOnlyAndLeavesNothingElse) {
  testing::TempDir dir;
  const fs::path f = dir.path() / "settings.json";
  put(f, "old");
  ::chmod(f.c_str(), 0644);
  // A mode of 0600 under this mask would come out as 0400, so the 0600 expected below must hold
  // whatever the umask. The old file's 0644 must not carry over either.
  const mode_t before = ::umask(0277);  // would take the owner's write bit
  // The result is checked only after the umask is back: the mask belongs to the whole process, and
  // a failed ASSERT would leave the test before restoring it.
  const auto failure = write_file_atomically(f, "new text");
  ::umask(before);
  ASSERT_FALSE(failure.has_value()) << failure->error;
  EXPECT_EQ(slurp(f), "new text");
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(WriteFileAtomically, AFailureLeavesTheOldFileAndNoTemporary) {
  testing::TempDir dir;
  const fs::path f = dir.path() / "data";
  put(f, "kept");
  // The content fails half-way.
  auto failed_fill = write_file_atomically(f, [](int fd) {
    (void)write_all(fd, "partial");
    // The callback's nonzero return is an errno value, which comes back as the failure's error
    // with the step Fill.
    return EIO;
  });
  ASSERT_TRUE(failed_fill.has_value());
  EXPECT_EQ(failed_fill->step, WriteFailure::Step::Fill);
  EXPECT_EQ(failed_fill->error, EIO);
  EXPECT_EQ(slurp(f), "kept");
  EXPECT_EQ(entries(dir.path()), 1u);

  // The rename fails: the target is a folder that is not empty.
  const fs::path folder = dir.path() / "folder";
  fs::create_directory(folder);
  put(folder / "inside", "x");
  auto failed_rename = write_file_atomically(folder, "text");
  ASSERT_TRUE(failed_rename.has_value());
  EXPECT_EQ(failed_rename->step, WriteFailure::Step::Rename);
  // The two entries are "data" and "folder"; the temporary file, complete by the time the rename
  // failed, is gone.
  EXPECT_EQ(entries(dir.path()), 2u);

  // No folder to put the temporary file in.
  auto no_folder = write_file_atomically(dir.path() / "missing" / "f", "text");
  // The temporary file goes in the target's own folder, so a missing parent already fails at the
  // first step.
  ASSERT_TRUE(no_folder.has_value());
  EXPECT_EQ(no_folder->step, WriteFailure::Step::CreateTemporary);
  EXPECT_EQ(no_folder->error, ENOENT);
}

}  // namespace
}  // namespace vk::base
