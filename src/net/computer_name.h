// The plain name of this computer, as a host tells the computers that sign
// in to it: the system's host name read as UTF-8 (invalid bytes become
// U+FFFD), trimmed of Unicode white space, with every trailing ".local"
// removed; "This computer" when nothing is left. Never fails.
#pragma once

#include <string>
#include <string_view>

namespace vk::net {

std::string computer_name();
// The same rules applied to a given host name.
std::string computer_name_from(std::string_view host_name);

}  // namespace vk::net
