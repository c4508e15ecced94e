// Downloads of the web view (the interface's CSV and PDF exports, offered as
// downloads of a Blob): WebKit writes the bytes into a private folder of the
// program's own (mode 0700), then the native save dialog asks where the file
// goes, proposing the download's suggested file name. The chosen file is
// written atomically with owner-only permissions (a temporary file beside
// it, mode 0600, synced and renamed over the target); a cancelled dialog or
// a failed download writes nothing, and the private copy is removed either
// way.
//
// handle_downloads() connects to the context's downloads once, on the main
// thread; `parent` gives the window the dialog belongs to (or null).
// `report` (may be empty) is called on the main thread once per download
// that reached its end, so the page can say what became of the file: the
// suggested file name with the path it was written to, or with why it was
// not written (a failed download or copy); a cancelled dialog reports both
// empty.
//
// write_owner_only_copy() is the writing step: copies `source` to `target`
// as described, replacing an existing file (a symbolic link at the target is
// replaced, never followed). Throws DesktopError::io and leaves no temporary
// file behind on failure.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GtkWindow GtkWindow;

namespace vk::desktop {

struct DownloadOutcome {
  std::string file_name;  // the name the page suggested
  std::string saved_to;   // the chosen path, when the file was written
  std::string error;      // why nothing was written, when it failed
};
using DownloadReport = std::function<void(const DownloadOutcome&)>;

void handle_downloads(WebKitWebContext* context, std::function<GtkWindow*()> parent,
                      DownloadReport report = {});

void write_owner_only_copy(const std::filesystem::path& source,
                           const std::filesystem::path& target);

}  // namespace vk::desktop
