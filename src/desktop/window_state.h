// The window's size, position and maximised state, kept between runs in a
// small JSON file in the program's configuration folder.
//
// load() never fails: a missing, unreadable or malformed file gives nullopt;
// sizes below the window's minimum are raised to it. save() writes the file
// atomically (temporary file + rename) with owner-only permissions and
// creates the folder when missing; it throws DesktopError::io on failure.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/environment.h"

namespace vk::desktop {

struct WindowGeometry {
  int width = 0;
  int height = 0;
  bool has_position = false;
  int x = 0;
  int y = 0;
  bool maximized = false;
  bool operator==(const WindowGeometry&) const = default;
};

// $XDG_CONFIG_HOME/<identifier>/window-state.json, else under ~/.config;
// empty when neither is known.
std::filesystem::path window_state_path(const base::Environment& env,
                                        const std::string& identifier);

std::optional<WindowGeometry> load_window_state(const std::filesystem::path& file, int min_width,
                                                int min_height);
void save_window_state(const std::filesystem::path& file, const WindowGeometry& geometry);

}  // namespace vk::desktop
