// The user's folders as the platform reports them, read through an
// Environment so tests can hand in their own.
//
//   home_directory       $HOME when set and not empty, else the home folder
//                        of the user's account entry; taken as reported
//                        (symbolic links are not resolved); nullopt when
//                        neither gives one.
//   documents_directory  the XDG documents folder: XDG_DOCUMENTS_DIR as the
//                        environment gives it, else as user-dirs.dirs in
//                        the configuration folder ($XDG_CONFIG_HOME when
//                        absolute, else ~/.config) sets it ("$HOME/..." and
//                        absolute values only); nullopt when no absolute
//                        folder is named, or no home is known.
// Both only read: nothing is created or tested for existence.
#pragma once

#include <filesystem>
#include <optional>

#include "base/environment.h"

namespace vk::services {

std::optional<std::filesystem::path> home_directory(const base::Environment& env);
std::optional<std::filesystem::path> documents_directory(const base::Environment& env);

}  // namespace vk::services
