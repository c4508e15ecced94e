// GLib's shared worker threads stay until the test program ends.
//
// A keychain call (libsecret's *_sync, with or without a bus to reach)
// runs part of its work on a worker of GIO's task pool, and an idle worker
// ends by itself about 15 s after its last task. One that ends while the
// program exits is no longer scanned by the sanitizer tree's leak check at
// exit, so the per-thread data it is freeing (GSlice's magazines, 2032
// bytes, and a 16-byte record of the main loop's) was reported as 2 KiB
// leaked from g_malloc0, in runs whose last keychain call came about 15 s
// before the end. Idle workers wait here instead: at exit they are alive
// and what they hold is reachable, and a real leak is still reported.
#include <glib.h>
#include <gtest/gtest.h>

namespace {

class GlibWorkersStay : public ::testing::Environment {
 public:
  void SetUp() override {
    g_thread_pool_set_max_idle_time(0);        // 0: an idle worker is never ended
    g_thread_pool_set_max_unused_threads(-1);  // -1: nor for being one too many
  }
};

const ::testing::Environment* const kGlibWorkersStay =
    ::testing::AddGlobalTestEnvironment(new GlibWorkersStay);

}  // namespace
