// The whole road of sharing between two instances on one machine: hosting,
// pairing, signing in, operations answered by the host, nudges, revoking,
// the lost state, leaving and forgetting.
#include <gtest/gtest.h>
#include <linux/tcp.h>

#include <chrono>
#include <thread>

#include "boundary/local_boundary.h"
#include "database/settings_store.h"
#include "net/credentials.h"
#include "net/multi_user.h"
#include "sharing_support.h"

namespace vk::lib {
namespace {

using testing::Instance;
using testing::Json;
using testing::OrderedJson;
using testing::TempDir;

// Used in two places: alone as the reason in the status, and as the opening of the sentence that
// refuses an operation.
constexpr const char* kRevoked =
    "This computer is no longer connected to that budget. It will need to be paired again.";

// Reads from the instance's own database. An absent row gives an empty optional, which is how the
// test below proves that the saved host was forgotten.
std::optional<std::string> setting(Instance& app, const char* key) {
  return app.state().database()->with_connection(
      [&](database::Connection& c) { return database::repository::get_setting(c, key); });
}

// Bytes the joined computer's connection has sent and received so far.
std::pair<uint64_t, uint64_t> traffic(Instance& joiner) {
  auto& mu = net::multi_user(joiner.state());
  std::shared_ptr<net::Joined> joined;
  {
    // The lock is held just long enough to copy the shared pointer. The copy keeps the connection
    // object alive after the lock is released, and the second lock is not taken while this one is
    // held.
    base::MutexLock hold(mu.client.mutex);
    joined = mu.client.value;
  }
  // Waits for an exchange in progress to finish, so the counters are not read halfway through one.
  // `joined` is used without a check, so call this only while the instance is connected.
  base::MutexLock exchange(joined->exchanging);
  tcp_info info{};
  socklen_t n = sizeof info;
  // The kernel keeps these counters for the socket, so asking for them sends nothing and does not
  // disturb the measurement.
  EXPECT_EQ(::getsockopt(joined->client.socket(), IPPROTO_TCP, TCP_INFO, &info, &n), 0);
  // The first number counts bytes the other side has acknowledged, not bytes merely handed to the
  // socket. The second counts bytes received.
  return {info.tcpi_bytes_acked, info.tcpi_bytes_received};
}

// Two instances with separate folders and open budgets, neither of them hosting or paired yet. The
// folders are declared first, so they are created before the instances and outlive them.
struct Road : ::testing::Test {
  TempDir host_dir, joiner_dir;
  Instance host{host_dir.path()};
  Instance joiner{joiner_dir.path()};
  void SetUp() override {
    host.ok("init_app");
    joiner.ok("init_app");
  }
};

// One long sequence in which later steps use what earlier ones left behind: the code, the saved
// row, the account and the device. Moving a step means checking what the following ones rely on.
TEST_F(Road, FromHostingToForgetting) {
  // Hosting: the default port, the refusals.
  OrderedJson started = host.call("start_hosting", Json{{"port", nullptr}}).value;
  // A null port asks for the default. The value is a string when the start was refused and an
  // object when it worked, and both are accepted because the test cannot control who holds that
  // port.
  if (started.is_string()) {
    // Another program holds the default port on this machine: the refusal
    // still names it.
    EXPECT_NE(started.get<std::string>().find("Port 7420 is already in use"), std::string::npos)
        << started;
  } else {
    EXPECT_TRUE(started["hosting"].get<bool>());
    for (const auto& a : started["addresses"])
      EXPECT_TRUE(a.get<std::string>().ends_with(":7420")) << a;
    // Without this, the later start on a free port would be refused as already hosting.
    host.ok("stop_hosting");
  }
  // 0 fits a 16-bit port, so it passes decoding and is refused by the command in its own words.
  // 65536 does not fit and is already refused while the argument is read.
  EXPECT_EQ(host.err("start_hosting", Json{{"port", 0}}),
            "Choose a port between 1 and 65535, or leave it blank for the default.");
  EXPECT_EQ(host.err("start_hosting", Json{{"port", 65536}}),
            "invalid args `port` for command `start_hosting`: invalid value: integer `65536`, "
            "expected u16");
  const uint16_t port = testing::free_loopback_port();
  OrderedJson status = host.ok("start_hosting", Json{{"port", port}});
  ASSERT_TRUE(status["hosting"].get<bool>()) << status;
  EXPECT_EQ(status["fingerprint"].get<std::string>().size(), 64u);
  // The port is in use as well, by this very instance, but the answer is that it is already
  // hosting. That check comes first.
  EXPECT_EQ(host.err("start_hosting", Json{{"port", port}}), "This computer is already hosting.");
  EXPECT_TRUE(host.ok("hosting_status")["hosting"].get<bool>());

  // A person on the host to sign in as.
  OrderedJson made = host.op("create_user", Json{{"login", "ann"},
                                                 {"displayName", "Ann Example"},
                                                 {"password", "Secret123"},
                                                 {"isOwner", true},
                                                 {"grants", Json::object()}});
  ASSERT_EQ(made["status"], "ok") << made;

  // Pairing.
  const std::string code = host.ok("open_pairing").get<std::string>();
  EXPECT_TRUE(host.ok("hosting_status")["pairing"].get<bool>());
  const std::string address = "127.0.0.1:" + std::to_string(port);
  OrderedJson paired = joiner.ok(
      "pair_with_host",
      Json{{"request", {{"address", address}, {"code", code}, {"label", "  Kitchen laptop  "}}}});
  // The label was sent with two spaces on either side and is saved without them.
  EXPECT_EQ(paired["saved_host"]["label"], "Kitchen laptop");
  EXPECT_EQ(paired["saved_host"]["address"], address);
  EXPECT_EQ(paired["saved_host"]["fingerprint_groups"], status["fingerprint_groups"]);
  // Pairing saves the host but signs nobody in.
  EXPECT_FALSE(paired["connected"].get<bool>());
  const Json row = Json::parse(setting(joiner, "joined_host").value());
  // The token must not be written to the settings row. It goes to the credential store under a
  // name made from the fingerprint, and the lines below fetch it from there.
  EXPECT_FALSE(row.contains("device_token")) << row;
  EXPECT_EQ(row["fingerprint"], Json(status["fingerprint"]));
  const auto token = net::credentials::load("host-" + row["fingerprint"].get<std::string>());
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->size(), 64u);

  // Signing in.
  OrderedJson joined = joiner.ok(
      "connect_to_host", Json{{"request", {{"login", " ann "}, {"password", "Secret123"}}}});
  // The login was sent as " ann " and is trimmed before use, as `last_login` below confirms.
  EXPECT_TRUE(joined["connected"].get<bool>()) << joined;
  // The status shows the display name, while the saved host remembers the login.
  EXPECT_EQ(joined["signed_in_as"], "Ann Example");
  EXPECT_FALSE(joined["connected_to"].get<std::string>().empty());
  EXPECT_EQ(joined["saved_host"]["last_login"], "ann");
  EXPECT_FALSE(joined["lost"].get<bool>());
  EXPECT_EQ(host.ok("hosting_status")["connected_people"].size(), 1u);

  // Operations go to the host; an unknown name is answered here, sending
  // nothing.
  OrderedJson created = host.op("create_account", Json{{"request",
                                                        {{"name", "Host checking"},
                                                         {"account_type", "checking"},
                                                         {"starting_balance", "0"},
                                                         {"currency", "USD"}}}});
  ASSERT_EQ(created["status"], "ok") << created;
  // Nothing has been created in the joiner's own budget. A local answer would be an empty list, so
  // one account named "Host checking" shows that the host replied.
  OrderedJson accounts = joiner.op("get_accounts");
  ASSERT_EQ(accounts["status"], "ok") << accounts;
  ASSERT_EQ(accounts["value"].size(), 1u);
  EXPECT_EQ(accounts["value"][0]["name"], "Host checking");
  // A caller on the joined computer gets the host's reply byte for byte as
  // a caller on the host does, the value kept as the host's text.
  OrderedJson spent = host.op("create_transaction",
                              Json{{"request",
                                    {{"account_id", accounts["value"][0]["id"].get<std::string>()},
                                     {"transaction_type", "expense"},
                                     {"amount", "12.50"},
                                     {"date", "2024-03-05"},
                                     {"description", "Café \"Zürich\" 😀\n"}}}});
  // The description holds accents, quotes, an emoji and a line break. These are characters that
  // could come out differently if the text were parsed and written again on the way.
  ASSERT_EQ(spent["status"], "ok") << spent;
  for (const auto& [name, args] : {std::pair<const char*, Json>{"get_accounts", nullptr},
                                   {"get_transactions", Json{{"filter", Json::object()}}}}) {
    const OrderedJson routed = joiner.reply(name, args);
    EXPECT_TRUE(models::is_written(routed["value"])) << name;
    // Compares the written text rather than the parsed values, so a difference in key order or
    // escaping would count too.
    EXPECT_EQ(models::dump_json(routed), models::dump_json(host.reply(name, args))) << name;
  }

  // Baseline for two checks: the unknown operation must leave both numbers unchanged, and the
  // later write must raise the first one.
  const auto before = traffic(joiner);
  OrderedJson unknown = joiner.op("no_such_operation");
  EXPECT_EQ(unknown["status"], "err");
  EXPECT_EQ(unknown["error"]["kind"], "unknown_command");
  EXPECT_EQ(traffic(joiner), before);

  // A write on the joiner lands on the host and comes back as a nudge.
  auto& host_news = boundary::local_boundary(host.state()).shared_state->news();
  // Taken before the write, so that the nudge waited for below has to be newer than this mark.
  const uint64_t seq = host_news.current_mark().seq;
  OrderedJson write = joiner.op("create_account", Json{{"request",
                                                        {{"name", "Joiner savings"},
                                                         {"account_type", "savings"},
                                                         {"starting_balance", "0"},
                                                         {"currency", "USD"}}}});
  ASSERT_EQ(write["status"], "ok") << write;
  // The control for the equality above: a real operation does move the counter, so an unchanged
  // one means that nothing was sent.
  EXPECT_GT(traffic(joiner).first, before.first);
  OrderedJson on_host = host.op("get_accounts");
  ASSERT_EQ(on_host["value"].size(), 2u);
  OrderedJson nudge = joiner.nudge_past(seq);
  ASSERT_FALSE(nudge.is_null()) << "no nudge reached the joiner";
  // The run id is the host's, so the nudge came from the host's news and not from the joiner's
  // own.
  EXPECT_EQ(nudge["run"], host_news.run_id());
  EXPECT_FALSE(host.nudge_past(seq).is_null()) << "the host's own window heard nothing";

  // The host lists the joiner and revokes it.
  OrderedJson devices = host.op("list_devices");
  ASSERT_EQ(devices["status"], "ok") << devices;
  // Fatal, because the next lines read the first device and revoke it by its id.
  ASSERT_EQ(devices["value"].size(), 1u);
  EXPECT_EQ(devices["value"][0]["label"], "Kitchen laptop");
  OrderedJson revoked = host.op("revoke_device", Json{{"deviceId", devices["value"][0]["id"]}});
  EXPECT_EQ(revoked["value"], (OrderedJson{{"revoked", true}}));

  // The joiner hears it on its watch connection and shows it unasked.
  OrderedJson lost = joiner.ok("hosting_status");
  // Asks for the status every 5 ms for at most 2 seconds. The loop runs no budget operation, so
  // the loss has to be noticed without one. On a timeout the checks below fail with the last
  // status seen.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
       !lost["lost"].get<bool>() && std::chrono::steady_clock::now() < until;
       lost = joiner.ok("hosting_status"))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(lost["connected"].get<bool>());
  EXPECT_TRUE(lost["lost"].get<bool>());
  EXPECT_EQ(lost["lost_reason"], kRevoked);
  EXPECT_TRUE(lost["signed_in_as"].is_null());
  EXPECT_TRUE(lost["connected_to"].is_null());
  // A lost computer refuses the operation outright. It does not fall back to its own budget, whose
  // empty list could be mistaken for the host's.
  EXPECT_EQ(
      joiner.err("boundary_invoke", Json{{"command", "get_accounts"}, {"args", nullptr}}),
      std::string(kRevoked) + " Nothing here can be shown until you sign in again from Sharing.");
  // An unknown name is still answered here, lost or not.
  EXPECT_EQ(joiner.op("no_such_operation")["error"]["kind"], "unknown_command");

  // Leaving clears the reason; forgetting removes the row and the token.
  OrderedJson left = joiner.ok("disconnect_from_host");
  EXPECT_FALSE(left["lost"].get<bool>());
  EXPECT_TRUE(left["lost_reason"].is_null());
  // Leaving ends the connection but keeps the pairing, so signing in again would need no new code.
  EXPECT_FALSE(left["saved_host"].is_null());
  OrderedJson local = joiner.op("get_accounts");
  EXPECT_EQ(local["value"].size(), 0u) << "after leaving, the joiner's own budget answers";
  OrderedJson forgot = joiner.ok("forget_saved_host");
  EXPECT_TRUE(forgot["saved_host"].is_null());
  // Both halves must go: the row in the settings and the token in the credential store.
  EXPECT_FALSE(setting(joiner, "joined_host").has_value());
  EXPECT_FALSE(net::credentials::load("host-" + row["fingerprint"].get<std::string>()).has_value());

  OrderedJson stopped = host.ok("stop_hosting");
  // Stopping empties everything in the status that belongs to hosting, the fingerprint included.
  EXPECT_FALSE(stopped["hosting"].get<bool>());
  EXPECT_FALSE(stopped["pairing"].get<bool>());
  EXPECT_TRUE(stopped["connected_people"].empty());
  EXPECT_TRUE(stopped["fingerprint"].is_null());
}

// A computer whose host went away and which then hosts its own budget
// leaves the lost state: its own operations answer, on its own router and
// for the computers that join it.
TEST_F(Road, HostingAfterTheHostWentAwayWorksOnTheOwnBudget) {
  // Builds requests that differ in the name alone, so the name tells whose budget an account came
  // from.
  const auto account = [](const char* name) {
    return Json{{"request",
                 {{"name", name},
                  {"account_type", "checking"},
                  {"starting_balance", "10"},
                  {"currency", "USD"}}}};
  };
  // Created before pairing, while the joiner still answers for itself, so this account lands in
  // its own budget.
  ASSERT_EQ(joiner.op("create_account", account("Own savings"))["status"], "ok");
  const uint16_t port = testing::free_loopback_port();
  ASSERT_TRUE(host.ok("start_hosting", Json{{"port", port}})["hosting"].get<bool>());
  ASSERT_EQ(host.op("create_user", Json{{"login", "ann"},
                                        {"displayName", "Ann Example"},
                                        {"password", "Secret123"},
                                        {"isOwner", true},
                                        {"grants", Json::object()}})["status"],
            "ok");
  ASSERT_EQ(host.op("create_account", account("Host Checking"))["status"], "ok");
  const std::string address = "127.0.0.1:" + std::to_string(port);
  joiner.ok("pair_with_host",
            Json{{"request",
                  {{"address", address}, {"code", host.ok("open_pairing")}, {"label", "Den"}}}});
  ASSERT_TRUE(joiner
                  .ok("connect_to_host",
                      Json{{"request", {{"login", "ann"}, {"password", "Secret123"}}}})["connected"]
                  .get<bool>());
  // Confirms that operations really go to the host at this point. Otherwise the local answers at
  // the end would show nothing new.
  ASSERT_EQ(joiner.op("get_accounts")["value"][0]["name"], "Host Checking");

  // The host goes away; the joiner's next operation finds it gone.
  host.ok("stop_hosting");
  // This failing operation is what makes the joiner notice the loss, so it has to run before the
  // status is read.
  const std::string gone =
      joiner.err("boundary_invoke", Json{{"command", "get_accounts"}, {"args", nullptr}});
  // Fatal, because the rest of the test is about leaving the lost state.
  ASSERT_TRUE(joiner.ok("hosting_status")["lost"].get<bool>()) << gone;

  const uint16_t own_port = testing::free_loopback_port();
  // Hosting is refused while connected to another budget, but a lost connection must not block it.
  OrderedJson hosting = joiner.ok("start_hosting", Json{{"port", own_port}});
  EXPECT_TRUE(hosting["hosting"].get<bool>());
  EXPECT_FALSE(hosting["lost"].get<bool>()) << hosting;
  EXPECT_TRUE(hosting["lost_reason"].is_null());
  EXPECT_FALSE(hosting["connected"].get<bool>());
  // Starting to host clears the loss and its reason but not the pairing.
  EXPECT_FALSE(hosting["saved_host"].is_null()) << "the paired host stays saved";
  // The status returned by `start_hosting` must already be the settled one, equal to what a
  // separate question gives.
  EXPECT_EQ(joiner.ok("hosting_status"), hosting);

  OrderedJson own = joiner.op("get_accounts");
  ASSERT_EQ(own["status"], "ok") << own;
  ASSERT_EQ(own["value"].size(), 1u) << own;
  // "Own savings" instead of "Host Checking" shows that the router has switched back to the local
  // budget.
  EXPECT_EQ(own["value"][0]["name"], "Own savings");
  EXPECT_EQ(joiner.op("create_account", account("Own checking"))["status"], "ok");
  // The account from the start and the one just created make 2, so writes reach the own budget as
  // well as reads.
  EXPECT_EQ(joiner.op("get_accounts")["value"].size(), 2u);
}

}  // namespace
}  // namespace vk::lib
