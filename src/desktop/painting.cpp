/*
 * Looks for a render node once and lets that answer decide both how WebKit paints and whether the
 * page is composited. The painting choice travels through the process environment, so it must be
 * set before it is read back.
 */
#include "desktop/painting.h"

#include <glib.h>

#include <string>
#include <string_view>
#include <system_error>

namespace vk::desktop {

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  // A missing or unreadable folder sets error instead of throwing, which counts as no GPU.
  for (std::filesystem::directory_iterator it(dri, error), end; !error && it != end;
       it.increment(error))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

namespace {
constexpr const char* kVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Whether this machine has a GPU to draw through, looked up once.
bool machine_has_gpu() {
  // Cached, so both decisions rest on the same answer.
  static const bool gpu = has_render_node("/dev/dri");
  return gpu;
}
}  // namespace

void paint_on_processor_without_gpu() {
  if (g_getenv(kVariable) != nullptr) return;
  if (!machine_has_gpu()) g_setenv(kVariable, "1", FALSE);
}

bool composite_through_gl() { return machine_has_gpu(); }

bool painting_on_processor() {
  const char* value = g_getenv(kVariable);
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace vk::desktop
