#include "lib/run.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/service_thread.h"
#include "boundary/kept_reads.h"
#include "boundary/nudge.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "commands/json_values.h"
#include "desktop/application.h"
#include "desktop/config.h"
#include "desktop/desktop_error.h"
#include "lib/program.h"

namespace vk::run {

void setup_hook(desktop::App& app) {
  commands::AppHandle handle = app.handle();
  boundary::install_nudge_callback(*handle.state, handle.emit);
  // The Transactions and Payees screens open on the listing of every
  // transaction, which takes most of a second to make on a large budget:
  // the window has it made while nothing else is asked for.
  boundary::keep_ready_when_quiet(*handle.state, "get_transactions",
                                  boundary::every_transaction_args(), handle.reply_forms,
                                  std::chrono::milliseconds(500));
}

}  // namespace vk::run

namespace vk::lib {

namespace {
constexpr size_t kConfigStack = 8u * 1024u * 1024u;
constexpr int kFailureStatus = 101;

struct ConfigJob {
  std::optional<desktop::Config> config;
  std::string failure;
};

}  // namespace

desktop::Config generate_context() {
  ConfigJob job;
  try {
    base::ServiceThread::start("gen-app-context",
                               [&job] {
                                 try {
                                   job.config = desktop::build_config();
                                 } catch (const std::exception& e) {
                                   job.failure = e.what();
                                 } catch (...) {
                                   job.failure = "unknown error";
                                 }
                               },
                               {.stack_bytes = kConfigStack})
        .join();
  } catch (const std::system_error& e) {
    std::fprintf(
        stderr, "%s\n",
        desktop::texts::config_thread_start_failed(std::strerror(e.code().value())).c_str());
    std::exit(kFailureStatus);
  }
  if (!job.config) {
    std::fprintf(stderr, "%s: %s\n", desktop::texts::config_failed().c_str(), job.failure.c_str());
    std::exit(kFailureStatus);
  }
  return std::move(*job.config);
}

int run(int argc, char** argv) {
  desktop::RunOptions options;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  desktop::HttpOptions http;
#ifdef VK_TEST_HOOKS
  // The test build only: the start-up benchmark's paint log, and HTTPS
  // fetches sent to a local test server in place of the real host
  // ("host:port:127.0.0.1:port", curl's connect-to form).
  if (const char* log = std::getenv("VK_FIRST_PAINT_LOG"); log && *log)
    options.first_paint_log = log;
  if (const char* to = std::getenv("VK_TEST_HTTP_CONNECT_TO"); to && *to) http.connect_to = to;
  // ... and the certificate such a server presents, trusted for the run.
  if (const char* ca = std::getenv("VK_TEST_HTTP_CA_FILE"); ca && *ca) http.ca_file = ca;
  // ... and the window without the page's extension.
  if (std::getenv("VK_TEST_NO_PAGE_EXTENSION")) options.page_extension = false;
#endif
  curl_global_init(CURL_GLOBAL_DEFAULT);

  desktop::Builder builder;
  builder.plugin(desktop::dialog_plugin())
      .plugin(desktop::http_plugin(http))
      .plugin(desktop::window_state_plugin());

  // Managed for the rest of the process and never dropped.
  auto* state = new commands::AppState();
  join_layers(*state);
#ifdef VK_TEST_HOOKS
  // Two windows on one machine share over 127.0.0.1 only and announce
  // nothing on the network.
  if (std::getenv("VK_TEST_SHARING_LOOPBACK")) share_on_loopback_only(*state);
#endif
  builder.manage(*state);
  builder.setup(&run::setup_hook);

  auto* dispatcher = new commands::Dispatcher(program_commands());
  builder.invoke_handler([dispatcher](const commands::AppHandle& app, std::string_view name,
                                      commands::Payload payload, desktop::Respond respond) {
    return dispatcher->dispatch(app, name, std::move(payload), [respond](commands::Reply reply) {
      respond(reply.ok, std::move(reply.value));
    });
  });

  static desktop::Config config = generate_context();

  try {
    builder.run(config, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", desktop::texts::run_failed(e.what()).c_str());
    std::exit(kFailureStatus);
  }
  return 0;
}

}  // namespace vk::lib
