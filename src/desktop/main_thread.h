// Hands work to the GTK main thread. post_to_main may be called from any
// thread; the function runs later on the main loop's thread, once, in the
// order posted. Called on the main thread itself it still runs later (never
// re-entrantly inside the caller).
#pragma once

#include <functional>

namespace vk::desktop {

void post_to_main(std::function<void()> work);

}  // namespace vk::desktop
