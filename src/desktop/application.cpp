// The window paints its first screen without WebKit's GL compositor and,
// where a GPU draws it (composite_through_gl), turns it on
// kCompositorDelayMs after the page has loaded. With it from the start, the
// first frame of a new profile compiles the compositor's shaders and the
// content waits: from the settings read to the paint took 200–380 ms,
// without it 70–105 ms. Without a GPU it is never turned on: on the software
// GL it cost more processor time and memory than it saved (desktop/painting.h).
#include "desktop/application.h"

#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/environment.h"
#include "base/process_tuning.h"
#include "base/task_threads.h"
#include "commands/default_backup_path.h"
#include "desktop/asset_table.h"
#include "desktop/desktop_error.h"
#include "desktop/download_saver.h"
#include "desktop/first_paint_probe.h"
#include "desktop/gtk_callback.h"
#include "desktop/link_opener.h"
#include "desktop/main_thread.h"
#include "desktop/page_messages.h"
#include "desktop/painting.h"
#include "desktop/window_catalogue.h"
#include "page_bridge_source.h"
#include "reply_decoder_source.h"

namespace vk::desktop {

namespace {

// The page side of the bridge (page_bridge.js), called with its reading of
// packed replies (reply_decoder.js).
std::string bridge_script() {
  return std::string("(").append(kPageBridge).append(")(").append(kReplyDecoder).append(");");
}

// A proxy that nothing can listen on: TCP port 0 refuses every connection
// at once, so a request the page makes on its own never leaves the process.
constexpr const char* kNowhereProxy = "http://127.0.0.1:0";

// WEBKIT_INSPECTOR_SERVER, WEBKIT_INSPECTOR_HTTP_SERVER and their kin open
// the page to remote inspection, which could run script with the bridge.
void remove_inspector_variables() {
  std::vector<std::string> names;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (entry.substr(0, 16) == "WEBKIT_INSPECTOR")
      names.emplace_back(entry.substr(0, entry.find('=')));
  }
  for (const auto& name : names) g_unsetenv(name.c_str());
}

// A reply's text is written in pieces of this size (bridge.h). One of
// several pieces passes to the page as a list of strings, made straight
// from the pieces, which the shim joins: one string of tens of megabytes
// would first be joined here and then converted as a whole.
constexpr size_t kReplyPieceBytes = 4 * 1024 * 1024;

// From this size on a reply's text goes to the page as a sealed memory file
// through the page's extension (page_extension.cpp), when it is loaded:
// the script message's reply would copy it several times on the way.
constexpr size_t kSharedReplyBytes = 256 * 1024;

// Once a reply of this size (the whole listing) is written for the page, its
// value is dropped and the allocator's free memory handed back
// (base/process_tuning.h): the value is a copy made for this reply, and the
// pools would otherwise keep its room until the next such reply.
constexpr size_t kReleaseAfterBytes = 4 * 1024 * 1024;

// Once the page has such a reply's records, the text, its parsed form and the
// decoder's tables are garbage, but the page's script engine, with the page
// at rest, kept them for as long as the window stayed open: about 25 MiB of
// the web process at 100,000 transactions, still held 40 s on. When the page
// has been at rest for kPageRestMs after such a reply (no key, click or
// scroll in the window, no call from the page), the page's extension has the
// engine collect them (page_extension.cpp): one full collection, 66–143 ms
// on the page's thread, which would otherwise delay a keystroke.
constexpr guint kPageRestMs = 2000;

// The messages between the program and the page's extension.
constexpr const char* kExtensionHello = page_messages::kHello;
constexpr const char* kExtensionReply = page_messages::kReply;
constexpr const char* kExtensionCollect = page_messages::kCollect;
constexpr const char* kExtensionFile = "libvk-page-extension.so";

// Where the program's own pages are served from: the page's bridge answers
// them alone, and the page's extension acts for them alone.
const std::vector<std::string>& own_page_prefixes() {
  static const std::vector<std::string> prefixes = [] {
    std::vector<std::string> p{std::string(kScheme) + "://localhost/"};
#ifdef VK_DEV_SERVER_URL
    p.emplace_back(VK_DEV_SERVER_URL);
#endif
    return p;
  }();
  return prefixes;
}

// The extension's folder, found from the running program: beside it (the
// build folder), or in lib/vornkettle/ next to an installed program's bin/.
std::optional<std::string> page_extension_folder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const std::filesystem::path here = self.parent_path();
  for (const auto& folder :
       {here / "web-extensions", here.parent_path() / "lib" / "vornkettle" / "web-extensions"})
    if (std::filesystem::is_regular_file(folder / kExtensionFile, error)) return folder.string();
  return std::nullopt;
}

// The text of a reply as the value of the script message's reply: one
// string, or a list of strings the shim joins (see kReplyPieceBytes).
JSCValue* reply_strings(JSCContext* context, std::vector<GBytes*> parts) {
  JSCValue* v = nullptr;
  if (parts.size() == 1) {
    v = jsc_value_new_string_from_bytes(context, parts.front());
  } else {
    GPtrArray* strings = g_ptr_array_new_with_free_func(g_object_unref);
    for (GBytes* b : parts) g_ptr_array_add(strings, jsc_value_new_string_from_bytes(context, b));
    v = jsc_value_new_array_from_garray(context, strings);
    g_ptr_array_unref(strings);
  }
  for (GBytes* b : parts) g_bytes_unref(b);
  return v;
}

// The same from a text that went into a memory file but cannot be shared
// (the extension gone, the file unsealed): read through a mapping of it.
JSCValue* reply_strings_of_file(JSCContext* context, const ReplyText& text) {
  void* data =
      text.size ? ::mmap(nullptr, text.size, PROT_READ, MAP_PRIVATE, text.fd.get(), 0) : MAP_FAILED;
  if (data == MAP_FAILED)
    return jsc_value_new_string(context,
                                Bridge::envelope(false, texts::reply_unreadable()).c_str());
  struct Map {
    void* data;
    size_t size;
  };
  GBytes* whole = g_bytes_new_with_free_func(
      data, text.size,
      [](gpointer m) {
        ::munmap(static_cast<Map*>(m)->data, static_cast<Map*>(m)->size);
        delete static_cast<Map*>(m);
      },
      new Map{data, text.size});
  std::vector<GBytes*> parts;
  for (size_t at = 0; at < text.size; at += kReplyPieceBytes)
    parts.push_back(g_bytes_new_from_bytes(whole, at, std::min(kReplyPieceBytes, text.size - at)));
  g_bytes_unref(whole);
  return reply_strings(context, std::move(parts));
}

// How long after the page has loaded the GL compositor is turned on: past
// the first screen's paint, which it would otherwise hold up.
constexpr guint kCompositorDelayMs = 1500;

// Points the context at the page's extension, for the program's own pages.
void load_page_extension(WebKitWebContext* context) {
  auto folder = page_extension_folder();
  if (!folder) return;
  webkit_web_context_set_web_extensions_directory(context, folder->c_str());
  std::vector<const char*> list;
  for (const auto& p : own_page_prefixes()) list.push_back(p.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new_strv(list.data(), static_cast<gssize>(list.size())));
}

// The page needs no network: its files come from our scheme and its HTTPS
// fetches go through the bridge's own client. Whatever it asks of the
// network on its own (preconnects, prefetches, links) goes to a proxy
// that is nowhere, local addresses included.
void keep_off_network(WebKitWebContext* context) {
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(kNowhereProxy, nullptr);
  webkit_website_data_manager_set_network_proxy_settings(
      webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
      proxy);
  webkit_network_proxy_settings_free(proxy);
}

void set_up_view(WebKitSettings* settings, bool automation) {
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // The first screen is painted without the GL compositor: its first frame
  // (a GL context, its shaders and the painter's compiled on a new profile,
  // in software where there is no GPU) cost about a third of the window's
  // start. Where a GPU draws, the compositor is turned on a moment after the
  // page has loaded (on_load_changed), which takes the repaints of a long
  // list off the page's own thread.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (painting_on_processor()) webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_settings_set_enable_dns_prefetching(settings, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
}

class GtkApp;

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

class GtkApp final : public App {
 public:
  GtkApp(const Config& config, commands::AppState* state, const RunOptions& options)
      : config_(config),
        state_(state),
        options_(options),
        bridge_(config.permissions, config.window.label),
        workers_(4),
        gate_([] {
          std::filesystem::path proposed =
              commands::default_backup_path(base::process_environment());
          return proposed.is_absolute() ? std::optional(proposed.parent_path()) : std::nullopt;
        }) {
    bridge_.set_file_gate(&gate_);
  }

  const Config& config() const override { return config_; }

  commands::AppHandle handle() const override {
    commands::AppHandle h;
    h.state = state_;
    // The page reads replies packed (bridge.h); a listing written ahead of
    // time needs no plain text beside that.
    h.reply_forms = commands::kPackedReplies;
    GtkApp* self = const_cast<GtkApp*>(this);
    h.emit = [self](std::string_view event, const commands::OrderedJson& payload) {
      self->emit(event, payload);
    };
    return h;
  }

  bool emit(std::string_view event, const commands::OrderedJson& payload) override {
    return events_.emit(event, payload);
  }
  EventHub& events() override { return events_; }
  FileGate& file_gate() override { return gate_; }
  void* gtk_window() const override { return window_; }

  void close_window() override {
    if (window_) gtk_window_close(GTK_WINDOW(window_));
  }

  void evaluate(std::string script) override {
    post_to_main([this, script = std::move(script)] {
      if (view_)
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    });
  }

  Bridge& bridge() { return bridge_; }

  void build();
  void start() { webkit_web_view_load_uri(view_, config_.start_url.c_str()); }

 private:
  // The parts of the window, in the order build() makes them.
  WebKitWebContext* build_context();
  WebKitUserContentManager* build_content();
  void add_first_paint_probe(WebKitUserContentManager* content);
  void build_view(WebKitWebContext* context, WebKitUserContentManager* content);
  void follow_page_extension();
  void build_window();
  void add_event_commands();
  void add_window_commands();

  bool own_page(const char* uri) const {
    if (!uri) return false;
    const std::string_view u = uri;
    for (const auto& prefix : own_page_prefixes())
      if (u.starts_with(prefix)) return true;
    return false;
  }

  // A Blob URL made by one of our pages ("blob:" + our origin + id): the
  // interface's exports.
  bool own_blob(const char* uri) const {
    constexpr std::string_view blob = "blob:";
    if (!uri || std::string_view(uri).substr(0, blob.size()) != blob) return false;
    return own_page(uri + blob.size());
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data);

  const Config& config_;
  commands::AppState* state_;
  RunOptions options_;
  Bridge bridge_;
  EventHub events_;
  base::TaskLane workers_;
  FileGate gate_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  bool compositor_scheduled_ = false;
  // Whether the page's extension is loaded in the current web process (it
  // said so); set and cleared on the main thread, read by the workers.
  std::atomic<bool> extension_ready_{false};
  guint64 shared_replies_ = 0;
  // Whether the page's garbage is to be collected once it is at rest, and
  // the wait for that rest. Main thread.
  bool page_collect_wanted_ = false;
  guint page_rest_timer_ = 0;

  // The page's rest starts (again) now.
  void page_active() {
    if (!page_collect_wanted_) return;
    if (page_rest_timer_ != 0) g_source_remove(page_rest_timer_);
    page_rest_timer_ = g_timeout_add(
        kPageRestMs,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<GtkApp*>(data);
          self->page_rest_timer_ = 0;
          self->page_collect_wanted_ = false;
          if (self->view_ && self->extension_ready_.load())
            webkit_web_view_send_message_to_page(
                self->view_, webkit_user_message_new(kExtensionCollect, nullptr), nullptr, nullptr,
                nullptr);
          return G_SOURCE_REMOVE;
        },
        this);
  }
};

void GtkApp::build() {
  g_set_prgname(config_.identifier.c_str());
  g_set_application_name(config_.product_name.c_str());
  WebKitWebContext* context = build_context();
  build_view(context, build_content());
  build_window();
  events_.set_deliverer([this](std::string script) { evaluate(std::move(script)); });
  add_event_commands();
  add_window_commands();
}

WebKitWebContext* GtkApp::build_context() {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kScheme, &GtkApp::on_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (options_.page_extension) load_page_extension(context);
  // The page offered the file and cannot see where it went: it hears the
  // outcome as "download-saved" and says so beside the button it pressed.
  handle_downloads(
      context, [this] { return window_ ? GTK_WINDOW(window_) : nullptr; },
      [this](const DownloadOutcome& outcome) {
        commands::OrderedJson payload;
        payload["file_name"] = outcome.file_name;
        if (!outcome.saved_to.empty()) payload["saved_to"] = outcome.saved_to;
        if (!outcome.error.empty()) payload["error"] = outcome.error;
        emit("download-saved", payload);
      });
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(&GtkApp::on_automation_started),
                     this);
  }
  keep_off_network(context);
  return context;
}

WebKitUserContentManager* GtkApp::build_content() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string shim_source = bridge_script();
  WebKitUserScript* shim =
      webkit_user_script_new(shim_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, shim);
  webkit_user_script_unref(shim);
  if (!options_.first_paint_log.empty()) add_first_paint_probe(content);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "vk", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::vk",
                   G_CALLBACK(&GtkApp::on_message), this);
  return content;
}

void GtkApp::add_first_paint_probe(WebKitUserContentManager* content) {
  WebKitUserScript* probe =
      webkit_user_script_new(kFirstPaintProbe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, probe);
  webkit_user_script_unref(probe);
  webkit_user_content_manager_register_script_message_handler(content, "vkFirstPaint");
  g_signal_connect(
      content, "script-message-received::vkFirstPaint",
      as_callback([](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* self = static_cast<GtkApp*>(data);
        char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
        std::ofstream out(self->options_.first_paint_log, std::ios::app);
        out << (text ? text : "") << '\n';
        g_free(text);
      }),
      this);
}

void GtkApp::build_view(WebKitWebContext* context, WebKitUserContentManager* content) {
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                   "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  set_up_view(webkit_web_view_get_settings(view_), options_.automation);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkApp::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkApp::on_load_changed), this);
  g_signal_connect(view_, "event",
                   as_callback([](GtkWidget*, GdkEvent* event, gpointer data) -> gboolean {
                     const GdkEventType type = event->type;
                     if (type == GDK_KEY_PRESS || type == GDK_BUTTON_PRESS || type == GDK_SCROLL)
                       static_cast<GtkApp*>(data)->page_active();
                     return FALSE;
                   }),
                   this);
  follow_page_extension();
  // The automation session ending (or the page closing itself) closes the
  // one window, and with it the program.
  g_signal_connect(view_, "close", as_callback([](WebKitWebView*, gpointer data) {
                     static_cast<GtkApp*>(data)->close_window();
                   }),
                   this);
}

// Whether the page's extension is loaded in the view's web process: it
// says hello once it is, and a new web process says hello anew.
void GtkApp::follow_page_extension() {
  g_signal_connect(
      view_, "user-message-received",
      as_callback([](WebKitWebView*, WebKitUserMessage* message, gpointer data) -> gboolean {
        if (std::string_view(webkit_user_message_get_name(message)) != kExtensionHello)
          return FALSE;
        static_cast<GtkApp*>(data)->extension_ready_.store(true);
        return TRUE;
      }),
      this);
  g_signal_connect(
      view_, "web-process-terminated",
      as_callback([](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        static_cast<GtkApp*>(data)->extension_ready_.store(false);
      }),
      this);
}

void GtkApp::build_window() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), config_.window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), config_.window.width, config_.window.height);
  GdkGeometry hints{};
  hints.min_width = config_.window.min_width;
  hints.min_height = config_.window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  icon_ = gdk_pixbuf_new_from_data(config_.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32,
                                   32 * 4, nullptr, nullptr);
  gtk_window_set_icon(GTK_WINDOW(window_), icon_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", as_callback([](GtkWidget*, gpointer data) {
                     auto* self = static_cast<GtkApp*>(data);
                     self->window_ = nullptr;
                     self->view_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);
}

void GtkApp::add_event_commands() {
  using window::EventListen;
  using window::EventUnlisten;
  bridge_.add_plugin_command(
      EventListen::name, [this](const commands::Json& args, Respond respond) {
        const auto event = read_key(args, EventListen::event);
        if (!event)
          throw DesktopError::bad_arguments(EventListen::name,
                                            texts::missing_field(EventListen::event.name));
        const auto handler = read_key(args, EventListen::handler);
        if (!handler)
          throw DesktopError::bad_arguments(EventListen::name,
                                            texts::missing_field(EventListen::handler.name));
        respond(true, events_.listen(*event, *handler));
      });
  bridge_.add_plugin_command(
      EventUnlisten::name, [this](const commands::Json& args, Respond respond) {
        const auto event = read_key(args, EventUnlisten::event);
        const auto id = read_key(args, EventUnlisten::event_id);
        if (!event || !id)
          throw DesktopError::bad_arguments(
              EventUnlisten::name,
              texts::missing_fields(EventUnlisten::event.name, EventUnlisten::event_id.name));
        events_.unlisten(*event, *id);
        respond(true, nullptr);
      });
}

void GtkApp::add_window_commands() {
  using window::WindowClose;
  bridge_.add_plugin_command(
      WindowClose::name, [this](const commands::Json& args, Respond respond) {
        // A label that is not text is refused by the JSON library's reading.
        const commands::Json* given = find_key(args, WindowClose::label);
        const std::string label = given ? given->get<std::string>() : config_.window.label;
        if (label != config_.window.label)
          throw DesktopError::bad_arguments(WindowClose::name, "no window labelled " + label);
        respond(true, nullptr);
        post_to_main([this] { close_window(); });
      });
}

void GtkApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const AssetEntry* entry = self->config_.assets->resolve(path ? path : "/");
  if (!entry) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::string bytes;
  try {
    bytes = decompress(*entry);
  } catch (const std::exception& e) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gsize size = bytes.size();
  GBytes* body = g_bytes_new(bytes.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  g_bytes_unref(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  std::string mime(entry->mime);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  if (mime == "text/html")
    soup_message_headers_append(headers, "Content-Security-Policy",
                                self->config_.csp_for_page(entry->path).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

gboolean GtkApp::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  JSCContext* context = jsc_value_get_context(value);
  auto answer_now = [&](const std::string& text) {
    JSCValue* v = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  };
  if (!self->view_ || !self->own_page(webkit_web_view_get_uri(self->view_))) {
    answer_now(Bridge::envelope(false, texts::foreign_page()));
    return TRUE;
  }
  self->page_active();
  std::string message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = text ? text : "";
    g_free(text);
  } else {
    char* json = jsc_value_to_json(value, 0);
    message = json ? json : "";
    g_free(json);
  }
  auto* pending =
      new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))};
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Respond respond = [self, pending, answered](bool ok, commands::OrderedJson result) {
    if (answered->exchange(true)) return;
    const size_t spill_at = self->extension_ready_.load() ? kSharedReplyBytes : std::string::npos;
    auto text = std::make_shared<ReplyText>(
        Bridge::packed_envelope(ok, result, kReplyPieceBytes, spill_at));
    if (text->size >= kReleaseAfterBytes) {
      result = commands::OrderedJson();
      base::release_free_memory();
    }
    post_to_main([self, pending, text] {
      JSCValue* v = nullptr;
      if (text->fd && text->sealed && self->extension_ready_.load() && self->view_) {
        const guint64 id = ++self->shared_replies_;
        GUnixFDList* fds = g_unix_fd_list_new();
        if (g_unix_fd_list_append(fds, text->fd.get(), nullptr) >= 0) {
          WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
              kExtensionReply, g_variant_new("(tt)", id, static_cast<guint64>(text->size)), fds);
          // The message goes before the reply, on the same way to the page;
          // the shim waits for whichever is second in any case.
          webkit_web_view_send_message_to_page(self->view_, message, nullptr, nullptr, nullptr);
          v = jsc_value_new_string(pending->context,
                                   ("{\"ok\":true,\"shared\":" + std::to_string(id) + "}").c_str());
        }
        g_object_unref(fds);
      }
      if (!v) {
        if (text->fd) {
          v = reply_strings_of_file(pending->context, *text);
        } else {
          std::vector<GBytes*> parts;
          for (auto& piece : text->pieces)
            parts.push_back(g_bytes_new_static(piece.data(), piece.size()));
          v = reply_strings(pending->context, std::move(parts));
        }
      }
      webkit_script_message_reply_return_value(pending->reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(pending->reply);
      g_object_unref(pending->context);
      delete pending;
      if (text->size >= kReleaseAfterBytes) self->page_collect_wanted_ = true;
      self->page_active();
    });
  };
  self->workers_.submit(
      [self, message = std::move(message), respond] { self->bridge_.handle(message, respond); });
  return TRUE;
}

gboolean GtkApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The window never opens a second one; a link meant for one is the
    // page's way of offering an outside address (link_opener.h).
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri) open_in_browser(self->window_ ? GTK_WINDOW(self->window_) : nullptr, uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (!self->own_page(uri) && !self->own_blob(uri)) {
      // The interface stays in the window: a clicked link to somewhere else
      // goes to the browser, anything else leading away goes nowhere.
      if (uri && webkit_navigation_action_get_navigation_type(action) ==
                     WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
        open_in_browser(self->window_ ? GTK_WINDOW(self->window_) : nullptr, uri);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // A Blob of our own pages is only ever saved as a file (download_saver.h),
    // never shown in place of the interface.
    WebKitURIRequest* request =
        webkit_response_policy_decision_get_request(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    if (self->own_blob(webkit_uri_request_get_uri(request))) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void GtkApp::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  // A new document has none of the old one's callbacks.
  if (event == WEBKIT_LOAD_COMMITTED) self->events_.clear();
  if (event == WEBKIT_LOAD_FINISHED && !self->compositor_scheduled_ && composite_through_gl()) {
    self->compositor_scheduled_ = true;
    g_timeout_add(
        kCompositorDelayMs,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<GtkApp*>(data);
          if (self->view_)
            webkit_settings_set_hardware_acceleration_policy(
                webkit_web_view_get_settings(self->view_),
                WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
          return G_SOURCE_REMOVE;
        },
        self);
  }
}

void GtkApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                   gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->config_.product_name.c_str());
  webkit_application_info_set_version(info, 1, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkApp::on_create_web_view), self);
}

WebKitWebView* GtkApp::on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkApp*>(data)->view_;
}

}  // namespace

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::manage(commands::AppState& state) {
  state_ = &state;
  return *this;
}
Builder& Builder::setup(std::function<void(App&)> hook) {
  setup_ = std::move(hook);
  return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

void Builder::run(const Config& config, const RunOptions& options) {
  bool development = false;
#ifdef VK_DEV_SERVER_URL
  development = true;
#endif
  // Before anything of WebKit starts, so no process of it sees them.
  if (!options.automation && !development) remove_inspector_variables();
  paint_on_processor_without_gpu();
  if (!gtk_init_check(nullptr, nullptr)) throw DesktopError::io("cannot open the display");
  // The application lives until the process ends, like the state it manages.
  auto* app = new GtkApp(config, state_, options);
  app->build();
  // The load starts WebKit's network and web processes, the longest part of
  // the start: it goes first, and the rest is done while they launch. The
  // page's first message is read by the main loop below, after the invoke
  // handler and the plugins are in place.
  app->start();
  app->bridge().set_invoke_handler(invoke_, app->handle());
  for (auto& p : plugins_) p->install(*app, app->bridge());
  if (setup_) setup_(*app);
  gtk_widget_show_all(GTK_WIDGET(app->gtk_window()));
  gtk_main();
}

}  // namespace vk::desktop
