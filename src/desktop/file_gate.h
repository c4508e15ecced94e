// FileGate: which file paths the page may hand to the commands that read or
// write the user's files.
//
// The commands detect_import_columns, preview_import, import_transactions,
// export_backup, import_backup and get_backup_info take a `path`. From the
// page they receive only:
//   - a path that a native open or save dialog returned in this run (the
//     exact text the dialog gave, remembered by remember()); or
//   - for the three backup commands, a backup file of the program's own
//     name form ("vornkettle_backup_" ... ".json") directly in the default
//     backup folder (the folder of get_default_backup_path), written plainly
//     (absolute, no "." or ".." parts).
// Any other path is refused with one sentence before the command runs, so
// nothing is read, written or created. Other commands, and a `path` that is
// not text (the command's own argument check answers that), pass.
//
// The gate lives in the desktop layer: the headless driver and the core's
// tests call the commands without it. Thread-safe; remember() and refusal()
// may be called from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/mutex.h"
#include "commands/json_values.h"

namespace vk::desktop {

class FileGate {
 public:
  // The default backup folder, asked at each check (nullopt: there is none).
  using FolderSource = std::function<std::optional<std::filesystem::path>()>;
  explicit FileGate(FolderSource default_backup_folder);

  void remember(const std::string& path);

  // nullopt when `command` may run with `args`; else the refusal sentence.
  std::optional<std::string> refusal(std::string_view command, const commands::Json& args) const;

  static const std::string& refusal_text();

 private:
  FolderSource default_backup_folder_;
  mutable base::Mutex mutex_;
  std::set<std::string, std::less<>> chosen_ VK_GUARDED_BY(mutex_);
};

}  // namespace vk::desktop
