// The desktop application: one GTK window with one WebKit web view showing
// the program's own pages, the command bridge and application events.
//
// Builder collects, in the order the program gives them, the plugins, the
// managed state, the setup hook and the invoke handler; run() then builds
// the application from a configuration on the calling thread (which becomes
// the GTK main thread), calls the setup hook once, opens the window and runs
// the event loop until the window closes. run() throws DesktopError when the
// application cannot be built (no display, for one).
//
// Threads: all window and web-view work happens on the main thread. Command
// messages are handed to a pool of worker threads; replies and events are
// marshalled back to the main thread. App::emit and App::handle().emit may be
// called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app_handle.h"
#include "desktop/bridge.h"
#include "desktop/config.h"
#include "desktop/event_hub.h"
#include "desktop/file_gate.h"
#include "desktop/http_plugin.h"

namespace vk::commands {
class AppState;
}

namespace vk::desktop {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called once on the main thread, after the window exists and before the
  // page loads: registers the plugin's commands and window hooks.
  virtual void install(App& app, Bridge& bridge) = 0;
};

struct RunOptions {
  // Lets WebKitWebDriver drive the window (only with --automation). Also
  // keeps the WEBKIT_INSPECTOR_* variables, which are otherwise removed from
  // the environment before WebKit starts (outside the automation and
  // development modes nobody may inspect the page).
  bool automation = false;
  // When not empty, the page's first paint of the shell is appended to this
  // file as one JSON line {"first_paint_epoch_ms", "navigation_epoch_ms",
  // "screen"}; set only by the test build (the start-up benchmark).
  std::string first_paint_log;
  // Whether the page's extension (page_extension.cpp) is loaded, when it is
  // found beside the program; large replies reach the page through it.
  // Turned off only by the test build, to try the road without it.
  bool page_extension = true;
};

class App {
 public:
  virtual ~App() = default;
  virtual const Config& config() const = 0;
  // The handle commands receive: the managed state and emit().
  virtual commands::AppHandle handle() const = 0;
  // Emits an application event to every listener of the page; any thread.
  virtual bool emit(std::string_view event, const commands::OrderedJson& payload) = 0;
  virtual EventHub& events() = 0;
  // The paths the file commands may receive from the page (file_gate.h).
  virtual FileGate& file_gate() = 0;
  // Main thread only; null once the window is gone.
  virtual void* gtk_window() const = 0;
  virtual void close_window() = 0;
  // Runs a script in the page; any thread (it is posted to the main thread).
  virtual void evaluate(std::string script) = 0;
};

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& manage(commands::AppState& state);
  Builder& setup(std::function<void(App&)> hook);
  Builder& invoke_handler(InvokeHandler handler);

  void run(const Config& config, const RunOptions& options);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  commands::AppState* state_ = nullptr;
  std::function<void(App&)> setup_;
  InvokeHandler invoke_;
};

// The plugins of this program.
std::unique_ptr<Plugin> dialog_plugin();
std::unique_ptr<Plugin> http_plugin(HttpOptions options = {});
std::unique_ptr<Plugin> window_state_plugin();

}  // namespace vk::desktop
