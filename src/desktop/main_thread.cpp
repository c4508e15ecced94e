/*
 * Each posted function becomes a one-shot GLib idle source on the default main context.
 */
#include "desktop/main_thread.h"

#include <glib.h>

namespace vk::desktop {

void post_to_main(std::function<void()> work) {
  // The source owns this copy; its destroy notify deletes it after the run.
  auto* heap = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace vk::desktop
