// The window's permission table and the HTTP scope of the fetch commands.
//
// A framework command is named "plugin:<plugin>|<command>". allowed() is true
// only for a (window, command) pair listed in the table; everything else is
// refused. The table is built once with the configuration and read without a
// lock afterwards.
//
// HttpScope allows a URL only when it is https, on the default port, and its
// host is either a subdomain of one of the allowed domains ("*.example.org")
// or exactly one of the allowed hosts. The URL is parsed (not matched as
// text), so user information, odd ports or look-alike hosts cannot slip
// through. Patterns are "https://*.<domain>/*" or "https://<host>/*"; any
// other form is refused when the scope is built (DesktopError::config).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vk::desktop {

class PermissionTable {
 public:
  PermissionTable() = default;
  // Each entry: window label and full command name. A malformed command name
  // throws DesktopError::config.
  explicit PermissionTable(const std::vector<std::pair<std::string, std::string>>& entries);

  bool allowed(std::string_view window, std::string_view command) const;
  size_t size() const { return entries_.size(); }

 private:
  std::set<std::pair<std::string, std::string>, std::less<>> entries_;
};

class HttpScope {
 public:
  HttpScope() = default;
  explicit HttpScope(const std::vector<std::string>& allow_patterns);

  bool allows(std::string_view url) const;

 private:
  std::vector<std::string> subdomains_of_;  // lower-case domains
  std::vector<std::string> hosts_;          // lower-case hosts
};

}  // namespace vk::desktop
