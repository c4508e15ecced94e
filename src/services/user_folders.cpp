/*
 * Resolves the home folder and, on top of it, the documents folder, asking the environment first
 * and falling back to the account database or to user-dirs.dirs. documents_directory begins with
 * home_directory, because the default configuration folder and a "$HOME" value in the file are
 * both built on that path; without a home it gives nullopt even when XDG_DOCUMENTS_DIR is set.
 * Nothing is cached, so a later call sees a changed environment or file.
 */
#include "services/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vk::services {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> account_home() {
  // sysconf gives -1 when the system names no size; the buffer then starts at 16384 bytes.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the entry's strings did not fit, so the buffer doubles and the lookup runs again,
  // until it has reached 1 MiB.
  while (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == ERANGE &&
         buf.size() < (size_t(1) << 20))
    buf.resize(buf.size() * 2);
  if (found == nullptr || found->pw_dir == nullptr) return std::nullopt;
  // pw_dir points into buf, which ends with this function, so the text is copied out.
  return std::string(found->pw_dir);
}

// A value of user-dirs.dirs: "$HOME/Documents" or "/abs/path" in double
// quotes; anything else names no folder.
std::optional<fs::path> user_dir_value(std::string_view value, const fs::path& home) {
  // The length test also refuses a lone quote, which would otherwise count as both the opening and
  // the closing one.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  value = value.substr(1, value.size() - 2);
  if (value.starts_with("$HOME")) {
    std::string_view rest = value.substr(5);
    // "$HOMEwork" is another name, not a folder under home, so a slash or the end must follow.
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    // The leading slashes had to go first: joining home with "/Documents" would give "/Documents"
    // and drop home.
    return rest.empty() ? home : home / fs::path(std::string(rest));
  }
  if (!value.empty() && value.front() == '/') return fs::path(std::string(value));
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> home_directory(const base::Environment& env) {
  std::optional<std::string> home = env("HOME");
  if (!home || home->empty()) home = account_home();
  if (!home || home->empty()) return std::nullopt;
  return fs::path(*home);
}

std::optional<fs::path> documents_directory(const base::Environment& env) {
  const auto home = home_directory(env);
  if (!home) return std::nullopt;
  if (auto direct = env("XDG_DOCUMENTS_DIR"); direct && !direct->empty()) {
    fs::path p(*direct);
    if (p.is_absolute()) return p;
  }
  fs::path config = *home / ".config";
  // A relative XDG_CONFIG_HOME is passed over and ~/.config stays.
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute())
    config = *xdg;
  std::ifstream in(config / "user-dirs.dirs");
  std::optional<fs::path> found;
  for (std::string line; std::getline(in, line);) {
    std::string_view l = line;
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    if (!l.starts_with(kKey)) continue;
    l.remove_prefix(kKey.size());
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\r'))
      l.remove_suffix(1);
    // A malformed last assignment therefore also wins: it puts nullopt over an earlier good value.
    found = user_dir_value(l, *home);  // the last assignment wins, as in a shell
  }
  return found;
}

}  // namespace vk::services
