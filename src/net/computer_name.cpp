/*
 * Cleans the system's host name for display, treating a failed lookup as an empty name.
 */
#include "net/computer_name.h"

#include <limits.h>
#include <unistd.h>

#include "base/utf8.h"
#include "services/importer/text.h"

namespace vk::net {

std::string computer_name_from(std::string_view host_name) {
  const std::string text = base::utf8_lossy(host_name);
  std::string_view name = services::importer::text::trim(text);
  constexpr std::string_view kLocal = ".local";
  // "den.local.local" becomes "den"; ".local" alone ends empty.
  while (name.size() >= kLocal.size() && name.substr(name.size() - kLocal.size()) == kLocal)
    name.remove_suffix(kLocal.size());
  if (name.empty()) return "This computer";
  return std::string(name);
}

std::string computer_name() {
  char buffer[HOST_NAME_MAX + 1] = {};
  // The buffer's last byte stays zero, since gethostname may leave a truncated name unterminated.
  if (gethostname(buffer, sizeof buffer - 1) != 0) buffer[0] = '\0';
  return computer_name_from(buffer);
}

}  // namespace vk::net
