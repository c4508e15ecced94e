/*
 * Assembles the configuration from build macros, generated tables and a drawn icon. build_config()
 * fills the fields in one pass and stores the base policy without hashes; csp_for_page() later
 * adds them to a copy for each page. The permissions follow the window catalogue, so a new row
 * there is granted to the window without a change here.
 */
#include "desktop/config.h"

#include <cmath>

#include "desktop/desktop_error.h"
#include "desktop/window_catalogue.h"

#ifndef VK_BANK_BRIDGE_DOMAIN
#error "VK_BANK_BRIDGE_DOMAIN must be set by the build"
#endif
#ifndef VK_BANK_BRIDGE_BETA_HOST
#error "VK_BANK_BRIDGE_BETA_HOST must be set by the build"
#endif
#ifndef VK_VERSION
#error "VK_VERSION must be set by the build"
#endif

namespace vk::desktop {

const std::vector<std::string>& granted_commands() {
  static const std::vector<std::string> commands = [] {
    std::vector<std::string> names;
    for (const auto& row : window_catalogue()) names.push_back(row.name);
    return names;
  }();
  return commands;
}

std::string base_csp(std::string_view bridge_beta_host) {
  std::string csp =
      "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob:; connect-src 'self' https://";
  // The host ends the string and so belongs to connect-src; a directive added later must start
  // with a semicolon.
  csp += bridge_beta_host;
  return csp;
}

// By the CSP rules a hash in script-src makes browsers ignore 'unsafe-inline' there, so inline
// scripts then need a listed hash.
std::string Config::csp_for_page(std::string_view path) const {
  std::string extra;
  for (const auto& h : script_hashes) extra += " " + h;
  for (const auto& [page, hashes] : page_hashes)
    if (page == path)
      for (const auto& h : hashes) extra += " " + h;
  std::string out = csp;
  // Must match the text in base_csp() exactly: if it is not found, the policy goes out without
  // hashes and no error is raised. With hashes A and B the result reads "script-src 'self'
  // 'unsafe-inline' A B; style-src ...".
  constexpr std::string_view directive = "script-src 'self' 'unsafe-inline'";
  size_t at = out.find(directive);
  if (at != std::string::npos) out.insert(at + directive.size(), extra);
  return out;
}

namespace {

// A blue rounded tile with a white ring: the window icon, drawn once.
std::array<uint8_t, 32 * 32 * 4> draw_icon() {
  // Zeroed, so pixels skipped below stay fully transparent.
  std::array<uint8_t, 32 * 32 * 4> px{};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = &px[static_cast<size_t>((y * 32 + x) * 4)];
      double cx = x + 0.5 - 16, cy = y + 0.5 - 16;
      // Rounded square of radius 6.
      double qx = std::max(std::abs(cx) - 10.0, 0.0), qy = std::max(std::abs(cy) - 10.0, 0.0);
      // At the corner x = y = 0, cx and cy are -15.5, so qx = qy = 5.5 and the distance 7.8 lies
      // outside. Halfway down the left edge qy is 0, the distance is 5.5 and the pixel is drawn.
      bool inside = std::hypot(qx, qy) <= 6.0;
      if (!inside) continue;
      double r = std::hypot(cx, cy);
      bool ring = r >= 7.0 && r <= 9.5;
      // Covers columns 15 and 16 in rows 10 to 21, which stays clear of the ring's inner radius of
      // 7.
      bool bar = std::abs(cx) <= 1.2 && std::abs(cy) <= 6.0;
      if (ring || bar) {
        p[0] = p[1] = p[2] = 255;
      } else {
        p[0] = 37, p[1] = 99, p[2] = 235;
      }
      p[3] = 255;
    }
  }
  return px;
}

}  // namespace

Config build_config() {
  Config c;
  c.product_name = "vornKettle";
  c.version = VK_VERSION;
  c.identifier = "org.vornkettle.vornkettle";
  c.description = "Personal budget application with calendar-focused expense tracking";
  c.package_name = "vornkettle";
#ifdef VK_DEV_SERVER_URL
  c.start_url = VK_DEV_SERVER_URL;
#else
  c.start_url = std::string(kScheme) + "://localhost/";
#endif
  c.assets = &AssetTable::program();
  // AssetTable::resolve() falls back to this page, so its absence stops the start instead of
  // surfacing at a request.
  if (!c.assets->find("/index.html"))
    throw DesktopError::config("the asset table has no /index.html");
  c.csp = base_csp(VK_BANK_BRIDGE_BETA_HOST);
  for (size_t i = 0; i < generated::kScriptHashCount; ++i)
    c.script_hashes.emplace_back(generated::kScriptHashes[i]);
  for (size_t i = 0; i < generated::kPageHashCount; ++i) {
    const PageHashes& page = generated::kPageHashes[i];
    std::vector<std::string> hashes(page.hashes, page.hashes + page.count);
    c.page_hashes.emplace_back(std::string(page.page), std::move(hashes));
  }
  c.icon_rgba = draw_icon();

  std::vector<std::pair<std::string, std::string>> entries;
  // Grants are pairs of window label and command, so the bridge must ask with this same label.
  for (const auto& command : granted_commands()) entries.emplace_back(c.window.label, command);
  c.permissions = PermissionTable(entries);
  c.http_scope = HttpScope({std::string("https://*.") + VK_BANK_BRIDGE_DOMAIN + "/*",
                            std::string("https://") + VK_BANK_BRIDGE_BETA_HOST + "/*"});
  return c;
}

}  // namespace vk::desktop
