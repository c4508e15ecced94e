// The window's saved size and position (window-state.json in the
// configuration folder), read at every start. Reading never fails: any
// file gives a geometry or none. A geometry read lies within the bounds the
// reader keeps, and written again it reads back equal.
#include <cstdint>
#include <string_view>

#include "desktop/desktop_error.h"
#include "desktop/window_state.h"
#include "scratch_file.h"
#include "statement_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace d = vk::desktop;
  constexpr int kMinWidth = 900, kMinHeight = 600;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto file = vk::fuzz::scratch().write("window-state.json", text);
  const auto geometry = d::load_window_state(file, kMinWidth, kMinHeight);
  if (!geometry) return 0;
  const auto within = [](int v) { return v >= -100000 && v <= 100000; };
  if (geometry->width < kMinWidth || geometry->height < kMinHeight || !within(geometry->width) ||
      !within(geometry->height) || !within(geometry->x) || !within(geometry->y) ||
      (!geometry->has_position && (geometry->x != 0 || geometry->y != 0)))
    vk::fuzz::fault("a geometry outside the reader's bounds");
  const auto again = vk::fuzz::scratch().path() / "again" / "window-state.json";
  d::save_window_state(again, *geometry);
  if (d::load_window_state(again, kMinWidth, kMinHeight) != geometry)
    vk::fuzz::fault("a saved geometry reads back differently");
  return 0;
}
