/*
 * Carries each web view download from WebKit's first signal to a file the user picked. One
 * heap-allocated Transfer per download is the data pointer of three signal handlers:
 * decide-destination fills in the private folder and name, failed sets a flag, and finished takes
 * ownership and either gives up or opens the save dialog. The dialog's callback then owns the
 * Transfer, makes the copy, deletes the private folder and reports.
 */
#include "desktop/download_saver.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "base/file.h"
#include "desktop/desktop_error.h"
#include "desktop/file_dialog.h"
#include "desktop/gtk_callback.h"

namespace vk::desktop {

namespace fs = std::filesystem;

namespace {

struct Transfer {
  std::function<GtkWindow*()> parent;
  DownloadReport report;
  std::string private_dir;  // made by decide-destination
  std::string suggested;
  bool failed = false;
};

// Clearing the path makes a second call do nothing. Errors go into `ec` and are ignored, so a
// failed cleanup never changes what is reported.
void remove_private(Transfer& t) {
  if (t.private_dir.empty()) return;
  std::error_code ec;
  fs::remove_all(t.private_dir, ec);
  t.private_dir.clear();
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* t = static_cast<Transfer*>(data);
  gchar* dir = g_dir_make_tmp("vornkettle-download-XXXXXX", nullptr);  // mode 0700
  if (!dir) {
    // With no folder, private_dir stays empty, and on_finished takes that as a failed download.
    webkit_download_cancel(download);
    return TRUE;
  }
  t->private_dir = dir;
  g_free(dir);
  t->suggested = suggested && *suggested ? suggested : "download";
  // The file on disk is always called "download"; the suggested name never becomes part of this
  // path, and on_finished relies on the same fixed name when it copies.
  std::string file = (fs::path(t->private_dir) / "download").string();
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
  // Only a note is made here: WebKit emits "finished" after "failed", and cleanup and reporting
  // wait for that.
  static_cast<Transfer*>(data)->failed = true;
}

// filename() keeps the last path part only, so a suggestion of "a/b.csv" is reported as "b.csv".
void tell(const Transfer& t, std::string saved_to, std::string error) {
  if (t.report)
    t.report({fs::path(t.suggested).filename().string(), std::move(saved_to), std::move(error)});
}

void on_finished(WebKitDownload* download, gpointer data) {
  std::unique_ptr<Transfer> t(static_cast<Transfer*>(data));
  // The handlers hold the raw pointer that `t` is about to free or pass on, so they are
  // disconnected before that.
  g_signal_handlers_disconnect_by_data(download, data);
  if (t->failed || t->private_dir.empty()) {
    remove_private(*t);
    tell(*t, {}, "the download could not be completed");
    return;
  }
  DialogRequest request;
  request.save = true;
  request.current_name = fs::path(t->suggested).filename().string();
  GtkWindow* parent = t->parent ? t->parent() : nullptr;
  // The dialog answers after this function has returned, and a std::function needs a copyable
  // capture, which a unique_ptr is not. The raw pointer is wrapped again on the callback's first
  // line, which relies on the dialog answering exactly once.
  Transfer* owned = t.release();
  run_file_dialog(parent, request, [owned](DialogAnswer answer) {
    std::unique_ptr<Transfer> t(owned);
    std::string saved_to, error;
    if (answer && !answer->empty()) {
      try {
        write_owner_only_copy(fs::path(t->private_dir) / "download", answer->front());
        saved_to = answer->front();
      } catch (const std::exception& e) {
        std::cerr << "vornKettle: the download was not saved: " << e.what() << std::endl;
        error = e.what();
      }
    }
    // Has to follow the copy, whose source lies in this folder. A cancelled dialog arrives here
    // with both strings still empty.
    remove_private(*t);
    tell(*t, std::move(saved_to), std::move(error));
  });
}

}  // namespace

namespace {
struct Shared {
  std::function<GtkWindow*()> parent;
  DownloadReport report;
};
}  // namespace

void handle_downloads(WebKitWebContext* context, std::function<GtkWindow*()> parent,
                      DownloadReport report) {
  auto* shared = new Shared{std::move(parent), std::move(report)};  // lives as long as the context
  g_signal_connect(context, "download-started",
                   as_callback([](WebKitWebContext*, WebKitDownload* download, gpointer data) {
                     const auto& s = *static_cast<Shared*>(data);
                     auto* t = new Transfer{s.parent, s.report, {}, {}, false};
                     g_signal_connect(download, "decide-destination",
                                      G_CALLBACK(&on_decide_destination), t);
                     g_signal_connect(download, "failed", G_CALLBACK(&on_failed), t);
                     g_signal_connect(download, "finished", G_CALLBACK(&on_finished), t);
                   }),
                   shared);
}

void write_owner_only_copy(const fs::path& source, const fs::path& target) {
  // Builds the exception and leaves the throwing to the caller. The error number is passed in, so
  // building the text cannot disturb it.
  auto fail = [&](const std::string& what, int err) {
    return DesktopError::io("could not write " + target.string() + ": " + what + ": " +
                            std::strerror(err));
  };
  base::Fd in = base::open_for_reading(source);
  if (!in) throw fail("reading the download", errno);
  // Streams the source in blocks of up to 64 KiB into the descriptor it is given, returning 0 at
  // end of file or an errno value. A read interrupted by a signal is tried again.
  auto copy = [&](int out) {
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(in.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      if (const int err = base::write_all(out, std::string_view(buf, static_cast<size_t>(n))))
        return err;
    }
  };
  if (auto failure = base::write_file_atomically(target, copy)) {
    if (failure->step == base::WriteFailure::Step::CreateTemporary)
      throw fail("creating a temporary file", failure->error);
    throw fail("saving", failure->error);
  }
}

}  // namespace vk::desktop
