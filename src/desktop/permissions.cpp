/*
 * Decides what a window may call and which URLs may be fetched, from lists checked in full at
 * construction. A malformed entry throws a configuration error there, so no table or scope exists
 * with part of its rules. Afterwards both answer yes or no: commands by exact pair, URLs by the
 * host libcurl parses out, compared in lower case with exact hosts first and parent domains
 * second. Whatever matches no entry is refused.
 */
#include "desktop/permissions.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "desktop/desktop_error.h"

namespace vk::desktop {

namespace {

// Accepts names such as "plugin:http|fetch": after the prefix, one bar with text on both sides. A
// name shorter than the prefix fails the comparison, since substr clamps its length.
bool valid_command_name(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (name.substr(0, prefix.size()) != prefix) return false;
  std::string_view rest = name.substr(prefix.size());
  size_t bar = rest.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return false;
  return std::all_of(rest.begin(), rest.end(),
                     [](char c) {
                       return std::islower(static_cast<unsigned char>(c)) ||
                              std::isdigit(static_cast<unsigned char>(c)) || c == '_' || c == '-' ||
                              c == '|';
                     }) &&
         std::count(rest.begin(), rest.end(), '|') == 1;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Letters, digits, hyphens and inner single dots pass. A "*" fails, so a wildcard can stand only
// as the leading "*." that the scope's constructor strips first.
bool valid_host(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.back() == '.') return false;
  if (host.find("..") != std::string_view::npos) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
  });
}

}  // namespace

PermissionTable::PermissionTable(const std::vector<std::pair<std::string, std::string>>& entries) {
  for (const auto& [window, command] : entries) {
    if (window.empty() || !valid_command_name(command))
      throw DesktopError::config("malformed permission " + window + " " + command);
    entries_.emplace(window, command);
  }
}

bool PermissionTable::allowed(std::string_view window, std::string_view command) const {
  return entries_.find(std::pair<std::string, std::string>(window, command)) != entries_.end();
}

HttpScope::HttpScope(const std::vector<std::string>& allow_patterns) {
  constexpr std::string_view scheme = "https://";
  constexpr std::string_view tail = "/*";
  for (const auto& pattern : allow_patterns) {
    std::string_view p = pattern;
    if (p.substr(0, scheme.size()) != scheme || p.size() < scheme.size() + tail.size() ||
        p.substr(p.size() - tail.size()) != tail)
      throw DesktopError::config("malformed HTTP scope " + pattern);
    std::string_view host = p.substr(scheme.size(), p.size() - scheme.size() - tail.size());
    if (host.substr(0, 2) == "*.") {
      if (!valid_host(host.substr(2)))
        throw DesktopError::config("malformed HTTP scope " + pattern);
      subdomains_of_.push_back(lower(host.substr(2)));
    } else {
      if (!valid_host(host)) throw DesktopError::config("malformed HTTP scope " + pattern);
      hosts_.push_back(lower(host));
    }
  }
}

bool HttpScope::allows(std::string_view url) const {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed) return false;
  std::string text(url);
  // With no flags libcurl does not guess a scheme, so "example.org/x" is refused here.
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* value = nullptr;
    if (curl_url_get(parsed.get(), which, &value, 0) != CURLUE_OK || value == nullptr)
      return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
  };
  auto scheme = part(CURLUPART_SCHEME);
  if (!scheme || lower(*scheme) != "https") return false;
  // An unwritten port yields no value and passes; ":443" passes too, ":8443" does not.
  if (auto port = part(CURLUPART_PORT); port && *port != "443") return false;
  auto host = part(CURLUPART_HOST);
  if (!host || !valid_host(*host)) return false;
  std::string h = lower(*host);
  for (const auto& exact : hosts_)
    if (h == exact) return true;
  for (const auto& domain : subdomains_of_) {
    // For "example.org" (11 characters), "a.example.org" has 13, ends in it and has a dot just
    // before. "badexample.org" fails on the dot, and "example.org" itself on length, so the bare
    // domain needs its own entry.
    if (h.size() > domain.size() + 1 &&
        h.compare(h.size() - domain.size(), domain.size(), domain) == 0 &&
        h[h.size() - domain.size() - 1] == '.')
      return true;
  }
  return false;
}

}  // namespace vk::desktop
