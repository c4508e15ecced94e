// The program's plugins: native file dialogs, the HTTPS fetch and the
// window-state keeper.
#include <gtk/gtk.h>

#include <memory>

#include "desktop/application.h"
#include "desktop/desktop_error.h"
#include "desktop/gtk_callback.h"
#include "desktop/http_plugin.h"
#include "desktop/main_thread.h"
#include "desktop/window_state.h"

namespace vk::desktop {

namespace {

// Native open and save dialogs. A request arrives on a worker; the dialog
// runs on the main thread without blocking it, and the answer is the chosen
// path (a list with `multiple`), or null when the user cancels.
class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }

  void install(App& app, Bridge& bridge) override {
    app_ = &app;
    bridge.add_plugin_command("plugin:dialog|open", [this](const models::Json& args, Respond respond) {
      show(false, options_of(args), std::move(respond));
    });
    bridge.add_plugin_command("plugin:dialog|save", [this](const models::Json& args, Respond respond) {
      show(true, options_of(args), std::move(respond));
    });
  }

 private:
  static models::Json options_of(const models::Json& args) {
    if (args.is_object() && args.contains("options") && args["options"].is_object()) return args["options"];
    return models::Json::object();
  }

  void show(bool save, models::Json options, Respond respond) {
    post_to_main([this, save, options = std::move(options), respond = std::move(respond)] {
      std::string title = options.value("title", std::string());
      bool directory = !save && options.value("directory", false);
      bool multiple = !save && options.value("multiple", false);
      GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                         : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                      : GTK_FILE_CHOOSER_ACTION_OPEN);
      GtkWindow* parent = app_->gtk_window() ? GTK_WINDOW(app_->gtk_window()) : nullptr;
      GtkFileChooserNative* native = gtk_file_chooser_native_new(
          title.empty() ? nullptr : title.c_str(), parent, action, save ? "_Save" : "_Open", "_Cancel");
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
      gtk_file_chooser_set_select_multiple(chooser, multiple);
      if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (options.contains("defaultPath") && options["defaultPath"].is_string()) {
        std::string path = options["defaultPath"];
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
          gtk_file_chooser_set_current_folder(chooser, path.c_str());
        } else {
          gchar* dir = g_path_get_dirname(path.c_str());
          gchar* base = g_path_get_basename(path.c_str());
          if (g_path_is_absolute(path.c_str())) gtk_file_chooser_set_current_folder(chooser, dir);
          if (save) gtk_file_chooser_set_current_name(chooser, base);
          else if (g_path_is_absolute(path.c_str())) gtk_file_chooser_set_filename(chooser, path.c_str());
          g_free(dir);
          g_free(base);
        }
      }
      if (options.contains("filters") && options["filters"].is_array()) {
        for (const auto& f : options["filters"]) {
          if (!f.is_object()) continue;
          GtkFileFilter* filter = gtk_file_filter_new();
          gtk_file_filter_set_name(filter, f.value("name", std::string()).c_str());
          if (f.contains("extensions") && f["extensions"].is_array())
            for (const auto& ext : f["extensions"])
              if (ext.is_string()) gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
          gtk_file_chooser_add_filter(chooser, filter);
        }
      }
      auto* state = new std::pair<Respond, bool>(respond, multiple);
      g_signal_connect(native, "response", as_callback([](GtkNativeDialog* dialog, gint response, gpointer data) {
                         auto* st = static_cast<std::pair<Respond, bool>*>(data);
                         models::OrderedJson result = nullptr;
                         if (response == GTK_RESPONSE_ACCEPT) {
                           GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                           models::OrderedJson list = models::OrderedJson::array();
                           for (GSList* f = files; f; f = f->next) {
                             list.push_back(static_cast<char*>(f->data));
                             g_free(f->data);
                           }
                           g_slist_free(files);
                           if (st->second) result = list;
                           else if (!list.empty()) result = list[0];
                         }
                         st->first(true, result);
                         delete st;
                         g_object_unref(dialog);
                       }),
                       state);
      gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    });
  }

  App* app_ = nullptr;
};

class HttpPluginAdapter final : public Plugin {
 public:
  std::string_view name() const override { return "http"; }
  void install(App& app, Bridge& bridge) override {
    http_ = std::make_unique<HttpPlugin>(app.config().http_scope);
    http_->install(bridge);
  }

 private:
  std::unique_ptr<HttpPlugin> http_;
};

// Restores the window's size, position and maximised state at start and
// writes them when the window closes.
class WindowStatePlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window-state"; }

  void install(App& app, Bridge&) override {
    const WindowConfig& w = app.config().window;
    file_ = window_state_path(database::process_environment(), app.config().identifier);
    GtkWindow* window = GTK_WINDOW(app.gtk_window());
    if (!window) return;
    if (!file_.empty()) {
      if (auto g = load_window_state(file_, w.min_width, w.min_height)) {
        gtk_window_set_default_size(window, g->width, g->height);
        if (g->has_position) gtk_window_move(window, g->x, g->y);
        if (g->maximized) gtk_window_maximize(window);
        current_ = *g;
      }
    }
    g_signal_connect(window, "configure-event", as_callback([](GtkWidget* widget, GdkEvent*, gpointer data) {
                       auto* self = static_cast<WindowStatePlugin*>(data);
                       if (!self->current_.maximized) {
                         gtk_window_get_size(GTK_WINDOW(widget), &self->current_.width, &self->current_.height);
                         gtk_window_get_position(GTK_WINDOW(widget), &self->current_.x, &self->current_.y);
                         self->current_.has_position = true;
                       }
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
                       if (!self->file_.empty() && self->current_.width > 0) {
                         try {
                           save_window_state(self->file_, self->current_);
                         } catch (const std::exception&) {
                           // Losing the geometry is no reason to keep the window open.
                         }
                       }
                       return FALSE;
                     }),
                     this);
  }

 private:
  std::filesystem::path file_;
  WindowGeometry current_;
};

}  // namespace

std::unique_ptr<Plugin> dialog_plugin() { return std::make_unique<DialogPlugin>(); }
std::unique_ptr<Plugin> http_plugin() { return std::make_unique<HttpPluginAdapter>(); }
std::unique_ptr<Plugin> window_state_plugin() { return std::make_unique<WindowStatePlugin>(); }

}  // namespace vk::desktop
