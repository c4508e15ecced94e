/*
 * Finds, reads and writes the JSON file that holds the window's geometry between runs. Loading
 * checks each value and gives up only when the width or height is unusable, while saving reports
 * its failures by throwing. Both sides must agree on the key names, since a key that is renamed on
 * one side reads as absent.
 */
#include "desktop/window_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/file.h"
#include "commands/json_values.h"
#include "desktop/desktop_error.h"

namespace vk::desktop {

namespace fs = std::filesystem;

fs::path window_state_path(const base::Environment& env, const std::string& identifier) {
  fs::path base;
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME, so the file's place never depends
  // on the working directory.
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) {
    base = *xdg;
  } else if (auto home = env("HOME"); home && !home->empty()) {
    base = fs::path(*home) / ".config";
  } else {
    return {};
  }
  return base / identifier / "window-state.json";
}

std::optional<WindowGeometry> load_window_state(const fs::path& file, int min_width,
                                                int min_height) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, malformed text gives a discarded value, which is_object() then
  // rejects like any other non-object.
  commands::Json j = commands::Json::parse(text.str(), nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto int_of = [&](const char* key) -> std::optional<int> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    long long v = it->get<long long>();
    // The range is checked before narrowing to int: 100000 passes, 100001 counts as absent.
    if (v < -100000 || v > 100000) return std::nullopt;
    return static_cast<int>(v);
  };
  auto w = int_of("width"), h = int_of("height");
  if (!w || !h) return std::nullopt;
  WindowGeometry g;
  g.width = std::max(*w, min_width);
  g.height = std::max(*h, min_height);
  auto x = int_of("x"), y = int_of("y");
  // A position needs both coordinates; with one alone, the size is still restored and the
  // placement left open.
  if (x && y) {
    g.has_position = true;
    g.x = *x;
    g.y = *y;
  }
  auto m = j.find("maximized");
  g.maximized = m != j.end() && m->is_boolean() && m->get<bool>();
  return g;
}

void save_window_state(const fs::path& file, const WindowGeometry& g) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec)
    throw DesktopError::io("could not create " + file.parent_path().string() + ": " + ec.message());
  commands::OrderedJson j;
  j["width"] = g.width;
  j["height"] = g.height;
  if (g.has_position) {
    j["x"] = g.x;
    j["y"] = g.y;
  }
  j["maximized"] = g.maximized;
  std::string text = j.dump();
  if (auto failure = base::write_file_atomically(file, text))
    throw DesktopError::io("could not write " + file.string() + ": " +
                           std::strerror(failure->error));
}

}  // namespace vk::desktop
