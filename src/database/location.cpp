/*
 * Looks for a network or sync-service risk with a chain of independent checks, the first finding
 * ending the search. Text checks compare lower-cased folder names with the tables below, marker
 * checks walk up the real folders, and the last ones compare whole path components with the
 * OneDrive folders and the mount table. A helper that cannot read something returns false or
 * nullopt, which simply passes control to the next check. Nothing is kept between calls.
 */
#include "database/location.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace vk::database::location {
namespace fs = std::filesystem;

namespace {

// Serves folder names, name beginnings and marker entries alike. Both views point at string
// literals, so the rows own nothing.
struct NameRow {
  std::string_view name;
  std::string_view service;
};

// Doubles as a signal: judge_texts compares a found service with this text to know that the match
// is only a fallback.
constexpr std::string_view kCloudStorage = "a cloud storage service";

// Entries must be lower case, because the name looked up has been lower-cased already. The whole
// name has to match, so "box" does not catch "boxes".
constexpr NameRow kExactNames[] = {
    {"dropbox", "Dropbox"},
    {"box", "Box"},
    {"box sync", "Box"},
    {"mega", "MEGA"},
    {"megasync", "MEGA"},
    {"onedrive", "OneDrive"},
    {"my drive", "Google Drive"},
    {"google drive", "Google Drive"},
    {"googledrive", "Google Drive"},
    {"owncloud", "ownCloud"},
    {"nextcloud", "Nextcloud"},
    {"tresorit", "Tresorit"},
    {"sync.com", "Sync.com"},
    {"pcloud drive", "pCloud"},
    {"pclouddrive", "pCloud"},
    {"icloud drive", "iCloud Drive"},
    {"icloud~drive", "iCloud Drive"},
    {"mobile documents", "iCloud Drive"},
    {"com~apple~clouddocs", "iCloud Drive"},
    {"synology drive", "Synology Drive"},
    {"synologydrive", "Synology Drive"},
    {"cloudstorage", kCloudStorage},
};

// For folders whose name goes on with an account or team, as in "Dropbox (Family)". These are
// lower case too, and each keeps its separator so that an unrelated longer word does not match.
constexpr NameRow kNameBeginnings[] = {
    {"dropbox (", "Dropbox"},
    {"onedrive - ", "OneDrive"},
    {"onedrive-", "OneDrive"},
    {"googledrive-", "Google Drive"},
};

// Unlike the folder names, these are looked up on disk exactly as spelt, with no lower-casing.
constexpr NameRow kMarkers[] = {
    {".dropbox", "Dropbox"},   {".dropbox.cache", "Dropbox"}, {".stfolder", "Syncthing"},
    {".sync", "Resilio Sync"}, {".tresorit", "Tresorit"},
};

constexpr std::string_view kOneDriveVariables[] = {"OneDrive", "OneDriveConsumer",
                                                   "OneDriveCommercial"};

struct KindRow {
  std::string_view fs_type;
  std::string_view kind;
};

// A type must match in full. One that is not listed, such as "ext4" or plain "fuse", counts as no
// network, so a new network type needs its own row.
constexpr KindRow kNetworkTypes[] = {
    {"nfs", "NFS"},
    {"nfs4", "NFS"},
    {"cifs", "SMB"},
    {"smb3", "SMB"},
    {"smbfs", "SMB"},
    {"afs", "a network file system"},
    {"coda", "a network file system"},
    {"ncpfs", "a network file system"},
    {"ceph", "a cluster file system"},
    {"gpfs", "a cluster file system"},
    {"lustre", "a cluster file system"},
    {"beegfs", "a cluster file system"},
    {"glusterfs", "a cluster file system"},
    {"davfs", "WebDAV"},
    {"fuse.davfs", "WebDAV"},
    {"fuse.davfs2", "WebDAV"},
    {"fuse.s3fs", "cloud storage"},
    {"fuse.goofys", "cloud storage"},
    {"fuse.gcsfuse", "cloud storage"},
    {"fuse.sshfs", "SSHFS"},
    {"fuse.rclone", "rclone"},
    {"fuse.kio-fuse", "a network location mounted by KDE"},
    {"fuse.gvfsd-fuse", "a network location mounted by GNOME"},
};

bool starts_with(std::string_view s, std::string_view prefix) {
  // substr stops at the end of s, so a text shorter than the prefix compares unequal without a
  // length test.
  return s.substr(0, prefix.size()) == prefix;
}
bool ends_with(std::string_view s, std::string_view suffix) {
  // The size test must come first: with a shorter s the unsigned subtraction would wrap and substr
  // would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A path's components as raw bytes: "/" for the root of an absolute path,
// then the names; "." and empty parts (repeated or trailing separators) are
// left out, so "/a//b/./" and "/a/b" compare equal.
std::vector<std::string> components(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    const std::string& s = part.native();
    if (s.empty() || s == ".") continue;
    out.push_back(s);
  }
  return out;
}

// Compares whole components, so "/home/a" leads "/home/a/b" but not "/home/ab". A path leads
// itself, and an empty base leads every path, which callers have to rule out.
bool leads(const std::vector<std::string>& base, const std::vector<std::string>& path) {
  if (base.size() > path.size()) return false;
  for (size_t i = 0; i < base.size(); ++i)
    if (base[i] != path[i]) return false;
  return true;
}

bool metadata_readable(const fs::path& p) {
  // stat follows links, so a link whose target is gone counts as unreadable.
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

std::optional<fs::path> real_path(const fs::path& p) {
  // With a null buffer realpath allocates the result with malloc, hence free as the deleter; the
  // pointer also releases it if building the path throws.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(p.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return fs::path(real.get());
}

// The nearest ancestor (the path itself first) whose metadata can be read,
// made canonical; the path unchanged when there is none or that fails.
fs::path resolve(const fs::path& path) {
  fs::path cur = path;
  for (;;) {
    // With only /data present, /data/new/budget.db resolves to /data. The missing names are
    // dropped, which is one reason assess also judges the path as given.
    if (metadata_readable(cur)) return real_path(cur).value_or(path);
    fs::path parent = cur.parent_path();
    // The root is its own parent, and a relative path ends at the empty path; both stop the climb
    // here.
    if (parent == cur || cur.empty()) return path;
    cur = std::move(parent);
  }
}

bool is_shared_folder(const std::string& text) {
  if (starts_with(text, "\\\\") && !starts_with(text, "\\\\?\\") && !starts_with(text, "\\\\.\\"))
    return true;
  if (text.size() < 8) return false;
  std::string head = text.substr(0, 8);
  for (char& c : head)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return head == "\\\\?\\UNC\\";
}

// Expects a lower-cased name. "googledrive-me" misses the exact table and is then caught by the
// beginning "googledrive-".
std::optional<std::string_view> service_for_name(const std::string& name) {
  for (const auto& row : kExactNames)
    if (name == row.name) return row.service;
  for (const auto& row : kNameBeginnings)
    if (starts_with(name, row.name)) return row.service;
  return std::nullopt;
}

// Steps 3 and 4 on one path: the shared-folder form, then the folder names
// from the top down.
std::optional<Risk> judge_texts(const fs::path& path) {
  if (is_shared_folder(base::utf8_lossy(path.native())))
    return Network{"a shared folder on another computer"};
  bool cloud_storage = false;
  for (const auto& part : path) {
    const std::string& raw = part.native();
    if (raw.empty() || raw == "." || raw == ".." || raw == "/") continue;
    auto service = service_for_name(base::full_lower_case(base::utf8_lossy(raw)));
    if (!service) continue;
    // For CloudStorage/Dropbox the first folder only sets the flag and the second returns Dropbox;
    // CloudStorage with nothing known below it falls through to the general wording after the
    // loop.
    if (*service == kCloudStorage) {
      cloud_storage = true;  // a more specific service further down wins
      continue;
    }
    return CloudSync{std::string(*service)};
  }
  if (cloud_storage) return CloudSync{std::string(kCloudStorage)};
  return std::nullopt;
}

// Fixed names need one stat each, but the sync database has a varying middle part, as in
// ".sync_1a2b.db", so the folder has to be listed for it.
std::optional<Risk> judge_markers_in(const fs::path& dir) {
  for (const auto& marker : kMarkers)
    if (metadata_readable(dir / marker.name)) return CloudSync{std::string(marker.service)};
  // An empty folder path lists nothing, just as it reads no metadata.
  if (dir.empty()) return std::nullopt;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<Risk> found;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = base::full_lower_case(base::utf8_lossy(e->d_name));
    if ((starts_with(name, ".sync_") || starts_with(name, "._sync_")) && ends_with(name, ".db")) {
      // The result is kept and the loop left, rather than returned here, so that closedir still
      // runs.
      found = CloudSync{"Nextcloud"};
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Starts at the path itself, so the marker nearest to the data decides. If that path is a file,
// its lookups and opendir fail and the search moves on to its folder.
std::optional<Risk> judge_markers(const fs::path& resolved) {
  fs::path cur = resolved;
  for (;;) {
    if (auto r = judge_markers_in(cur)) return r;
    fs::path parent = cur.parent_path();
    if (parent == cur || cur.empty()) return std::nullopt;
    cur = std::move(parent);
  }
}

std::optional<Risk> judge_onedrive(const fs::path& resolved, const base::Environment& env) {
  const auto path_parts = components(resolved);
  for (std::string_view var : kOneDriveVariables) {
    auto value = env(var);
    // An empty value must be skipped: it has no components, so leads would accept it for any path
    // and report OneDrive everywhere.
    if (!value || value->empty()) continue;
    // The variable may name the folder through a link, so it is made canonical like the resolved
    // path. If that fails, its text is compared as it stands.
    fs::path folder = real_path(*value).value_or(fs::path(*value));
    if (leads(components(folder), path_parts)) return CloudSync{"OneDrive"};
  }
  return std::nullopt;
}

// "\040" and the like stand for one byte; any other backslash stays.
std::string decode_mount_point(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
      // A first digit of at most 3 keeps the value within one byte: \377 is 3*64 + 7*8 + 7 = 255.
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        // \040 gives 0*64 + 4*8 + 0 = 32, a space. Three more characters are then skipped, and the
        // loop's own step passes the fourth.
        out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Neighbouring spaces give empty fields, so positions are kept. The result has at least one
// element, even for empty text, which mount_type_for relies on when it takes the front. The views
// point into the caller's text.
std::vector<std::string_view> split_spaces(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t sp = s.find(' ', start);
    if (sp == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, sp - start));
    start = sp + 1;
  }
}

}  // namespace

std::string to_string(const Risk& risk) {
  auto quoted = [](const std::string& v) {
    std::string out = "\"";
    for (char c : v) {
      // Escaped so that a quote inside the value cannot be mistaken for its end.
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    return out + "\"";
  };
  if (const auto* n = std::get_if<Network>(&risk))
    return "Network { kind: " + quoted(n->kind) + " }";
  return "CloudSync { service: " + quoted(std::get<CloudSync>(risk).service) + " }";
}

std::optional<Risk> assess(const fs::path& path) { return assess(path, Surroundings{}); }

std::optional<Risk> assess(const fs::path& path, const Surroundings& surroundings) {
  const fs::path resolved = resolve(path);
  // The given path comes before the resolved one because a link can carry the service's name while
  // its target does not, or the other way round.
  if (auto r = judge_texts(path)) return r;
  if (auto r = judge_texts(resolved)) return r;
  if (auto r = judge_markers(resolved)) return r;
  if (auto r = judge_onedrive(resolved, surroundings.environment)) return r;
  if (auto kind = platform::network_file_system(resolved, surroundings.mount_table))
    return Network{*kind};
  return std::nullopt;
}

std::string warning(const fs::path& path, const Risk& risk) {
  std::string place;
  if (const auto* n = std::get_if<Network>(&risk))
    place = "on a network drive (" + n->kind + ")";
  else
    place = "in a folder that " + std::get<CloudSync>(risk).service + " keeps in sync";
  return "Your budget is stored at " + base::utf8_lossy(path.native()) + " which is " + place +
         ". It can be corrupted there, because the network or the sync service can copy the file "
         "while vornKettle is writing to it. To share one budget between computers, keep it on "
         "one computer's own disk and connect the others from Sharing. To keep it somewhere else "
         "on this computer, set VORNKETTLE_DATA_DIR to a folder on a local disk and start "
         "vornKettle again.";
}

std::optional<std::string> mount_type_for(const fs::path& path, std::string_view mountinfo) {
  // The path is compared as it stands, so links must be resolved beforehand, as assess does.
  const auto path_parts = components(path);
  std::optional<std::string> best;
  size_t best_count = 0;
  size_t start = 0;
  while (start < mountinfo.size()) {
    size_t end = mountinfo.find('\n', start);
    if (end == std::string_view::npos) end = mountinfo.size();
    std::string_view line = mountinfo.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // The number of optional fields before the separator varies, so the type is found from " - "
    // and not by a fixed position.
    const size_t sep = line.find(" - ");
    if (sep == std::string_view::npos) continue;
    const auto before = split_spaces(line.substr(0, sep));
    if (before.size() < 5) continue;
    const auto after = split_spaces(line.substr(sep + 3));
    // In "50 20 0:44 / /srv/my\040files rw - nfs4 host:/x rw" the fifth field decodes to "/srv/my
    // files" and the first one after the separator is nfs4. Decoding comes after splitting, or the
    // space would cut the name in two.
    const std::string mount_point = base::utf8_lossy(decode_mount_point(before[4]));
    const auto mount_parts = components(fs::path(mount_point));
    if (!leads(mount_parts, path_parts)) continue;
    // "/" counts 1 component and "/srv" 2, so /srv wins for /srv/a.db. Equality lets a later line
    // replace an earlier one, since a later mount on the same point covers the first.
    if (!best || mount_parts.size() >= best_count) {
      best = std::string(after.front());
      best_count = mount_parts.size();
    }
  }
  return best;
}

std::optional<std::string> linux_network_kind(std::string_view fs_type) {
  for (const auto& row : kNetworkTypes)
    if (fs_type == row.fs_type) return std::string(row.kind);
  return std::nullopt;
}

namespace platform {

std::optional<std::string> network_file_system(const fs::path& path) {
  return network_file_system(path, "/proc/self/mountinfo");
}

std::optional<std::string> network_file_system(const fs::path& path, const fs::path& mount_table) {
  std::ifstream in(mount_table, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // Only a read error gives up here; an empty table goes on and simply holds no mount.
  if (in.bad()) return std::nullopt;
  auto fs_type = mount_type_for(path, text.str());
  if (!fs_type) return std::nullopt;
  return linux_network_kind(*fs_type);
}

}  // namespace platform

}  // namespace vk::database::location
