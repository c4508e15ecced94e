#include "commands/path_guard.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "services/user_folders.h"

namespace vk::commands {

namespace fs = std::filesystem;

namespace {

// The folders under the home that no command may read or write, in the
// order they are tested.
constexpr std::array<std::string_view, 4> kRefusedFolders{".ssh", ".gnupg", ".config/systemd",
                                                          ".local/share/keyrings"};

std::string os_description(int error_number) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(error_number, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

// Lexically normal, without the empty last component a trailing separator
// leaves ("/home/u/" becomes "/home/u").
fs::path normal(const fs::path& p) {
  fs::path n = p.lexically_normal();
  while (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

bool lies_inside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// realpath(3) of the text; throws Invalid with the system's text. A text
// with a NUL byte names no file the system could look up.
fs::path resolve(const std::string& text) {
  if (text.find('\0') != std::string::npos) throw PathError::invalid_os(EINVAL);
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(text.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) throw PathError::invalid_os(errno);
  return fs::path(resolved.get());
}

// The home as reported and, when it resolves to something else, its
// resolved form.
std::vector<fs::path> home_forms(const base::Environment& env) {
  auto home = home_directory(env);
  if (!home) throw PathError::no_home();
  std::vector<fs::path> forms{*home};
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(home->c_str(), nullptr),
                                                       &std::free);
  if (resolved && fs::path(resolved.get()) != *home) forms.emplace_back(resolved.get());
  return forms;
}

// Steps 2 to 4 of both guards over a resolved path; returns the refused
// folder's name, or nothing when the path may be used. Throws NoHome and
// OutsideHome.
std::optional<std::string_view> refused_folder(const fs::path& resolved,
                                               const base::Environment& env) {
  const auto homes = home_forms(env);
  if (std::none_of(homes.begin(), homes.end(),
                   [&](const fs::path& h) { return lies_inside(resolved, h); }))
    throw PathError::outside_home();
  for (std::string_view folder : kRefusedFolders) {
    for (const auto& h : homes)
      if (lies_inside(resolved, h / fs::path(folder))) return folder;
  }
  return std::nullopt;
}

}  // namespace

PathError PathError::invalid_os(int error_number) {
  return PathError(Kind::Invalid, "Invalid path: " + os_description(error_number));
}
PathError PathError::no_home() {
  return PathError(Kind::NoHome, "Could not determine home directory");
}
PathError PathError::outside_home() {
  return PathError(Kind::OutsideHome, "Path must be within user's home directory");
}
PathError PathError::access_refused(std::string_view folder) {
  return PathError(Kind::AccessRefused, "Access to " + std::string(folder) + " is not allowed");
}
PathError PathError::no_parent() {
  return PathError(Kind::NoParent, "Invalid path: no parent directory");
}
PathError PathError::missing_parent() {
  return PathError(Kind::MissingParent, "Parent directory does not exist");
}
PathError PathError::write_refused(std::string_view folder) {
  return PathError(Kind::WriteRefused, "Writing to " + std::string(folder) + " is not allowed");
}
PathError PathError::target_symlink() {
  return PathError(Kind::TargetSymlink, "Invalid path: the file is a symbolic link");
}
PathError PathError::target_not_regular() {
  return PathError(Kind::TargetNotRegular, "Invalid path: not a regular file");
}

std::optional<fs::path> home_directory(const base::Environment& env) {
  auto home = services::home_directory(env);
  if (!home) return std::nullopt;
  fs::path p = normal(*home);
  // A relative home would make "inside the home" depend on the working
  // folder, and a home of "/" would admit every file on the system.
  if (!p.is_absolute() || !p.has_relative_path()) return std::nullopt;
  return p;
}

fs::path validate_path(std::string_view path, const base::Environment& env) {
  fs::path resolved = resolve(std::string(path));
  if (auto folder = refused_folder(resolved, env)) throw PathError::access_refused(*folder);
  return resolved;
}

fs::path validate_export_path(std::string_view path, const base::Environment& env) {
  if (path.find('\0') != std::string_view::npos) throw PathError::invalid_os(EINVAL);
  fs::path p{std::string(path)};
  // The parent by components: "" and a bare root have none; a trailing
  // separator names the same file as without it.
  if (!p.has_relative_path()) throw PathError::no_parent();
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  const fs::path parent = p.parent_path();
  const fs::path name = p.filename();

  struct stat st {};
  if (parent.empty() || ::stat(parent.c_str(), &st) != 0) throw PathError::missing_parent();
  const fs::path folder = resolve(parent.string());
  if (auto refused = refused_folder(folder, env)) throw PathError::write_refused(*refused);

  // The file goes into the folder that was checked, even if a link on the
  // way is swapped afterwards. A link or a special file at the target is
  // refused rather than replaced or written through.
  fs::path target = folder / name;
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) throw PathError::target_symlink();
    if (!S_ISREG(st.st_mode)) throw PathError::target_not_regular();
  }
  return target;
}

}  // namespace vk::commands
