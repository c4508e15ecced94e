// The sharing commands' refusals and edge roads, between instances on one
// machine (host on 127.0.0.1).
#include <gtest/gtest.h>

#include "database/settings_store.h"
#include "net/credentials.h"
#include "sharing_support.h"

namespace vk::lib {
namespace {

using testing::Instance;
using testing::Json;
using testing::OrderedJson;
using testing::TempDir;

// Builds the argument of `pair_with_host` for a host on this machine. The code is passed on as
// given, so a test can send a stale or meaningless one.
Json pair_args(uint16_t port, const std::string& code, const std::string& label = "Den") {
  return Json{
      {"request",
       {{"address", "127.0.0.1:" + std::to_string(port)}, {"code", code}, {"label", label}}}};
}
// Matches the person that `Host` creates. It carries no address, so signing in with it relies on
// the address saved by pairing.
const Json kSignIn{{"request", {{"login", "ann"}, {"password", "Secret123"}}}};

// A host with one person, hosting on a free loopback port.
struct Host : Instance {
  uint16_t port = testing::free_loopback_port();
  // The order matters: `start_hosting` is refused with "Database not initialized" until `init_app`
  // has run. Ann is no owner and may only read money, which the refused write in a later test
  // depends on.
  explicit Host(const std::filesystem::path& dir) : Instance(dir) {
    ok("init_app");
    ok("start_hosting", Json{{"port", port}});
    op("create_user", Json{{"login", "ann"},
                           {"displayName", "Ann"},
                           {"password", "Secret123"},
                           {"isOwner", false},
                           {"grants", {{"money", "read"}}}});
  }
  // Opens a new pairing window on every call, and a new window replaces the one before. Use the
  // returned arguments before calling this again.
  Json pair_for(const std::string& label = "Den") {
    return pair_args(port, ok("open_pairing").get<std::string>(), label);
  }
};

// Follows the path from the saved host to its token: the `joined_host` setting gives the
// fingerprint, and the credential store is asked for "host-" plus that fingerprint. A missing
// token gives an empty string, but a missing setting throws, so call this after pairing.
std::string token_of(Instance& joiner) {
  auto row = joiner.state().database()->with_connection(
      [](database::Connection& c) { return database::repository::get_setting(c, "joined_host"); });
  return net::credentials::load("host-" +
                                Json::parse(row.value())["fingerprint"].get<std::string>())
      .value_or("");
}

TEST(HostingCommands, RefusalsAndTheRoadsThatChangeNothing) {
  TempDir dir;
  Instance app(dir.path());
  // Before hosting: pairing refused, closing answers null, stopping answers
  // the status unchanged.
  EXPECT_EQ(app.err("open_pairing"), "Start hosting before pairing another computer.");
  // Closing a window that was not opened counts as success.
  EXPECT_TRUE(app.ok("close_pairing").is_null());
  EXPECT_EQ(app.ok("stop_hosting"), app.ok("hosting_status"));
  // Before the budget is open.
  EXPECT_EQ(app.err("start_hosting", Json{{"port", testing::free_loopback_port()}}),
            "Database not initialized");
  // With the budget open, the refusals that follow cannot be the one about the database. 65536 is
  // one past the largest 16-bit port. `rfind(prefix, 0)` equal to 0 means that the sentence starts
  // with the prefix, so the reader's own wording after it is left open.
  app.ok("init_app");
  // Ports the argument check refuses.
  for (const Json& bad : {Json(-1), Json(65536), Json(1.5), Json("7420")})
    EXPECT_EQ(app.err("start_hosting", Json{{"port", bad}})
                  .get<std::string>()
                  .rfind("invalid args `port` for command `start_hosting`: ", 0),
              0u)
        << bad;

  // A port another program holds.
  testing::Listener busy;
  // `busy` stays in scope until the test ends, so its port is still taken when hosting is tried.
  const std::string refused = app.err("start_hosting", Json{{"port", busy.port}});
  EXPECT_EQ(
      refused,
      "Port " + std::to_string(busy.port) +
          " is already in use on this computer — vornKettle may already be hosting in another "
          "window. Stop that, or choose a different port.");
  // A failed start must not leave the instance marked as hosting.
  EXPECT_FALSE(app.ok("hosting_status")["hosting"].get<bool>());
}

TEST(HostingCommands, ASecondPairingWindowReplacesTheFirst) {
  TempDir host_dir, joiner_dir;
  Host host(host_dir.path());
  Instance joiner(joiner_dir.path());
  joiner.ok("init_app");
  const std::string first = host.ok("open_pairing").get<std::string>();
  const std::string second = host.ok("open_pairing").get<std::string>();
  // Fatal, because with equal codes the refusal of the first one below would prove nothing.
  ASSERT_NE(first, second);
  EXPECT_FALSE(
      joiner.err("pair_with_host", pair_args(host.port, first)).get<std::string>().empty());
  // The joiner has just failed with the old code, and the second code still works: one wrong
  // attempt does not use up the open window.
  joiner.ok("pair_with_host", pair_args(host.port, second));
  host.ok("close_pairing");
  EXPECT_FALSE(host.ok("hosting_status")["pairing"].get<bool>());
}

// No host runs in this test, so each refusal has to come from the joining computer's own checks.
TEST(JoiningCommands, RefusalsBeforeAnyConnection) {
  TempDir dir, other;
  Instance app(dir.path());
  app.ok("init_app");
  // Three spaces count as no address at all.
  EXPECT_EQ(app.err("pair_with_host",
                    Json{{"request", {{"address", "   "}, {"code", "x"}, {"label", "y"}}}}),
            "Enter the address shown on the computer hosting the budget.");
  EXPECT_EQ(app.err("connect_to_host", kSignIn),
            "This computer has not been paired with a host yet. Pair it first.");
  // Arguments that do not decode name the key and the command.
  EXPECT_EQ(app.err("pair_with_host", Json{{"request", {{"address", "a"}, {"code", "b"}}}}),
            "invalid args `request` for command `pair_with_host`: missing field `label`");
  // A number where the login should be is refused as an argument, although this computer is not
  // paired either. Decoding comes before the check for a saved host.
  EXPECT_EQ(app.err("connect_to_host", Json{{"request", {{"login", 1}, {"password", "p"}}}})
                .get<std::string>()
                .rfind("invalid args `request` for command `connect_to_host`: ", 0),
            0u);
  // The array form is the same request.
  EXPECT_EQ(app.err("connect_to_host", Json{{"request", Json::array({"ann", "pw", nullptr})}}),
            "This computer has not been paired with a host yet. Pair it first.");
  // Nothing to leave or forget: both answer the idle status.
  EXPECT_FALSE(app.ok("disconnect_from_host")["lost"].get<bool>());
  EXPECT_TRUE(app.ok("forget_saved_host")["saved_host"].is_null());

  // While hosting, neither pairing nor signing in.
  app.ok("start_hosting", Json{{"port", testing::free_loopback_port()}});
  // Port 1 and the code "x" are fillers. The sentence is about hosting, so neither the address nor
  // the code decided the outcome.
  EXPECT_EQ(app.err("pair_with_host", pair_args(1, "x")),
            "This computer is hosting its own budget. Stop hosting before joining another.");
  // There is still no saved host here, yet the answer is about hosting. That check comes before
  // the one for a missing pairing.
  EXPECT_EQ(app.err("connect_to_host", kSignIn),
            "This computer is hosting its own budget. Stop hosting before connecting to another.");
}

TEST(JoiningCommands, PairingAgainKeepsTheLoginAndAnotherHostDropsTheOldToken) {
  TempDir host_dir, other_dir, joiner_dir;
  Host host(host_dir.path());
  Instance joiner(joiner_dir.path());
  joiner.ok("init_app");
  joiner.ok("pair_with_host", host.pair_for());
  // Kept for the comparison after the second pairing, which stores its token under the same name
  // because the fingerprint is the same.
  const std::string first_token = token_of(joiner);
  joiner.ok("connect_to_host", kSignIn);
  // The same rule seen from the other side: a connected computer may not start hosting.
  EXPECT_EQ(
      joiner.err("start_hosting", Json{{"port", testing::free_loopback_port()}}),
      "This computer is connected to someone else's budget. Disconnect before hosting your own.");
  joiner.ok("disconnect_from_host");

  // The same host again: the earlier token goes along as the one replaced,
  // the last login stays.
  OrderedJson again = joiner.ok("pair_with_host", host.pair_for("Den again"));
  // `last_login` was set by the sign-in above and has outlived both the disconnect and the new
  // pairing. The label, in contrast, is taken from the latest request.
  EXPECT_EQ(again["saved_host"]["last_login"], "ann");
  EXPECT_EQ(again["saved_host"]["label"], "Den again");
  const std::string second_token = token_of(joiner);
  EXPECT_NE(second_token, first_token);
  EXPECT_EQ(host.op("list_devices")["value"].size(), 1u) << "the new pairing replaced the old one";

  // Another host: the first host's token is forgotten, the login is empty.
  const std::string first_fp = host.ok("hosting_status")["fingerprint"].get<std::string>();
  // A second host in its own folder. Its fingerprint differs from the first one's, so its token is
  // stored under another name.
  Host other(other_dir.path());
  OrderedJson moved = joiner.ok("pair_with_host", other.pair_for());
  EXPECT_TRUE(moved["saved_host"]["last_login"].is_null());
  EXPECT_EQ(moved["saved_host"]["fingerprint_groups"],
            other.ok("hosting_status")["fingerprint_groups"]);
  // Asked by the first host's fingerprint, since the joiner's saved row now describes the other
  // host.
  EXPECT_FALSE(net::credentials::load("host-" + first_fp).has_value());

  // A token the store no longer has cannot sign in.
  net::credentials::forget("host-" + other.ok("hosting_status")["fingerprint"].get<std::string>());
  // The saved row is still there and only the token is gone, so the sentence speaks of the
  // keychain and not of a computer that was never paired.
  EXPECT_EQ(joiner.err("connect_to_host", kSignIn),
            "This computer's pairing with that host could not be found in the system keychain. "
            "Unlock the "
            "keychain and try again, or forget the host and pair again.");
}

TEST(JoiningCommands, AGivenAddressReplacesTheSavedOneAndBlankKeepsIt) {
  TempDir host_dir, joiner_dir;
  Host host(host_dir.path());
  Instance joiner(joiner_dir.path());
  joiner.ok("init_app");
  joiner.ok("pair_with_host", host.pair_for());
  // A blank address is read as none given, and the sign-in succeeds with the saved one.
  OrderedJson kept = joiner.ok(
      "connect_to_host",
      Json{{"request", {{"login", "ann"}, {"password", "Secret123"}, {"address", "   "}}}});
  EXPECT_EQ(kept["saved_host"]["address"], "127.0.0.1:" + std::to_string(host.port));
  joiner.ok("disconnect_from_host");
  OrderedJson moved = joiner.ok("connect_to_host",
                                Json{{"request",
                                      {{"login", "ann"},
                                       {"password", "Secret123"},
                                       {"address", " localhost:" + std::to_string(host.port)}}}});
  // The leading space is dropped and `localhost` is saved in its numeric form, so the row holds
  // the same text as before.
  EXPECT_EQ(moved["saved_host"]["address"], "127.0.0.1:" + std::to_string(host.port));
  EXPECT_TRUE(moved["connected"].get<bool>());
  // A person without write access is refused by the host: a reply, not a
  // rejection, and the computer stays joined.
  OrderedJson denied =
      joiner.op("create_account", Json{{"request", {{"name", "x"}, {"account_type", "checking"}}}});
  // Ann holds read access to money only. `op` hands back the refusal as an ordinary reply, which
  // is why the status is inspected here.
  EXPECT_EQ(denied["status"], "err");
  EXPECT_EQ(denied["error"]["kind"], "denied");
  EXPECT_TRUE(joiner.ok("hosting_status")["connected"].get<bool>());
  // A wrong password is the host's sentence and joins nothing.
  joiner.ok("disconnect_from_host");
  // `err` expects the call itself to fail, unlike the denied write above, which came back as a
  // reply.
  EXPECT_EQ(
      joiner.err("connect_to_host", Json{{"request", {{"login", "ann"}, {"password", "nope"}}}}),
      "That login and password do not match.");
  EXPECT_FALSE(joiner.ok("hosting_status")["connected"].get<bool>());
}

// Runs first without an open budget and then with an empty one, and no host is ever paired.
TEST(Router, AnswersLocallyWhenNotJoined) {
  TempDir dir;
  Instance app(dir.path());
  // An unknown name is answered even before `init_app`, so the name is looked up without needing
  // the database.
  EXPECT_EQ(app.op("no_such_operation")["error"]["kind"], "unknown_command");
  EXPECT_EQ(app.err("boundary_invoke", Json{{"command", "get_accounts"}, {"args", nullptr}}),
            "Database not initialized");
  // Leaving out `args` is not the same as sending null. Null got as far as the database check
  // above, while a missing key is refused as an argument.
  EXPECT_EQ(app.err("boundary_invoke", Json{{"command", "get_accounts"}}),
            "invalid args `args` for command `boundary_invoke`: command boundary_invoke missing "
            "required key args");
  app.ok("init_app");
  OrderedJson local = app.op("get_accounts");
  // Compares the whole reply, so an additional key would fail the test as well.
  EXPECT_EQ(local, (OrderedJson{{"status", "ok"}, {"value", OrderedJson::array()}}));
}

}  // namespace
}  // namespace vk::lib
