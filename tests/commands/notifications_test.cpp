// The bill notification commands over a real session bus: each test runs
// itself again under dbus-run-session (a private bus of its own), where a
// small notification server of the test's own owns
// org.freedesktop.Notifications and records every Notify call.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "planning_fixture.h"
#include "services/notifier.h"

extern char** environ;

namespace vk::commands {
namespace {

using testing::Json;
using testing::OpenBudget;
using testing::OrderedJson;

// The parent adds this variable to the child's environment. Finding it set is what makes the
// second run execute the test body instead of starting yet another process.
constexpr const char* kPrivateBusMarker = "VK_TEST_ON_PRIVATE_SESSION_BUS";

// True in the process that is to run the test's body. Elsewhere runs this
// one test again under dbus-run-session, expects it to pass, and returns
// false.
bool on_private_bus() {
  if (::getenv(kPrivateBusMarker) != nullptr) return true;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // An exact suite and test name, such as
  // --gtest_filter=BillNotifications.ARefusedNotificationIsNotCountedAndTheRestGoOn, so the child
  // runs this test alone and its exit status speaks for nothing else.
  const std::string filter =
      std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back(std::string(kPrivateBusMarker) + "=1");
  // The pointers are taken after env is complete, because a growing vector moves its strings and
  // would leave earlier pointers dangling. The array must end in a null pointer, as argv below
  // must too.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The link is resolved here, in the parent. Passed on as it stands, /proc/self/exe would be
  // looked up by dbus-run-session and name that program instead of this one.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {"dbus-run-session", "--", self, filter};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself. On failure there is no child, so the function
  // leaves before waitpid.
  int rc = ::posix_spawnp(&pid, "dbus-run-session", nullptr, nullptr, argv.data(), envp.data());
  EXPECT_EQ(rc, 0) << "dbus-run-session could not be started (package dbus-daemon)";
  if (rc != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal has no exit status of its own, so a normal exit is required as well
  // as status 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the test failed on its private bus";
  // False even when the child passed: the body has already run there, and the result of the test
  // in this process is the expectation above.
  return false;
}

// A notification server on the session bus, answering on a thread of its own.
class NotificationServer {
 public:
  struct Received {
    std::string app_name, summary, body;
    int32_t expire_timeout = 0;
  };

  // Blocks until the server thread reports through the promise, where an empty text means that the
  // name is owned and calls can be sent. On a problem the thread is joined before the throw,
  // because the destructor does not run for a half-built object and destroying a joinable
  // std::thread ends the process.
  NotificationServer() {
    std::promise<std::string> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] { serve(ready); });
    const std::string problem = started.get();
    if (!problem.empty()) {
      thread_.join();
      throw std::runtime_error(problem);
    }
  }
  // Stops the loop from inside the loop. The thread reports ready before it enters
  // g_main_loop_run, so a direct quit could come too early and be lost when the loop starts; an
  // idle source waits in the context until the loop dispatches it.
  ~NotificationServer() {
    GSource* stop = g_idle_source_new();
    g_source_set_callback(
        stop,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(stop, context_);
    // The context took its own reference when the source was attached, so this one is given back.
    g_source_unref(stop);
    thread_.join();
  }

  // Returns a copy made under the lock, so a test can look at it while the server thread goes on
  // adding entries.
  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // Notifications with this title are answered with a D-Bus error.
  void refuse(const std::string& summary) {
    std::lock_guard lock(mutex_);
    refused_.insert(summary);
  }

 private:
  // GDBus checks the arguments of a call against this description before it calls on_call, so the
  // format string used there must match these eight input types in this order.
  static constexpr const char* kXml =
      "<node><interface name='org.freedesktop.Notifications'>"
      "<method name='Notify'>"
      "<arg type='s' direction='in'/><arg type='u' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
      "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
      "<arg type='u' direction='out'/>"
      "</method></interface></node>";

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer self_ptr) {
    auto* self = static_cast<NotificationServer*>(self_ptr);
    if (std::string_view(method) != "Notify") {
      g_dbus_method_invocation_return_dbus_error(invocation,
                                                 "org.freedesktop.DBus.Error.UnknownMethod", "no");
      return;
    }
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariantIter *actions = nullptr, *hints = nullptr;
    // The "&s" strings point into params and must not be freed, while the two arrays come back as
    // iterators that the caller has to free.
    g_variant_get(params, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                  &hints, &timeout);
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    std::lock_guard lock(self->mutex_);
    // This branch answers before anything is stored, so a refused notification does not show up in
    // received().
    if (self->refused_.count(summary) != 0) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.Notifications.Error.Refused", "Too many notifications");
      return;
    }
    // The borrowed strings are copied into the entry. It is stored before the reply goes out, so a
    // sender that has its answer can count on finding it in received(). The new size serves as the
    // notification id: 1 for the first, 2 for the second.
    self->received_.push_back({app, summary, body, timeout});
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u)", guint32(self->received_.size())));
  }

  void serve(std::promise<std::string>& ready) {
    context_ = g_main_context_new();
    // GDBus delivers calls to the context that is the thread's default when the object is
    // registered. This has to come before the registration, or on_call would be queued for a
    // context that this thread does not run.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GError* error = nullptr;
    // A connection of its own, so closing it gives the name up again.
    GDBusConnection* bus = nullptr;
    if (gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
      bus = g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      g_free(address);
    }
    std::string problem;
    guint registration = 0;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    // Covers both failures above: without an address bus stays null too, and error was set by
    // whichever call failed.
    if (bus == nullptr) {
      problem = error->message;
      g_error_free(error);
    } else {
      static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
      // The object is registered before the name is requested, so a client that finds the name
      // owned also finds Notify there.
      registration =
          g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                            node->interfaces[0], &vtable, this, nullptr, nullptr);
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
      guint32 answer = 0;
      if (owned == nullptr) {
        problem = error->message;
        g_error_free(error);
      } else {
        g_variant_get(owned, "(u)", &answer);
        g_variant_unref(owned);
        if (answer != 1) problem = "the notification name is taken";
      }
    }
    // Reached on failure too, or the constructor would wait forever. The promise lives in the
    // constructor's frame and must not be touched after this. context_ and loop_ are set by now,
    // so the destructor can use them.
    ready.set_value(problem);
    if (problem.empty()) g_main_loop_run(loop_);
    if (registration != 0) g_dbus_connection_unregister_object(bus, registration);
    g_dbus_node_info_unref(node);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  // Guards received_ and refused_, which the test's thread and the server thread share.
  std::mutex mutex_;
  std::vector<Received> received_;
  std::set<std::string> refused_;
};

Json item(const std::string& account, const char* description, const char* amount, const char* next,
          const char* type = "expense") {
  return {{"request",
           {{"account_id", account},
            {"transaction_type", type},
            {"amount", amount},
            {"description", description},
            {"frequency", "monthly"},
            {"start_date", next}}}};
}

TEST(BillNotifications, EachUpcomingBillIsSentWithItsTitleAndBody) {
  if (!on_private_bus()) return;
  NotificationServer server;
  OpenBudget b;  // today 2025-03-14
  const std::string acc = b.add_account("Checking");
  b.app.ok("create_recurring", item(acc, "Gym <Club> & Spa", "15.5", "2025-03-17"));
  b.app.ok("create_recurring", item(acc, "Rent", "1200.00", "2025-03-15"));
  b.app.ok("create_recurring", item(acc, "Salary", "3000", "2025-03-14", "income"));
  // Eight days after today, one past the seven-day window asked for below.
  b.app.ok("create_recurring", item(acc, "Far away", "1", "2025-03-22"));
  // Due on the same day as Rent, so the cleared reminder_days is what keeps it out.
  const std::string quiet =
      b.app.ok("create_recurring", item(acc, "Quiet", "1", "2025-03-15"))["id"];
  b.app.ok("update_recurring", {{"request", {{"id", quiet}, {"reminder_days", nullptr}}}});

  EXPECT_EQ(b.app.ok("check_and_send_notifications", {{"daysBefore", 7}, {"showAmount", true}}), 3);
  auto got = server.received();
  ASSERT_EQ(got.size(), 3u);
  // The order is by due date, not by creation: 0, 1 and 3 days ahead give "Today", "Tomorrow" and
  // "in 3 Days". Amounts keep the digits they were entered with, as in $1200.00 and $15.5.
  EXPECT_EQ(got[0].summary, "Salary Due Today");
  EXPECT_EQ(got[0].body, "Income: $3000 - March 14, 2025");
  EXPECT_EQ(got[1].summary, "Rent Due Tomorrow");
  EXPECT_EQ(got[1].body, "Payment: $1200.00 - March 15, 2025");
  EXPECT_EQ(got[2].summary, "Gym <Club> & Spa Due in 3 Days");  // a title is plain text
  EXPECT_EQ(got[2].body, "Payment: $15.5 - March 17, 2025");
  EXPECT_EQ(got[0].app_name, "vornKettle");
  EXPECT_EQ(got[0].expire_timeout, -1);

  // A window of 0 days leaves the item due today. Salary is sent a second time, so an earlier
  // notification does not hold back a later one.
  EXPECT_EQ(b.app.ok("check_and_send_notifications", {{"daysBefore", 0}, {"showAmount", false}}),
            1);
  got = server.received();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[3].summary, "Salary Due Today");
  EXPECT_EQ(got[3].body, "Income due on March 14, 2025");

  EXPECT_EQ(b.app.ok("check_and_send_notifications", {{"daysBefore", -1}, {"showAmount", true}}),
            0);
  EXPECT_EQ(server.received().size(), 4u);
}

TEST(BillNotifications, ARefusedNotificationIsNotCountedAndTheRestGoOn) {
  if (!on_private_bus()) return;
  NotificationServer server;
  OpenBudget b;
  const std::string acc = b.add_account("Checking");
  b.app.ok("create_recurring", item(acc, "Rent", "1200.00", "2025-03-15"));
  b.app.ok("create_recurring", item(acc, "Water", "30", "2025-03-16"));
  // Must equal the title the command builds for a bill due one day after March 14. Rent is due
  // before Water, so Water arriving shows that the run went on after the refusal.
  server.refuse("Rent Due Tomorrow");

  EXPECT_EQ(b.app.ok("check_and_send_notifications", {{"daysBefore", 7}, {"showAmount", true}}), 1);
  auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].summary, "Water Due in 2 Days");
}

TEST(SendBillNotification, SendsExactlyWhatItIsGivenWithoutABudget) {
  if (!on_private_bus()) return;
  testing::TempDir dir;
  testing::App app(dir.path());  // no init_app
  {
    // The block ends the server's life before the last check, which needs a bus where the name has
    // no owner.
    NotificationServer server;
    EXPECT_EQ(
        app.ok("send_bill_notification", {{"title", "Heads up"}, {"body", "<b>Rent</b> soon"}}),
        nullptr);
    EXPECT_EQ(app.ok("send_bill_notification", {{"title", ""}, {"body", ""}}), nullptr);
    server.refuse("Blocked");
    EXPECT_EQ(app.err("send_bill_notification", {{"title", "Blocked"}, {"body", "x"}}),
              "Could not show the notification: Too many notifications");
    auto got = server.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].summary, "Heads up");
    EXPECT_EQ(got[0].body, "<b>Rent</b> soon");
    EXPECT_EQ(got[1].summary, "");
    EXPECT_EQ(got[1].body, "");
  }
  // Nobody serves notifications now.
  const std::string text = app.err("send_bill_notification", {{"title", "t"}, {"body", "b"}});
  // The rest of the text comes from the bus and may differ between systems, so the test asks for
  // the fixed prefix and for something after it.
  EXPECT_EQ(text.rfind("Could not show the notification: ", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("Could not show the notification: ").size());
}

// A notifier of the test's own replaces the desktop one, and the command
// uses whichever is current.
TEST(SendBillNotification, GoesThroughTheCurrentNotifier) {
  struct Recorder : services::Notifier {
    std::vector<std::pair<std::string, std::string>> shown;
    void show(const std::string& title, const std::string& body) override {
      shown.emplace_back(title, body);
    }
  };
  auto recorder = std::make_shared<Recorder>();
  services::set_current_notifier(recorder);
  testing::TempDir dir;
  testing::App app(dir.path());
  app.ok("send_bill_notification", {{"title", "T"}, {"body", "B"}});
  // The setting outlives this test, so the recorder is taken out again. The local shared_ptr keeps
  // it readable for the checks below.
  services::set_current_notifier(nullptr);
  ASSERT_EQ(recorder->shown.size(), 1u);
  EXPECT_EQ(recorder->shown[0], (std::pair<std::string, std::string>("T", "B")));
}

}  // namespace
}  // namespace vk::commands
