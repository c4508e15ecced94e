#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

namespace vk::desktop {

// The interface is a document of text, tables and a few canvases: it paints
// without a GL compositor. Without one, the web process neither starts the
// compositor's threads nor compiles shaders before its first frame, which on
// a machine without a GPU (a software GL) is most of the time between the
// page's load and its first paint, and all of it again on a new profile,
// whose shader cache is empty.
inline void apply_renderer_settings(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// Before WebKit starts: with no compositing there is nothing to share as
// DMA-BUF buffers, so the window need not open a GL display of its own (and
// compile its shaders) to find which buffer formats it could take. A value
// the user set is kept.
inline void prepare_renderer_environment() {
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

}  // namespace vk::desktop
