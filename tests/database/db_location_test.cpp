/*
 * Checks how a database path is judged for risk from cloud sync folders and network drives. Calls
 * to assess take a path and a Surroundings value, which supplies the environment and the mount
 * table's file, so the tests do not depend on the machine they run on. Evidence comes from folder
 * names on the path as given and as resolved, marker entries in the folders, OneDrive variables
 * and finally the mount table. The mount table's parsing and the mapping from file system types to
 * network kinds are also tested on their own. The last test fixes the exact wording shown to the
 * user.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "database/location.h"
#include "db_support.h"

namespace vk::database::location {
namespace {

namespace fs = std::filesystem;
using vk::database::testing::TempDir;

// Turns a result into text, with "none" for no risk, so that a table can hold both outcomes in one
// string column.
std::string describe(const std::optional<Risk>& r) { return r ? to_string(*r) : "none"; }

// Expected values are built with the same to_string as the results, so these tables test which
// service is found; the exact text is pinned once, in RiskTextsAndWarnings.
std::string cloud(const char* service) { return to_string(CloudSync{service}); }
std::string network(const char* kind) { return to_string(Network{kind}); }

// No environment and no mount table: only names and markers count.
Surroundings quiet() { return {base::fixed_environment({}), "/nonexistent/mountinfo"}; }

// Makes the parent folders first, because opening a stream does not create them.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p).put('x');
}

TEST(Location, FolderNamesOfSyncServices) {
  TempDir tmp;
  struct Case {
    const char* folders;
    std::string expected;
  };
  // Letter case does not matter, but a name has to match as more than a prefix: "Dropbox (Acme
  // Inc)" counts and "Dropboxes" does not. What may follow the name depends on the service:
  // "onedrive-personal" is recognised, while "dropbox-old" is not. Under Library/CloudStorage, an
  // unknown entry still gives the general answer.
  const Case cases[] = {
      {"Dropbox/budget", cloud("Dropbox")},
      {"DROPBOX", cloud("Dropbox")},
      {"Dropbox (Acme Inc)", cloud("Dropbox")},
      {"OneDrive - Contoso", cloud("OneDrive")},
      {"onedrive-personal", cloud("OneDrive")},
      {"Box Sync", cloud("Box")},
      {"Mobile Documents/com~apple~CloudDocs", cloud("iCloud Drive")},
      {"Library/CloudStorage/GoogleDrive-ann@example.com/My Drive", cloud("Google Drive")},
      {"Library/CloudStorage/SomethingElse", cloud("a cloud storage service")},
      {"OneDrive/Dropbox", cloud("OneDrive")},  // from the top down
      {"CloudStorage/Dropbox", cloud("Dropbox")},
      {"SYNC.COM", cloud("Sync.com")},
      {"Dropboxes", "none"},
      {"boxes/dropbox-old", "none"},
      {"budget", "none"},
  };
  for (const auto& c : cases) {
    // The folders need not exist: names on the given path are judged as they stand.
    const auto path = tmp / c.folders / "vornkettle.db";
    EXPECT_EQ(describe(assess(path, quiet())), c.expected) << c.folders;
  }
}

TEST(Location, WindowsSharedFolderForms) {
  struct Case {
    const char* path;
    std::string expected;
  };
  const std::string shared = network("a shared folder on another computer");
  const Case cases[] = {
      {R"(\\server\share\vornkettle.db)", shared},
      {R"(\\)", shared},
      {R"(\\?\unc\server\share\vornkettle.db)", shared},
      {R"(\\?\C:\budget\vornkettle.db)", "none"},
      {R"(\\.\pipe\x)", "none"},
      {R"(\server\share)", "none"},
  };
  // Backslashes are ordinary characters in a POSIX path, so these forms can be judged here as
  // plain text.
  for (const auto& c : cases) EXPECT_EQ(describe(assess(c.path, quiet())), c.expected) << c.path;
}

TEST(Location, GivenPathIsJudgedBeforeTheResolvedOne) {
  TempDir tmp;
  fs::create_directories(tmp / "Dropbox");
  fs::create_directories(tmp / "OneDrive" / "real");
  fs::create_symlink(tmp / "OneDrive" / "real", tmp / "Dropbox" / "link");
  fs::create_symlink(tmp / "OneDrive" / "real", tmp / "plain-link");

  // Both services apply to this path, Dropbox by its name and OneDrive by where the link leads.
  // The name the user gave wins.
  EXPECT_EQ(describe(assess(tmp / "Dropbox" / "link" / "vornkettle.db", quiet())),
            cloud("Dropbox"));
  // Nothing in the given path is telling, so the answer comes from the link's target.
  EXPECT_EQ(describe(assess(tmp / "plain-link" / "vornkettle.db", quiet())), cloud("OneDrive"));
}

TEST(Location, MarkerEntriesInTheFolderOrItsParents) {
  struct Case {
    // A small notation for what to create: a trailing slash makes a folder, the prefix "@dangling
    // " makes a link to a missing target, and anything else becomes a file.
    std::vector<const char*> entries;
    std::string expected;
  };
  // The Nextcloud marker needs both its start and its .db ending, in any letter case:
  // "._SYNC_Old.DB" counts, while ".sync_3f2a.txt" and "sync_x.db" do not. A marker that is a link
  // to nothing is not counted.
  const Case cases[] = {
      {{".stfolder/"}, cloud("Syncthing")},
      {{".dropbox.cache/"}, cloud("Dropbox")},
      {{".tresorit"}, cloud("Tresorit")},
      {{".sync_3f2a.db", ".sync"}, cloud("Resilio Sync")},  // named markers first
      {{".sync_3f2a.db"}, cloud("Nextcloud")},
      {{"._SYNC_Old.DB"}, cloud("Nextcloud")},
      {{".sync_3f2a.txt", "sync_x.db"}, "none"},
      {{"@dangling .dropbox"}, "none"},
  };
  for (const auto& c : cases) {
    // Each case gets its own folder, so markers from one cannot influence the next.
    TempDir tmp;
    const auto marked = tmp / "marked";
    fs::create_directories(marked);
    for (std::string e : c.entries) {
      if (e.starts_with("@dangling ")) {
        // The prefix "@dangling " is ten characters long, so this leaves the bare entry name.
        fs::create_symlink(tmp / "missing", marked / e.substr(10));
      } else if (e.ends_with("/")) {
        fs::create_directories(marked / e);
      } else {
        touch(marked / e);
      }
    }
    // The data folder does not exist yet: its nearest existing parent is judged.
    const auto path = marked / "not" / "yet" / "vornkettle.db";
    EXPECT_EQ(describe(assess(path, quiet())), c.expected) << c.entries.front();
  }
}

TEST(Location, OneDriveVariables) {
  TempDir tmp;
  fs::create_directories(tmp / "work" / "budget");
  fs::create_directories(tmp / "workshop");
  const auto inside = tmp / "work" / "budget" / "vornkettle.db";
  const auto beside = tmp / "workshop" / "vornkettle.db";
  // The variables hold text, so the folder is turned into a string once, which also lets one case
  // add a trailing slash.
  const std::string work = (tmp / "work").string();
  struct Case {
    std::map<std::string, std::string> env;
    fs::path path;
    std::string expected;
  };
  // An empty variable counts as unset and does not hide the next one: with OneDrive empty,
  // OneDriveConsumer still decides. A trailing slash on the value makes no difference.
  const Case cases[] = {
      {{{"OneDrive", work}}, inside, cloud("OneDrive")},
      {{{"OneDriveCommercial", work + "/"}}, inside, cloud("OneDrive")},
      {{{"OneDrive", ""}, {"OneDriveConsumer", work}}, inside, cloud("OneDrive")},
      {{{"OneDrive", ""}}, inside, "none"},
      {{{"OneDrive", work}}, beside, "none"},  // component-wise, not by letters
  };
  for (const auto& c : cases) {
    Surroundings s{base::fixed_environment(c.env), "/nonexistent/mountinfo"};
    // Every case sets at least one variable, which the use of begin() in the failure text relies
    // on.
    EXPECT_EQ(describe(assess(c.path, s)), c.expected) << c.path << " " << c.env.begin()->first;
  }
}

// A sample in the Linux mountinfo format, where the fifth field is the mount point and the type
// follows the lone hyphen. It includes awkward lines on purpose: a CRLF ending, a space written as
// \040, two mounts on /srv, a line without the hyphen, one with too few fields, and backslashes
// that form no octal escape.
constexpr const char* kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:40 / /home rw,relatime shared:2 - nfs4 server:/home rw,vers=4.2\r\n"
    "31 22 0:41 / /media/my\\040disk rw - fuse.sshfs ann@host: rw\n"
    "32 22 0:42 / /srv rw - ext4 /dev/sdb1 rw\n"
    "33 22 0:43 / /srv rw - cifs //nas/srv rw\n"
    "34 22 0:44 / /broken rw ext4 no separator\n"
    "35 22 / /short - nfs x\n"
    "36 22 0:45 / /odd\\\\x\\999 rw - fuse.rclone r: rw\n";

TEST(Location, MountTableLookUp) {
  struct Case {
    const char* path;
    std::optional<std::string> type;
  };
  // The deepest mount point containing the path decides, compared by whole folder names: /home/ann
  // is on nfs4, but /homework falls back to the root's ext4. Malformed lines are skipped, so
  // /broken and /short also end at the root. Backslashes that are not octal escapes are kept as
  // they stand, and a relative path has no answer.
  const Case cases[] = {
      {"/home/ann/budget/vornkettle.db", "nfs4"},
      {"/home", "nfs4"},
      {"/homework/vornkettle.db", "ext4"},
      {"/var/lib/x", "ext4"},
      {"/media/my disk/vornkettle.db", "fuse.sshfs"},
      {"/srv/data", "cifs"},  // the later of two equal mount points
      {"/broken/x", "ext4"},
      {"/short/x", "ext4"},
      {"/odd\\\\x\\999/y", "fuse.rclone"},
      {"relative/path", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mount_type_for(c.path, kMountInfo), c.type) << c.path;
  // An empty table has not even a root entry to fall back on.
  EXPECT_EQ(mount_type_for("/x", ""), std::nullopt);
}

TEST(Location, NetworkKindsOfFileSystemTypes) {
  struct Case {
    const char* type;
    std::optional<std::string> kind;
  };
  // Types are matched exactly, including letter case, so "NFS" is unknown. Being mounted through
  // FUSE is not enough by itself: "fuse.other" is not reported.
  const Case cases[] = {
      {"nfs", "NFS"},
      {"nfs4", "NFS"},
      {"smb3", "SMB"},
      {"cifs", "SMB"},
      {"coda", "a network file system"},
      {"glusterfs", "a cluster file system"},
      {"fuse.davfs2", "WebDAV"},
      {"fuse.gcsfuse", "cloud storage"},
      {"fuse.sshfs", "SSHFS"},
      {"fuse.rclone", "rclone"},
      {"fuse.kio-fuse", "a network location mounted by KDE"},
      {"fuse.gvfsd-fuse", "a network location mounted by GNOME"},
      {"NFS", std::nullopt},
      {"fuse.other", std::nullopt},
      {"ext4", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(linux_network_kind(c.type), c.kind) << c.type;
}

TEST(Location, TheMountTableDecidesLast) {
  TempDir tmp;
  // The mount table lists resolved paths, while the temporary folder may itself lie behind a link,
  // so the entries below are written with its canonical form.
  const auto real = fs::canonical(tmp.path());
  const auto table = tmp / "mountinfo";
  // Three mounts: a local root, a network mount on net and a FUSE mount of no known network kind.
  // The stream closes with the statement, so the table is complete before it is read.
  std::ofstream(table) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                       << "40 22 0:50 / " << real.string() << "/net rw - nfs4 srv:/x rw\n"
                       << "41 22 0:51 / " << real.string() << "/fuse rw - fuse.other x rw\n";
  fs::create_directories(tmp / "net" / "budget");
  fs::create_directories(tmp / "fuse");

  Surroundings s{base::fixed_environment({}), table};
  // The mount is on net and the file two levels below it; the folders above a path are searched as
  // well.
  EXPECT_EQ(describe(assess(tmp / "net" / "budget" / "vornkettle.db", s)), network("NFS"));
  // The nearer fuse.other mount is the one found, and it names no network kind.
  EXPECT_EQ(describe(assess(tmp / "fuse" / "vornkettle.db", s)), "none");
  EXPECT_EQ(describe(assess(tmp / "vornkettle.db", s)), "none");
  // A table that cannot be read counts as nothing found.
  EXPECT_EQ(describe(assess(tmp / "net" / "vornkettle.db", quiet())), "none");
  // Asks the platform function directly with the same table; it gives the bare kind, without the
  // Network wrapper that assess adds.
  EXPECT_EQ(platform::network_file_system(real / "net", table), "NFS");
}

TEST(Location, RiskTextsAndWarnings) {
  EXPECT_EQ(to_string(Network{"NFS"}), R"(Network { kind: "NFS" })");
  EXPECT_EQ(to_string(CloudSync{"Dropbox"}), R"(CloudSync { service: "Dropbox" })");

  // The full text is compared, so any change of wording has to be made here as well. A network
  // risk reads "on a network drive (NFS)", and the kind appears in brackets.
  EXPECT_EQ(warning("/home/ann/.local/share/vornkettle/vornkettle.db", Network{"NFS"}),
            "Your budget is stored at /home/ann/.local/share/vornkettle/vornkettle.db which is on "
            "a network drive (NFS). It can be corrupted there, because the network or the sync "
            "service can copy the file while vornKettle is writing to it. To share one budget "
            "between computers, keep it on one computer's own disk and connect the others from "
            "Sharing. To keep it somewhere else on this computer, set VORNKETTLE_DATA_DIR to a "
            "folder on a local disk and start vornKettle again.");
  // The byte FF is not valid UTF-8 and is replaced by U+FFFD, so the warning stays printable text.
  // A cloud risk reads "in a folder that ... keeps in sync" and the rest of the advice is the
  // same.
  EXPECT_EQ(warning("/d/\xff/vornkettle.db", CloudSync{"a cloud storage service"}),
            "Your budget is stored at /d/\xEF\xBF\xBD/vornkettle.db which is in a folder that a "
            "cloud storage service keeps in sync. It can be corrupted there, because the network "
            "or the sync service can copy the file while vornKettle is writing to it. To share one "
            "budget between computers, keep it on one computer's own disk and connect the others "
            "from Sharing. To keep it somewhere else on this computer, set VORNKETTLE_DATA_DIR to "
            "a folder on a local disk and start vornKettle again.");
}

}  // namespace
}  // namespace vk::database::location
