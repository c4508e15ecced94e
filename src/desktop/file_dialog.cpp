/*
 * Shows a native GTK file chooser and passes the result to a callback once the user responds. The
 * request is turned into chooser settings, the callback is parked in a heap object tied to the
 * "response" signal, and the function returns while the dialog is still open. With VK_TEST_HOOKS
 * compiled in and an answer file named, the answer is read from that file at once but still
 * delivered from the main loop, so callers see the same order of events either way.
 */
#include "desktop/file_dialog.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#ifdef VK_TEST_HOOKS
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#endif

#include "desktop/gtk_callback.h"

namespace vk::desktop {

namespace {

// Outlives show_chooser(): created when the dialog is shown, freed by the response handler.
struct Pending {
  std::function<void(DialogAnswer)> done;
  bool multiple;
};

void show_chooser(GtkWindow* parent, const DialogRequest& request,
                  std::function<void(DialogAnswer)> done) {
  // `save` wins over `directory`, which counts for open dialogs only.
  GtkFileChooserAction action = request.save
                                    ? GTK_FILE_CHOOSER_ACTION_SAVE
                                    : (request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                         : GTK_FILE_CHOOSER_ACTION_OPEN);
  // GTK does not allow multiple selection in save mode, so the flag is dropped there.
  const bool multiple = !request.save && request.multiple;
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(), parent,
                                  action, request.save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (request.default_path) {
    const std::string& path = *request.default_path;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else {
      // A path that is no existing folder is split: "/home/u/x.csv" gives the folder "/home/u" and
      // the name "x.csv". A relative path sets no folder and preselects nothing, but its last part
      // can still be proposed as a save name.
      gchar* dir = g_path_get_dirname(path.c_str());
      gchar* base = g_path_get_basename(path.c_str());
      const bool absolute = g_path_is_absolute(path.c_str());
      if (absolute) gtk_file_chooser_set_current_folder(chooser, dir);
      // The name from the path is used only when the request has none of its own; current_name is
      // set further down.
      if (request.save && request.current_name.empty())
        gtk_file_chooser_set_current_name(chooser, base);
      else if (!request.save && absolute)
        gtk_file_chooser_set_filename(chooser, path.c_str());
      g_free(dir);
      g_free(base);
    }
  }
  if (request.save && !request.current_name.empty())
    gtk_file_chooser_set_current_name(chooser, request.current_name.c_str());
  for (const auto& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // Extensions come without the dot, so "csv" becomes the pattern "*.csv".
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    // The chooser takes over the filter's floating reference, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
  auto* pending = new Pending{std::move(done), multiple};
  g_signal_connect(native, "response",
                   as_callback([](GtkNativeDialog* dialog, gint response, gpointer data) {
                     // Takes the Pending back from the signal, so it is freed on every way out of
                     // the handler.
                     std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                     DialogAnswer answer;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       std::vector<std::string> paths;
                       // The caller owns both the list and its strings: each string is copied,
                       // then freed, and the list itself goes last.
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       for (GSList* f = files; f; f = f->next) {
                         paths.emplace_back(static_cast<char*>(f->data));
                         g_free(f->data);
                       }
                       g_slist_free(files);
                       // An accepted dialog that yields no local file name leaves `answer` empty,
                       // the same as a cancel.
                       if (!paths.empty()) {
                         if (!p->multiple) paths.resize(1);
                         answer = std::move(paths);
                       }
                     }
                     // Drops the reference that gtk_file_chooser_native_new() returned. The paths
                     // are already copied, so the dialog can go before the callback runs.
                     g_object_unref(dialog);
                     p->done(std::move(answer));
                   }),
                   pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

#ifdef VK_TEST_HOOKS

using nlohmann::json;

void note(const std::string& text) { std::cerr << "vornkettle test dialog: " << text << std::endl; }

// The next unread answer line, or none. Main thread only, like the count.
std::optional<std::string> next_answer_line(const char* file) {
  // Counts the answers used up in this process. The file is opened afresh on each call, which is
  // how lines appended in the meantime are found.
  static size_t used = 0;
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  size_t seen = 0;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // With used at 2, the first two non-blank lines only raise `seen`, and the third is returned
    // and counted. Blank lines are skipped before this test and have no place in the count.
    if (seen++ == used) {
      ++used;
      return line;
    }
  }
  return std::nullopt;
}

bool all_absolute(const std::vector<std::string>& paths) {
  for (const auto& p : paths)
    if (!g_path_is_absolute(p.c_str())) return false;
  // An empty list is refused as well, so an accepted answer has at least one path.
  return !paths.empty();
}

DialogAnswer answer_from(const std::string& line, bool multiple) {
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so fails the next test.
  json parsed = json::parse(line, nullptr, false);
  if (!parsed.is_object()) {
    note("not a JSON object: " + line);
    return std::nullopt;
  }
  if (parsed.value("cancel", false)) return std::nullopt;
  std::vector<std::string> paths;
  // "path" is looked at first and wins when both keys are present; "paths" counts only for a
  // dialog that takes several.
  if (parsed.contains("path") && parsed["path"].is_string()) {
    paths.push_back(parsed["path"].get<std::string>());
  } else if (multiple && parsed.contains("paths") && parsed["paths"].is_array()) {
    for (const auto& p : parsed["paths"]) {
      if (!p.is_string()) {
        note("a path that is not text: " + line);
        return std::nullopt;
      }
      paths.push_back(p.get<std::string>());
    }
  } else {
    note("no answer this dialog can take: " + line);
    return std::nullopt;
  }
  if (!all_absolute(paths)) {
    note("paths must be absolute: " + line);
    return std::nullopt;
  }
  return paths;
}

void log_dialog(const DialogRequest& request, const DialogAnswer& answer) {
  const char* file = std::getenv("VK_TEST_DIALOG_LOG");
  if (!file || !*file) return;
  json filters = json::array();
  for (const auto& f : request.filters)
    filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
  // Absent values are written as null: a missing default path, and the answer of a cancelled
  // dialog.
  json entry = {{"kind", request.save ? "save" : "open"},
                {"title", request.title},
                {"defaultPath", request.default_path ? json(*request.default_path) : json(nullptr)},
                {"currentName", request.current_name},
                {"multiple", request.multiple},
                {"directory", request.directory},
                {"filters", filters},
                {"answer", answer ? json(*answer) : json(nullptr)}};
  // Opened for appending on each call, so earlier entries are kept.
  std::ofstream out(file, std::ios::app);
  out << entry.dump() << '\n';
}

#endif

}  // namespace

bool dialog_answers_built_in() {
#ifdef VK_TEST_HOOKS
  return true;
#else
  return false;
#endif
}

void run_file_dialog(GtkWindow* parent, const DialogRequest& request,
                     std::function<void(DialogAnswer)> done) {
#ifdef VK_TEST_HOOKS
  if (const char* file = std::getenv("VK_TEST_DIALOG_ANSWERS"); file && *file) {
    DialogAnswer answer;
    if (auto line = next_answer_line(file))
      answer = answer_from(*line, !request.save && request.multiple);
    else
      note(std::string("no unread answer in ") + file);
    // Logged before the answer is queued, so the entry is already written when the callback runs.
    log_dialog(request, answer);
    // Answered later on the main loop, as a real dialog is.
    auto* call = new std::pair<std::function<void(DialogAnswer)>, DialogAnswer>(std::move(done),
                                                                                std::move(answer));
    // The pair carries callback and answer to a later turn of the main loop. The lambda frees it
    // and returns G_SOURCE_REMOVE so that it runs once.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          std::unique_ptr<std::pair<std::function<void(DialogAnswer)>, DialogAnswer>> c(
              static_cast<std::pair<std::function<void(DialogAnswer)>, DialogAnswer>*>(data));
          c->first(std::move(c->second));
          return G_SOURCE_REMOVE;
        },
        call, nullptr);
    return;
  }
#endif
  show_chooser(parent, request, std::move(done));
}

}  // namespace vk::desktop
