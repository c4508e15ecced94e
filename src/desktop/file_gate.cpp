/*
 * Decides whether a command from the page may use the path in its arguments. remember() fills a
 * set of chosen paths, and refusal() looks there first, then tries the backup folder rule, and
 * otherwise returns the fixed refusal sentence. The mutex covers only the set.
 */
#include "desktop/file_gate.h"

#include <algorithm>
#include <array>

namespace vk::desktop {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 6> kFileCommands{"detect_import_columns", "preview_import",
                                                        "import_transactions",   "export_backup",
                                                        "import_backup",         "get_backup_info"};
// A subset of the list above; these may also use the default backup folder.
constexpr std::array<std::string_view, 3> kBackupCommands{"export_backup", "import_backup",
                                                          "get_backup_info"};

bool one_of(std::string_view name, auto const& list) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool is_own_backup_name(std::string_view name) {
  constexpr std::string_view prefix = "vornkettle_backup_", suffix = ".json";
  // The strict comparison demands something between prefix and suffix: they take 18 and 5
  // characters, so the shortest name that passes has 24.
  return name.size() > prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
         name.substr(name.size() - suffix.size()) == suffix &&
         name.find('/') == std::string_view::npos;
}

}  // namespace

FileGate::FileGate(FolderSource default_backup_folder)
    : default_backup_folder_(std::move(default_backup_folder)) {}

void FileGate::remember(const std::string& path) {
  base::MutexLock hold(mutex_);
  chosen_.insert(path);
}

const std::string& FileGate::refusal_text() {
  static const std::string text =
      "vornKettle only reads or writes a file that you chose in its file dialog. Choose the file "
      "again.";
  return text;
}

std::optional<std::string> FileGate::refusal(std::string_view command,
                                             const commands::Json& args) const {
  if (!one_of(command, kFileCommands)) return std::nullopt;
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("path");
  if (it == args.end() || !it->is_string()) return std::nullopt;
  const std::string& path = it->get_ref<const std::string&>();
  {
    base::MutexLock hold(mutex_);
    // Compared as plain text with no normalizing, so another spelling of a chosen file does not
    // match.
    if (chosen_.count(path)) return std::nullopt;
  }
  // A NUL would end the path early in C calls, so the name checked here could differ from the file
  // opened.
  if (one_of(command, kBackupCommands) && path.find('\0') == std::string::npos) {
    const fs::path p(path);
    if (p.is_absolute() && p.lexically_normal() == p && is_own_backup_name(p.filename().string())) {
      // The folder source is called after the lock is released, so it may take its time or use the
      // gate itself.
      if (auto folder = default_backup_folder_ ? default_backup_folder_() : std::nullopt;
          folder && folder->is_absolute()) {
        fs::path f = folder->lexically_normal();
        // "/home/u/backups/" keeps its trailing slash when normalized and would never equal a
        // parent_path(), so it is cut to "/home/u/backups". The root "/" has no relative part and
        // stays as it is.
        if (!f.has_filename() && f.has_relative_path()) f = f.parent_path();
        if (p.parent_path() == f) return std::nullopt;
      }
    }
  }
  return refusal_text();
}

}  // namespace vk::desktop
