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

#include "desktop/desktop_error.h"
#include "desktop/file_dialog.h"
#include "desktop/gtk_callback.h"

namespace vk::desktop {

namespace fs = std::filesystem;

namespace {

struct Transfer {
  std::function<GtkWindow*()> parent;
  std::string private_dir;  // made by decide-destination
  std::string suggested;
  bool failed = false;
};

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
    webkit_download_cancel(download);
    return TRUE;
  }
  t->private_dir = dir;
  g_free(dir);
  t->suggested = suggested && *suggested ? suggested : "download";
  std::string file = (fs::path(t->private_dir) / "download").string();
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
  static_cast<Transfer*>(data)->failed = true;
}

void on_finished(WebKitDownload* download, gpointer data) {
  std::unique_ptr<Transfer> t(static_cast<Transfer*>(data));
  g_signal_handlers_disconnect_by_data(download, data);
  if (t->failed || t->private_dir.empty()) {
    remove_private(*t);
    return;
  }
  DialogRequest request;
  request.save = true;
  request.current_name = fs::path(t->suggested).filename().string();
  GtkWindow* parent = t->parent ? t->parent() : nullptr;
  Transfer* owned = t.release();
  run_file_dialog(parent, request, [owned](DialogAnswer answer) {
    std::unique_ptr<Transfer> t(owned);
    if (answer && !answer->empty()) {
      try {
        write_owner_only_copy(fs::path(t->private_dir) / "download", answer->front());
      } catch (const std::exception& e) {
        std::cerr << "vornKettle: the download was not saved: " << e.what() << std::endl;
      }
    }
    remove_private(*t);
  });
}

}  // namespace

void handle_downloads(WebKitWebContext* context, std::function<GtkWindow*()> parent) {
  auto* shared =
      new std::function<GtkWindow*()>(std::move(parent));  // lives as long as the context
  g_signal_connect(
      context, "download-started",
      as_callback([](WebKitWebContext*, WebKitDownload* download, gpointer data) {
        auto* t = new Transfer{*static_cast<std::function<GtkWindow*()>*>(data), {}, {}, false};
        g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), t);
        g_signal_connect(download, "failed", G_CALLBACK(&on_failed), t);
        g_signal_connect(download, "finished", G_CALLBACK(&on_finished), t);
      }),
      shared);
}

void write_owner_only_copy(const fs::path& source, const fs::path& target) {
  auto fail = [&](const std::string& what, int err) {
    return DesktopError::io("could not write " + target.string() + ": " + what + ": " +
                            std::strerror(err));
  };
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw fail("reading the download", errno);
  std::string tmp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int out = ::mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
  if (out < 0) {
    int err = errno;
    ::close(in);
    throw fail("creating a temporary file", err);
  }
  bool ok = ::fchmod(out, 0600) == 0;
  char buf[1 << 16];
  while (ok) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
  }
  int err = ok ? 0 : errno;
  ::close(in);
  if (ok && ::fsync(out) != 0) ok = false, err = errno;
  if (::close(out) != 0 && ok) ok = false, err = errno;
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    ::unlink(tmp.c_str());
    throw fail("saving", err);
  }
}

}  // namespace vk::desktop
