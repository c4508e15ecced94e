// The backup commands through the dispatcher: the proposed path, export
// through the guard of its folder, inspection and restore.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "commands/import_backup_support.h"

namespace vk::commands::testing {
namespace {

// Checks only the shape, eight digits, an underscore and six digits, so the test doesn't depend on
// the clock.
const std::regex kBackupName(R"(vornkettle_backup_\d{8}_\d{6}\.json)");

class BackupCommands : public ::testing::Test {
 protected:
  // Declared first because the two members below are built from its path. Members are destroyed in
  // reverse order, so the app is gone before its folder is.
  Folder home_;
  HomeApp app_{home_.path()};
  // Only a path: the fixture creates no file there, and some tests rely on its absence.
  fs::path file_ = home_ / "backup.json";
};

TEST_F(BackupCommands, ExportInspectAndRestoreThroughTheCommands) {
  app_.open_with_account("Groceries card");
  Reply exported = app_.call("export_backup", Json{{"path", file_.string()}});
  ASSERT_TRUE(exported.ok) << exported.value.dump();
  // The metadata in its own member order, compact.
  const std::string meta = exported.value.dump();
  // regex_match must cover the whole text, so an extra member, a space or another order fails. The
  // pattern leaves only the date and time open.
  EXPECT_TRUE(std::regex_match(
      meta, std::regex(R"(\{"version":"1\.0","created_at":"[^"]+\+00:00","app_version":"1\.1\.0",)"
                       R"("account_count":1,"transaction_count":0,"category_count":35\})")))
      << meta;

  Folder other_home;
  fs::copy_file(file_, other_home / "backup.json");
  HomeApp other(other_home.path());
  // Answered before init_app has run on this second app: inspection needs the file alone, while
  // the import below also needs an open database.
  EXPECT_EQ(other.ok("get_backup_info", Json{{"path", (other_home / "backup.json").string()}}),
            models::to_sorted(exported.value));
  EXPECT_EQ(other.err("import_backup", Json{{"path", (other_home / "backup.json").string()}}),
            "Database not initialized");
  other.ok("init_app");
  // The restore answers the file's metadata and what it changed: nothing.
  Json restored = models::to_sorted(exported.value);
  restored["changes"] = Json::array();
  EXPECT_EQ(other.ok("import_backup", Json{{"path", (other_home / "backup.json").string()}}),
            restored);
  EXPECT_EQ(other.ok("get_accounts")[0]["name"], "Groceries card");
}

TEST_F(BackupCommands, ExportRefusesLinksAndSpecialFilesAndLeavesThemAlone) {
  app_.ok("init_app");
  Folder elsewhere;
  write_file(elsewhere / "precious.txt", "keep me");
  // The link's target lies in another folder, so following the link would overwrite a file outside
  // this home.
  fs::create_symlink(elsewhere / "precious.txt", home_ / "link.json");
  fs::create_directories(home_ / "folder.json");
  EXPECT_EQ(app_.err("export_backup", Json{{"path", (home_ / "link.json").string()}}),
            "Invalid path: the file is a symbolic link");
  EXPECT_EQ(app_.err("export_backup", Json{{"path", (home_ / "folder.json").string()}}),
            "Invalid path: not a regular file");
  // The folder doesn't exist yet, so the missing parent is reported first. Once it has been
  // created below, the same path is refused for its name.
  EXPECT_EQ(app_.err("export_backup", Json{{"path", (home_ / ".ssh/b.json").string()}}),
            "Parent directory does not exist");
  fs::create_directories(home_ / ".ssh");
  EXPECT_EQ(app_.err("export_backup", Json{{"path", (home_ / ".ssh/b.json").string()}}),
            "Writing to .ssh is not allowed");
  // An error reply alone would not prove that nothing was written, so the link, its target and
  // both folders are looked at as well.
  EXPECT_EQ(read_file(elsewhere / "precious.txt"), "keep me");
  EXPECT_TRUE(fs::is_symlink(home_ / "link.json"));
  EXPECT_TRUE(fs::is_empty(home_ / "folder.json"));
  EXPECT_TRUE(fs::is_empty(home_ / ".ssh"));
}

TEST_F(BackupCommands, PathsAreCheckedBeforeTheBudgetIsNeeded) {
  // This path passes the checks, so the call gets as far as the missing database. It must fail
  // there without leaving an empty file behind.
  EXPECT_EQ(app_.err("export_backup", Json{{"path", file_.string()}}), "Database not initialized");
  EXPECT_FALSE(fs::exists(file_));
  // A bare file name has an empty parent path, which counts as a missing folder. The path error
  // comes before the database error.
  EXPECT_EQ(app_.err("export_backup", Json{{"path", "backup.json"}}),
            "Parent directory does not exist");
  EXPECT_EQ(app_.err("get_backup_info", Json{{"path", file_.string()}}),
            "Invalid path: No such file or directory (os error 2)");
  // An existing folder passes the path check and fails only when it is read, hence the "IO error"
  // prefix where the missing file gave "Invalid path".
  EXPECT_EQ(app_.err("get_backup_info", Json{{"path", home_.path().string()}}),
            "IO error: Is a directory (os error 21)");
  write_file(home_ / ".gnupg/backup.json", "{}");
  // The file exists and no database is open, so this answer shows that the folder's name is
  // refused before either matters.
  EXPECT_EQ(app_.err("import_backup", Json{{"path", (home_ / ".gnupg/backup.json").string()}}),
            "Access to .gnupg is not allowed");
}

TEST(BackupDefaultPath, IsInTheDocumentsFolderOrTheWorkingFolder) {
  Folder home;
  // The cases go down the order of choice: the environment variable, then the documents entry in
  // user-dirs.dirs with $HOME replaced by the home folder, then "." when that entry or the whole
  // file is missing.
  struct Case {
    std::map<std::string, std::string> env;
    std::string user_dirs;  // content of ~/.config/user-dirs.dirs, if any
    fs::path folder;
  } cases[] = {
      {{{"XDG_DOCUMENTS_DIR", (home / "Papers").string()}}, "", home / "Papers"},
      {{},
       "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       home / "Dokumente"},
      {{}, "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "."},
      {{}, "", "."},
  };
  for (const auto& c : cases) {
    // All cases share one home. Without this, the last case, which writes no file, would still
    // read the one from the case before.
    fs::remove_all(home / ".config");
    if (!c.user_dirs.empty()) write_file(home / ".config/user-dirs.dirs", c.user_dirs);
    HomeApp app(home.path(), c.env);
    const fs::path proposed = app.ok("get_default_backup_path").get<std::string>();
    // The fallback must be written as "./name": a bare file name would have an empty parent path,
    // not ".".
    EXPECT_EQ(proposed.parent_path(), c.folder) << c.user_dirs;
    EXPECT_TRUE(std::regex_match(proposed.filename().string(), kBackupName)) << proposed;
  }
}

}  // namespace
}  // namespace vk::commands::testing
