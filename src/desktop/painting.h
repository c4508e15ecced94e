// Where the machine has no GPU, WebKit's GPU painter runs on Mesa's software
// GL: its painting threads were seen at 100 % for the whole 0.7–0.9 s of the
// listing's call, with no frame drawn in that time. So there the program has
// WebKit paint on the processor. The same build with and without it, on such
// a machine: Transactions opened in 1.35–1.48 s against 1.51–1.96 s, the
// Dashboard in 72–79 ms against 111–148 ms, the calendar's month in 121–131 ms
// against 143–178 ms; the list's repaints are somewhat slower on the
// processor (a selector 45–90 ms against 49–51 ms), still within 100 ms.
//
// There the page is not composited through GL either (see
// composite_through_gl).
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

// Whether WebKit was told to paint on the processor (the variable above, set
// to anything but "0"). Its canvases are then drawn there too: left on the
// software GL, the frame that first showed the Reports screen's charts at
// 100,000 transactions spent 0.25-1.0 s of the page's thread beyond their
// 20-90 ms of script in half of the openings (load 11-13); drawn on the
// processor, 0-21 ms in every one.
bool painting_on_processor();

// Whether the page is to be composited through GL once its first screen is
// up: only where a GPU draws it. Without one the compositor ran on the
// software GL, whose sixteen threads took 6.6 s of the processors for eight
// Transactions page changes against 3.3 s for the same changes painted
// directly, and the window held about 90 MiB more at 100,000 transactions
// (the GL's library code, its textures and tiles, the buffers it shares with
// the window). Painted directly, a page change took 49 ms against 48.5 ms
// composited, once no card's edge was a blurred shadow (ui/src/style.css,
// .vk-card).
bool composite_through_gl();

}  // namespace vk::desktop
