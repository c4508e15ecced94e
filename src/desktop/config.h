// The program's built-in configuration: identity, the one window, the asset
// table, the content-security policy, the window icon, the permission table
// and the HTTP scope. Fixed at build time; nothing is read from a file.
//
// build_config() assembles and checks it (a malformed permission or scope
// pattern throws DesktopError::config). It runs once, at start-up, before any
// window exists; the result is immutable and shared read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/asset_table.h"
#include "desktop/permissions.h"

namespace vk::desktop {

struct WindowConfig {
  std::string label = "main";
  std::string title = "vornKettle";
  std::string page = "index.html";
  int width = 1200;
  int height = 800;
  int min_width = 800;
  int min_height = 600;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string package_name;
  // The page the window opens (our scheme, or the development server in a
  // development build).
  std::string start_url;
  WindowConfig window;
  const AssetTable* assets = nullptr;
  // The policy without the script hashes.
  std::string csp;
  std::vector<std::string> script_hashes;
  std::vector<std::pair<std::string, std::vector<std::string>>> page_hashes;
  std::array<uint8_t, 32 * 32 * 4> icon_rgba{};
  PermissionTable permissions;
  HttpScope http_scope;

  // The policy sent with page `path`: its script-src directive extended with
  // every script hash and the page's own inline-script hashes.
  std::string csp_for_page(std::string_view path) const;
};

// The URI scheme under which the asset table is served.
inline constexpr const char* kScheme = "vornkettle";

// The window's own commands (window_catalogue.h), each row's name: the only
// framework commands its permission table grants.
const std::vector<std::string>& granted_commands();

// The base policy for a bridge beta host (exposed for tests).
std::string base_csp(std::string_view bridge_beta_host);

Config build_config();

}  // namespace vk::desktop
