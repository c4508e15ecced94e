// The floor beneath the window's start-up: a bare GTK 3 window holding a
// WebKitGTK 4.1 web view with the program's settings (its own scheme, the
// proxy to nowhere, no DNS prefetching, no inspector, no GL compositor),
// showing a one-line page. Nothing of the program's own runs: no
// configuration, no core, no interface bundle. The first paint is reported
// by the same probe as the program's and appended to VK_FIRST_PAINT_LOG, so
// bench/startup.mjs times both alike (VK_STARTUP_FLOOR=1). Unlike the
// program, it leaves WebKit's choice of painter alone on a machine without
// a GPU (desktop/painting.h): WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 in its
// environment makes the same choice.
//
// What the floor is made of (perf): about a third of its processor time is
// the dynamic loader relocating WebKit's, JavaScriptCore's and GTK's
// libraries in each of the three processes, about as much the kernel mapping
// and faulting in their pages; then GTK's start (the accessibility bus) and
// WebKit's GL display checks. None of it is the program's, and none can be
// changed without weakening the lock-down or accessibility. On a quiet
// machine it takes 832 ms fresh and 828 ms warm.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "desktop/first_paint_probe.h"

namespace {

constexpr const char* kScheme = "vornkettle";
constexpr const char* kPage =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>vornKettle</title>"
    "</head><body><div id=\"app\"><p>vornKettle</p></div></body></html>";
constexpr const char* kPolicy = "default-src 'self'; script-src 'self'; style-src 'self'";

std::string paint_log;

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, std::strlen(kPage), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(std::strlen(kPage)));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, "text/html");
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "text/html");
  soup_message_headers_append(headers, "Content-Security-Policy", kPolicy);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void on_paint(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::ofstream(paint_log, std::ios::app) << (text ? text : "") << '\n';
  g_free(text);
}

}  // namespace

int main(int argc, char** argv) {
  const char* log = std::getenv("VK_FIRST_PAINT_LOG");
  if (!log || !*log) {
    std::fprintf(stderr, "VK_FIRST_PAINT_LOG names no file\n");
    return 2;
  }
  paint_log = log;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  WebKitNetworkProxySettings* proxy =
      webkit_network_proxy_settings_new("http://127.0.0.1:0", nullptr);
  webkit_website_data_manager_set_network_proxy_settings(
      webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
      proxy);
  webkit_network_proxy_settings_free(proxy);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* probe =
      webkit_user_script_new(vk::desktop::kFirstPaintProbe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, probe);
  webkit_user_script_unref(probe);
  webkit_user_content_manager_register_script_message_handler(content, "vkFirstPaint");
  g_signal_connect(content, "script-message-received::vkFirstPaint", G_CALLBACK(on_paint), nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_settings_set_enable_dns_prefetching(settings, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "vornKettle");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "vornkettle://localhost/index.html");
  gtk_main();
  return 0;
}
