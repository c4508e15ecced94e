// as_callback: a captureless lambda as a GObject signal handler. (The
// G_CALLBACK macro cannot take a lambda whose parameter list has commas.)
#pragma once

#include <glib-object.h>

namespace vk::desktop {

template <class F>
inline GCallback as_callback(F f) {
  return reinterpret_cast<GCallback>(+f);
}

}  // namespace vk::desktop
