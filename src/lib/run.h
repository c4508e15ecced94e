// The application shell: turns the process into the running desktop
// application.
//
// vk::lib::run() configures the desktop layer in a fixed order (plugins, the
// managed AppState, the setup hook, the command dispatcher), builds the
// built-in configuration on a thread of its own with an 8 MiB stack, then
// builds the application and runs its event loop on the calling thread
// until the window closes. It opens no database and starts no timer.
// Failures end the process with exit status 101: the configuration thread
// cannot start or its work fails, or the application cannot be built or run.
//
// The only arguments read: "--automation" lets WebKitWebDriver drive the
// window; nothing else enables it.
#pragma once

#include "commands/app_handle.h"

namespace vk::desktop {
class App;
struct Config;
}  // namespace vk::desktop

namespace vk::lib {

int run(int argc, char** argv);

// Builds the configuration on an 8 MiB-stack thread and waits for it; exits
// the process with status 101 on failure (see above).
desktop::Config generate_context();

}  // namespace vk::lib

namespace vk::run {

// Called once while the application starts, before any command runs: hands
// the sharing state the callback that emits "news-nudge" with each mark to
// every listener of the page (through the application handle's emitter).
void setup_hook(desktop::App& app);

}  // namespace vk::run
