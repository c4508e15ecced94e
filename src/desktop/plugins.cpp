// The program's plugins: native file dialogs, the HTTPS fetch and the
// window-state keeper.
#include <gtk/gtk.h>

#include <memory>

#include "desktop/application.h"
#include "desktop/desktop_error.h"
#include "desktop/file_dialog.h"
#include "desktop/gtk_callback.h"
#include "desktop/http_plugin.h"
#include "desktop/main_thread.h"
#include "desktop/window_catalogue.h"
#include "desktop/window_state.h"

namespace vk::desktop {

namespace {

// Native open and save dialogs. A request arrives on a worker; the dialog
// runs on the main thread without blocking it (file_dialog.h), and the
// answer is the chosen path (a list with `multiple`), or null when the user
// cancels. Every path a dialog returns is remembered by the window's file
// gate: only such paths reach the file commands.
class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }

  void install(App& app, Bridge& bridge) override {
    // The command handlers capture this and read app_ later, when a dialog opens and again when it
    // is answered, so the plugin and the App must both outlive any dialog still open.
    app_ = &app;
    using window::DialogOpen;
    using window::DialogSave;
    bridge.add_plugin_command(
        DialogOpen::name, [this](const commands::Json& args, Respond respond) {
          // The arguments are turned into a DialogRequest here, on the calling thread, so nothing
          // in the posted work refers to args after the handler returns.
          show(request_of(false, find_key(args, DialogOpen::options)), std::move(respond));
        });
    bridge.add_plugin_command(
        DialogSave::name, [this](const commands::Json& args, Respond respond) {
          show(request_of(true, find_key(args, DialogSave::options)), std::move(respond));
        });
  }

 private:
  // The options are read leniently: a key of another type counts as left
  // out, and options that are no object as none.
  static DialogRequest request_of(bool save, const commands::Json* given) {
    // Starting from an empty object lets the lookups below run without a null check: missing
    // options simply give a request with no title, no path and no filters.
    commands::Json options = commands::Json::object();
    if (given != nullptr && given->is_object()) options = *given;
    DialogRequest r;
    r.save = save;
    auto text = [&](const char* key) {
      return options.contains(key) && options[key].is_string() ? options[key].get<std::string>()
                                                               : std::string();
    };
    auto flag = [&](const char* key) {
      return options.contains(key) && options[key].is_boolean() && options[key].get<bool>();
    };
    r.title = text("title");
    // Both flags count for an open dialog only. A save request carrying "multiple": true still
    // gets false here, which keeps its answer to the single path or null that DialogSave declares
    // as its reply.
    r.directory = !save && flag("directory");
    r.multiple = !save && flag("multiple");
    if (options.contains("defaultPath") && options["defaultPath"].is_string())
      r.default_path = text("defaultPath");
    if (options.contains("filters") && options["filters"].is_array()) {
      for (const auto& f : options["filters"]) {
        // An entry that is no object is dropped, but an object is kept even when its name or
        // extensions are unusable. For example, {"name": "Tables", "extensions": ["csv", 7]}
        // becomes the filter "Tables" with "csv" alone, and {} becomes a filter with an empty name
        // and no extensions.
        if (!f.is_object()) continue;
        DialogFilter filter;
        if (f.contains("name") && f["name"].is_string()) filter.name = f["name"].get<std::string>();
        if (f.contains("extensions") && f["extensions"].is_array())
          for (const auto& ext : f["extensions"])
            if (ext.is_string()) filter.extensions.push_back(ext.get<std::string>());
        r.filters.push_back(std::move(filter));
      }
    }
    return r;
  }

  void show(DialogRequest request, Respond respond) {
    // The request and the responder move into the closure because the handler returns before the
    // main thread gets to it.
    post_to_main([this, request = std::move(request), respond = std::move(respond)] {
      GtkWindow* parent = app_->gtk_window() ? GTK_WINDOW(app_->gtk_window()) : nullptr;
      const bool multiple = request.multiple;
      // The answer can come after the posted closure has ended, so its callback holds its own
      // copies of multiple and respond instead of referring to the closure's.
      run_file_dialog(parent, request, [this, multiple, respond](DialogAnswer answer) {
        commands::OrderedJson result = nullptr;
        // No answer and an empty list are treated alike: result stays null and is still sent with
        // true, so the page sees a cancelled dialog as a reply, not as an error.
        if (answer && !answer->empty()) {
          // The paths are remembered before the reply goes out, so a file command the page sends
          // as soon as it has the path already finds it in the gate.
          for (const auto& path : *answer) app_->file_gate().remember(path);
          if (multiple) {
            // With multiple the reply is a list even for one choice: picking /a/b.csv gives
            // ["/a/b.csv"], and without multiple the plain string "/a/b.csv".
            result = commands::OrderedJson::array();
            for (const auto& path : *answer) result.push_back(path);
          } else {
            result = answer->front();
          }
        }
        respond(true, std::move(result));
      });
    });
  }

  App* app_ = nullptr;
};

// Holds the options until install(), because the HttpPlugin also needs the scope from the App's
// configuration, which is first at hand there. The adapter then owns that HttpPlugin for the rest
// of its own life.
class HttpPluginAdapter final : public Plugin {
 public:
  explicit HttpPluginAdapter(HttpOptions options) : options_(std::move(options)) {}
  std::string_view name() const override { return "http"; }
  void install(App& app, Bridge& bridge) override {
    http_ = std::make_unique<HttpPlugin>(app.config().http_scope, options_);
    http_->install(bridge);
  }

 private:
  HttpOptions options_;
  std::unique_ptr<HttpPlugin> http_;
};

// Restores the window's size, position and maximised state at start and
// writes them when the window closes.
class WindowStatePlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window-state"; }

  // The saved geometry is applied before the signal handlers are connected, and current_ is seeded
  // with it, so a window closed without any further change writes back what was loaded. Without a
  // window nothing is connected, and nothing is ever saved.
  void install(App& app, Bridge&) override {
    const WindowConfig& w = app.config().window;
    file_ = window_state_path(base::process_environment(), app.config().identifier);
    GtkWindow* window = GTK_WINDOW(app.gtk_window());
    if (!window) return;
    if (!file_.empty()) {
      if (auto g = load_window_state(file_, w.min_width, w.min_height)) {
        // The normal size is set even when the window is then maximised, so that leaving the
        // maximised state has a size to return to.
        gtk_window_set_default_size(window, g->width, g->height);
        if (g->has_position) gtk_window_move(window, g->x, g->y);
        if (g->maximized) gtk_window_maximize(window);
        current_ = *g;
      }
    }
    // The handlers get this as a raw pointer, so the plugin must live as long as the window can
    // emit signals.
    g_signal_connect(
        window, "configure-event", as_callback([](GtkWidget* widget, GdkEvent*, gpointer data) {
          auto* self = static_cast<WindowStatePlugin*>(data);
          // While maximised, the last normal geometry is kept. A 1200 by 800 window that is
          // maximised and then closed is thus saved as 1200 by 800 with maximized true, not with
          // the screen's size.
          if (!self->current_.maximized) {
            gtk_window_get_size(GTK_WINDOW(widget), &self->current_.width, &self->current_.height);
            gtk_window_get_position(GTK_WINDOW(widget), &self->current_.x, &self->current_.y);
            self->current_.has_position = true;
          }
          // FALSE lets GTK go on with its own handling of the event.
          return FALSE;
        }),
        this);
    g_signal_connect(window, "window-state-event",
                     as_callback([](GtkWidget*, GdkEventWindowState* event, gpointer data) {
                       static_cast<WindowStatePlugin*>(data)->current_.maximized =
                           (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window, "delete-event", as_callback([](GtkWidget*, GdkEvent*, gpointer data) {
                       auto* self = static_cast<WindowStatePlugin*>(data);
                       // A width of 0 means that no geometry was loaded or reported yet; saving it
                       // would only replace the file with an empty size.
                       if (!self->file_.empty() && self->current_.width > 0) {
                         try {
                           save_window_state(self->file_, self->current_);
                         } catch (const std::exception&) {
                           // Losing the geometry is no reason to keep the window open.
                         }
                       }
                       // Returning FALSE lets the default handler destroy the window; TRUE would
                       // keep it open.
                       return FALSE;
                     }),
                     this);
  }

 private:
  std::filesystem::path file_;
  // The latest known geometry, shared by the three signal handlers: two update it and the closing
  // one writes it.
  WindowGeometry current_;
};

}  // namespace

std::unique_ptr<Plugin> dialog_plugin() { return std::make_unique<DialogPlugin>(); }
std::unique_ptr<Plugin> http_plugin(HttpOptions options) {
  return std::make_unique<HttpPluginAdapter>(std::move(options));
}
std::unique_ptr<Plugin> window_state_plugin() { return std::make_unique<WindowStatePlugin>(); }

}  // namespace vk::desktop
