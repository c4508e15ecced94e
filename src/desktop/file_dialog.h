// The native file chooser: one open or save dialog, shown without blocking
// the main loop, answering once with the chosen paths or with none when the
// user cancels.
//
// run_file_dialog() must be called on the GTK main thread; `done` is called
// later on the same thread, exactly once: nullopt for a cancelled dialog,
// else the chosen absolute paths (one, or several with `multiple`).
//
// Test builds only (compiled with VK_TEST_HOOKS; the normal program never
// contains this): when the environment variable VK_TEST_DIALOG_ANSWERS names
// a file, no chooser is shown. Each dialog instead takes the next unread line
// of that file, one JSON object per line:
//   {"path": "/abs/path"}           open or save: that one path
//   {"paths": ["/a", "/b"]}         open with `multiple`: those paths
//   {"cancel": true}                the user cancelled
// Lines are read in order and never re-read (the process keeps the count of
// lines it used), so a test may append answers while the program runs; blank
// lines are skipped. A missing file, no unread line, a malformed line or a
// relative path answers as cancelled, with a note on standard error. When
// VK_TEST_DIALOG_LOG names a file, every such dialog appends one JSON line
// there describing what it was asked ({"kind", "title", "defaultPath",
// "currentName", "multiple", "directory", "filters", "answer"}).
// A path answered this way is handed back exactly as a chosen one would be.
//
// This file is compiled twice, once into each program, so it depends on GTK
// and the standard library only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace vk::desktop {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct DialogRequest {
  bool save = false;
  bool directory = false;  // open only: choose a folder
  bool multiple = false;   // open only
  std::string title;
  // A folder to start in, or a file: its folder is the start and, for an
  // open dialog with an absolute path, the file is preselected.
  std::optional<std::string> default_path;
  // Save only: the proposed file name (taken from default_path when empty).
  std::string current_name;
  std::vector<DialogFilter> filters;
};

using DialogAnswer = std::optional<std::vector<std::string>>;

void run_file_dialog(GtkWindow* parent, const DialogRequest& request,
                     std::function<void(DialogAnswer)> done);

// Whether this program answers dialogs from VK_TEST_DIALOG_ANSWERS.
bool dialog_answers_built_in();

}  // namespace vk::desktop
