// The real window under a display: a mark handed to the sharing state from a
// sharing thread reaches a "news-nudge" listener in the page as {run, seq}.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "boundary/mark.h"
#include "boundary/nudge_hook.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "desktop/application.h"
#include "desktop/config.h"
#include "lib/run.h"

namespace vk::desktop {
namespace {

TEST(Window, NudgeFromASharingThreadReachesAListenerInThePage) {
  auto home =
      std::filesystem::temp_directory_path() / ("vk-window-test-" + std::to_string(::getpid()));
  // A folder left under the same process id would bring old data into the test, so it goes before
  // a fresh one is made.
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home / "data");
  // Set ahead of build_config and the run, so that what reads these variables there finds the
  // temporary folder.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  setenv("VORNKETTLE_DATA_DIR", (home / "data").c_str(), 1);

  static Config config = build_config();
  commands::AppState state;
  commands::Dispatcher dispatcher;
  // Null until the setup hook stores it. The timer dereferences it, so setup has to come before
  // the first tick.
  App* app = nullptr;
  std::mutex mutex;
  std::optional<models::Json> reported;
  std::thread sharing_thread;
  bool nudged = false;
  int ticks = 0;

  Builder builder;
  builder.manage(state);
  builder.setup([&](App& a) {
    app = &a;
    run::setup_hook(a);
  });
  builder.invoke_handler([&](const commands::AppHandle& handle, std::string_view name,
                             commands::Payload payload, Respond respond) {
    if (name == "test_report") {
      std::lock_guard<std::mutex> hold(mutex);
      reported = payload.value();
      respond(true, nullptr);
      return true;
    }
    return dispatcher.dispatch(handle, name, std::move(payload),
                               [respond](commands::Reply r) { respond(r.ok, std::move(r.value)); });
  });

  struct Poll {
    std::function<bool()> tick;
  } poll;
  poll.tick = [&]() -> bool {
    ++ticks;
    {
      std::lock_guard<std::mutex> hold(mutex);
      // At 50 ms a tick, 300 ticks give up after about 15 seconds. Either way the window is closed
      // so that the run can return.
      if (reported || ticks > 300) {
        app->close_window();
        return false;
      }
    }
    if (app->events().listener_count("news-nudge") == 0) {
      // The page may not have its IPC object yet, so the script is sent again on ticks 1, 11, 21
      // and so on, about every half second, until a listener is counted. The flag on window keeps
      // a repeat from registering twice.
      if (ticks % 10 == 1)
        app->evaluate(
            "if(window.__VK_IPC__&&!window.__vkListening){window.__vkListening=true;"
            "const ipc=window.__VK_IPC__;"
            "ipc.invoke('plugin:event|listen',{event:'news-nudge',target:{kind:'Any'},"
            "handler:ipc.transformCallback(e=>ipc.invoke('test_report',e))});}");
    } else if (!nudged) {
      // Set so that later ticks start no second thread: assigning over a joinable std::thread ends
      // the process.
      nudged = true;
      sharing_thread = std::thread([&state] {
        boundary::nudge_hook(state).nudge(boundary::Mark{"run-r", 7});
      });
    }
    return true;
  };
  g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        return static_cast<Poll*>(data)->tick() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      &poll);

  builder.run(config, RunOptions{});
  // The thread uses state by reference, so it is joined before state goes. It is not joinable when
  // no listener ever appeared.
  if (sharing_thread.joinable()) sharing_thread.join();

  ASSERT_TRUE(reported.has_value()) << "no nudge reached the page";
  EXPECT_EQ((*reported)["event"], "news-nudge");
  EXPECT_EQ((*reported)["payload"], models::Json::parse(R"({"run":"run-r","seq":7})"));
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace vk::desktop
