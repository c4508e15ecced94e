#include "desktop/link_opener.h"

#include <gtk/gtk.h>

#include <iostream>

#ifdef VK_TEST_HOOKS
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#endif

namespace vk::desktop {

bool opens_in_browser(const std::string& uri) {
  // A URI the page hands over is already encoded: a blank or a control
  // character in it means something made it up, and the browser is not
  // asked to guess.
  for (const unsigned char c : uri)
    if (c <= 0x20 || c >= 0x7f) return false;
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  const bool ok = scheme && g_ascii_strcasecmp(scheme, "https") == 0 && host && *host;
  g_uri_unref(parsed);
  return ok;
}

bool open_in_browser(GtkWindow* parent, const std::string& uri) {
  if (!opens_in_browser(uri)) {
    std::cerr << "vornkettle: a link that is not an https address was not opened" << std::endl;
    return false;
  }
#ifdef VK_TEST_HOOKS
  if (const char* file = std::getenv("VK_TEST_OPENED_LINKS"); file && *file) {
    std::ofstream out(file, std::ios::app);
    out << nlohmann::json{{"uri", uri}}.dump() << '\n';
    return true;
  }
#endif
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(parent, uri.c_str(), GDK_CURRENT_TIME, &error)) {
    std::cerr << "vornkettle: could not open the browser: " << (error ? error->message : "unknown")
              << std::endl;
    g_clear_error(&error);
    return false;
  }
  return true;
}

}  // namespace vk::desktop
