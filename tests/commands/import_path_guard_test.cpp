// The guard in front of every file a command reads, and of the folder the
// backup export writes into.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/import_backup_support.h"
#include "commands/path_guard.h"

namespace vk::commands::testing {
namespace {

// Runs the read check validate_path and the export check validate_export_path against real files
// and symbolic links in two temporary folders, one serving as the home and the other lying outside
// it. The fixture builds an environment around the first folder, and two helpers turn a PathError
// into its text so that tables of paths can be compared with the refusals expected. Each test lays
// out its files before calling a check, because the answers depend on what is on disk. Other tests
// call the checks directly, to compare the path returned or to pass a different home.
class PathGuard : public ::testing::Test {
 protected:
  PathGuard() : env_(home_env(home_.path(), home_ / "data")) {}

  // The guard's refusal text, or "" when it accepts.
  std::string read_refusal(const std::string& path) {
    // Only PathError counts as a refusal; an exception of another type escapes and fails the test.
    try {
      validate_path(path, env_);
      return "";
    } catch (const PathError& e) {
      return e.what();
    }
  }
  std::string write_refusal(const std::string& path) {
    try {
      validate_export_path(path, env_);
      return "";
    } catch (const PathError& e) {
      return e.what();
    }
  }

  // Must stay declared before env_: members are initialised in this order, and the constructor
  // reads home_ to build env_.
  Folder home_;
  Folder elsewhere_;
  base::Environment env_;
};

TEST_F(PathGuard, ReadingAcceptsFilesInTheHomeAndRefusesTheRest) {
  write_file(home_ / "statement.csv", "x");
  write_file(home_ / ".config/app.csv", "x");
  // A name that merely begins with .ssh. It is accepted below, so the guard has to compare whole
  // folder names and not a text prefix.
  write_file(home_ / ".sshkeys/k.csv", "x");
  write_file(home_ / ".ssh/id_rsa", "x");
  write_file(home_ / ".gnupg/pubring.kbx", "x");
  write_file(home_ / ".config/systemd/user/evil.service", "x");
  write_file(home_ / ".local/share/keyrings/login.keyring", "x");
  write_file(elsewhere_ / "outside.csv", "x");
  // One link leaves the home, the other stays inside it but ends in a denied folder. Both must be
  // judged by their target, not by where the link lies.
  fs::create_symlink(elsewhere_ / "outside.csv", home_ / "link-out.csv");
  fs::create_symlink(home_ / ".ssh/id_rsa", home_ / "link-key.csv");

  // The path through .ssh/.. is accepted because it resolves to a file outside .ssh. The one
  // starting with ~ is not expanded to the home, so it is looked up as a folder of that name and
  // not found.
  struct Case {
    fs::path path;
    std::string refusal;
  } cases[] = {
      {home_ / "statement.csv", ""},
      {home_ / ".config/app.csv", ""},
      {home_ / ".sshkeys/k.csv", ""},
      {home_ / ".ssh/../statement.csv", ""},
      {home_ / "missing.csv", "Invalid path: No such file or directory (os error 2)"},
      {elsewhere_ / "outside.csv", "Path must be within user's home directory"},
      {home_ / "link-out.csv", "Path must be within user's home directory"},
      {home_ / ".ssh/id_rsa", "Access to .ssh is not allowed"},
      {home_ / "link-key.csv", "Access to .ssh is not allowed"},
      {home_ / ".ssh", "Access to .ssh is not allowed"},
      {home_ / ".gnupg/pubring.kbx", "Access to .gnupg is not allowed"},
      {home_ / ".config/systemd/user/evil.service", "Access to .config/systemd is not allowed"},
      {home_ / ".local/share/keyrings/login.keyring",
       "Access to .local/share/keyrings is not allowed"},
      {"~/statement.csv", "Invalid path: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_refusal(c.path.string()), c.refusal) << c.path;
}

TEST_F(PathGuard, ReadingReturnsTheResolvedAbsolutePath) {
  write_file(home_ / "a/statement.csv", "x");
  fs::create_symlink(home_ / "a", home_ / "b");
  // b leads to a, so b/.. is the home again and the rest resolves to a/statement.csv.
  EXPECT_EQ(validate_path((home_ / "b/../a/./statement.csv").string(), env_),
            home_ / "a/statement.csv");
  EXPECT_EQ(validate_path((home_ / "b/statement.csv").string(), env_), home_ / "a/statement.csv");
}

TEST_F(PathGuard, AHomeGivenThroughALinkAdmitsItsResolvedForm) {
  write_file(home_ / "real/statement.csv", "x");
  write_file(home_ / "real/.ssh/key", "x");
  // The link lies outside the real home, so the home and the file must both be resolved before one
  // is compared with the other.
  fs::create_symlink(home_ / "real", elsewhere_ / "home-link");
  const auto env = home_env(elsewhere_ / "home-link", home_ / "data");
  EXPECT_EQ(validate_path((elsewhere_ / "home-link/statement.csv").string(), env),
            home_ / "real/statement.csv");
  EXPECT_THROW(validate_path((elsewhere_ / "home-link/.ssh/key").string(), env), PathError);
}

TEST_F(PathGuard, AHomeThatIsTheRootOrRelativeCannotBeDetermined) {
  write_file(home_ / "statement.csv", "x");
  // With the root as home, every absolute path would lie inside it and the check would refuse
  // nothing.
  for (const char* home : {"/", "//", "relative/home"}) {
    const auto env = home_env(home, home_ / "data");
    try {
      validate_path((home_ / "statement.csv").string(), env);
      ADD_FAILURE() << home << " accepted";
    } catch (const PathError& e) {
      EXPECT_STREQ(e.what(), "Could not determine home directory") << home;
    }
  }
  // A path that does not resolve is reported before the home is looked at.
  try {
    // Both faults are present here, a missing file and a root home, so the kind shows which is
    // reported first.
    validate_path((home_ / "missing").string(), home_env("/", home_ / "data"));
    ADD_FAILURE() << "a missing file accepted";
  } catch (const PathError& e) {
    EXPECT_EQ(e.kind(), PathError::Kind::Invalid);
  }
}

TEST_F(PathGuard, ExportChecksTheFolderItWritesInto) {
  // The denied folders really exist, so a refusal for them cannot be put down to a missing parent.
  fs::create_directories(home_ / ".ssh");
  fs::create_directories(home_ / ".config/systemd/user");
  fs::create_directories(home_ / "backups");
  fs::create_directories(elsewhere_ / "out");
  fs::create_symlink(elsewhere_ / "out", home_ / "out-link");
  fs::create_directories(home_ / "a-folder.json");
  write_file(elsewhere_ / "victim.json", "keep");
  fs::create_symlink(elsewhere_ / "victim.json", home_ / "link.json");

  // The target itself need not exist: none of the accepted files is created. A bare b.json has no
  // folder part and is refused as having no existing parent, while backups/.. names a folder and
  // so is no regular file.
  struct Case {
    std::string path;
    std::string refusal;
  } cases[] = {
      {(home_ / "b.json").string(), ""},
      {(home_ / "backups/b.json").string(), ""},
      {(home_ / "backups/b.json/").string(), ""},
      {(home_ / ".config/b.json").string(), ""},
      {"", "Invalid path: no parent directory"},
      {"/", "Invalid path: no parent directory"},
      {"b.json", "Parent directory does not exist"},
      {(home_ / "missing/b.json").string(), "Parent directory does not exist"},
      {(elsewhere_ / "b.json").string(), "Path must be within user's home directory"},
      {(home_ / "out-link/b.json").string(), "Path must be within user's home directory"},
      {(home_ / ".ssh/b.json").string(), "Writing to .ssh is not allowed"},
      {(home_ / ".config/systemd/user/b.json").string(),
       "Writing to .config/systemd is not allowed"},
      {(home_ / "link.json").string(), "Invalid path: the file is a symbolic link"},
      {(home_ / "a-folder.json").string(), "Invalid path: not a regular file"},
      {(home_ / "backups/..").string(), "Invalid path: not a regular file"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_refusal(c.path), c.refusal) << c.path;
  // The refused link pointed at this file, and its content shows that the check did not write
  // through it.
  EXPECT_EQ(read_file(elsewhere_ / "victim.json"), "keep");
}

TEST_F(PathGuard, ExportWritesIntoTheResolvedFolder) {
  fs::create_directories(home_ / "real");
  fs::create_symlink(home_ / "real", home_ / "via");
  // b.json does not exist yet, so only its folder can be resolved; the file name is then put back
  // after it.
  EXPECT_EQ(validate_export_path((home_ / "via/b.json").string(), env_), home_ / "real/b.json");
}

}  // namespace
}  // namespace vk::commands::testing
