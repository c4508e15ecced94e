#pragma once

#include <filesystem>

namespace vk::desktop {

// Whether the folder of the machine's direct-rendering devices (normally
// /dev/dri) holds a render node, the device a GPU is drawn through. Without
// one, GL is a software renderer on the processor.
bool has_render_node(const std::filesystem::path& dri);

// Where the machine has no GPU, has WebKit paint the page with its own
// processor painter instead of through GL: a software GL's emulation of a
// GPU paints the same frames several times slower, and holds back every
// frame after a large reply. A choice already made in the environment
// (WEBKIT_SKIA_ENABLE_CPU_RENDERING) stands. Call before WebKit starts.
void paint_on_processor_without_gpu();

}  // namespace vk::desktop
