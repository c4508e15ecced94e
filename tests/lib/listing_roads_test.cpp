// The full transaction listing, written as text ahead of time, on every road
// a reply takes out of the program: the local command, boundary_invoke (the
// window's road), the host's reply message to a joined computer and the
// headless driver. Each must give exactly the text the record tree gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "boundary/response.h"
#include "commands/app_state.h"
#include "commands/commands_support.h"
#include "database/database.h"
#include "database/repository/transaction_listing.h"
#include "lib/program.h"
#include "models/transaction_list.h"
#include "models/written_json.h"
#include "net/protocol.h"
#include "support/invoke_session.h"
#include "support/temp_dir.h"

namespace vk::lib {
namespace {

using models::Json;
using models::OrderedJson;

// The reference text for every comparison: compact, with UTF-8 left unescaped, and with invalid
// bytes replaced where the library would otherwise throw. The text written ahead of time has to
// match it byte for byte.
std::string text_of(const OrderedJson& tree) {
  return tree.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// Each test starts from a fresh program holding an expense, its two split parts and both sides of
// a transfer, five rows in all. The rows are read from the repository, past all the roads under
// test, and serve as the common reference.
class ListingRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    lib::join_layers(app.state());
    app.ok("init_app");
    const std::string a = app.ok("create_account", {{"request",
                                                     {{"name", "Chèque"},
                                                      {"account_type", "checking"},
                                                      {"starting_balance", "500.00"}}}})["id"];
    const std::string b = app.ok(
        "create_account",
        {{"request",
          {{"name", "Savings"}, {"account_type", "savings"}, {"starting_balance", "0"}}}})["id"];
    auto create = [&](Json request) {
      return app.ok("create_transaction", {{"request", std::move(request)}});
    };
    // The texts are chosen for the escaping: quotes, a backslash, a tab, a newline, a control
    // character, accented letters and a character of four UTF-8 bytes.
    const std::string parent = create({{"account_id", a},
                                       {"transaction_type", "expense"},
                                       {"amount", "100.50"},
                                       {"date", "2024-03-05"},
                                       {"description", "Épicerie \"Zürich\" \\ 😀"},
                                       {"payee", "Café\ttab\u0001"},
                                       {"notes", "line\nline"}})["id"];
    // The parts add up to the parent's amount, 50.250 + 50.25 = 100.50. One is given with three
    // decimals, and the second has no description, so an absent text is covered too.
    app.ok("split_transaction",
           {{"id", parent},
            {"parts",
             {{{"amount", "50.250"}, {"description", "part \u2028"}}, {{"amount", "50.25"}}}}});
    app.ok("create_transfer", {{"request",
                                {{"from_account_id", a},
                                 {"to_account_id", b},
                                 {"amount", "0.10"},
                                 {"date", "2024-01-31"},
                                 {"description", "Rainy day"}}}});
    auto db = app.state().database();
    rows = db->with_connection([](database::Connection& c) {
      return database::repository::get_transactions(c, models::TransactionFilter{});
    });
    // A fatal failure in SetUp keeps the test body from running, so no road is compared against a
    // listing of the wrong size.
    ASSERT_EQ(rows.size(), 5u);
  }

  // The folder is declared before the program that uses it, and so is removed only after the
  // program has been destroyed.
  testing::TempDir folder;
  // An optional, so that a test can close the program before its end. The reference app below must
  // not be used after that, while rows holds values of its own and stays good.
  std::optional<commands::testing::App> held{std::in_place, folder.path(), program_commands()};
  commands::testing::App& app = *held;
  std::vector<models::Transaction> rows;
};

TEST_F(ListingRoads, EveryRoadWritesTheTreesText) {
  // Two references are needed because the roads differ in key order: the local command keeps the
  // record's declared order, and the boundary sorts.
  const OrderedJson declared = models::Kind<std::vector<models::Transaction>>::encode(rows);
  const OrderedJson sorted = models::sorted_keys(declared);

  // The local command: the record's own key order.
  commands::Reply local = app.call("get_transactions", {{"filter", Json::object()}});
  ASSERT_TRUE(local.ok);
  // Without this check the test could pass on an ordinary tree, and the text written ahead of time
  // would never be compared.
  ASSERT_TRUE(models::is_written(local.value));
  EXPECT_EQ(models::dump_json(local.value), text_of(declared));

  // boundary_invoke: the envelope of the boundary, keys sorted.
  commands::Reply routed = app.call(
      "boundary_invoke", {{"command", "get_transactions"}, {"args", {{"filter", Json::object()}}}});
  ASSERT_TRUE(routed.ok);
  const OrderedJson envelope{{"status", "ok"}, {"value", sorted}};
  EXPECT_EQ(models::dump_json(routed.value), text_of(envelope));
  // The value is moved out here, so this has to stay the last use of routed.
  EXPECT_EQ(models::tree_of(std::move(routed.value)), envelope);

  // The host's reply message, and what the joined computer reads from it.
  const auto response = boundary::Response::from_json(models::to_sorted(envelope));
  // One message is built from the listing written ahead of time and the other from the tree. Equal
  // texts mean that a joined computer cannot tell which of the two the host used.
  const std::string message =
      net::protocol::encode(net::protocol::ServerMessage{net::protocol::Reply{
          boundary::Response::ok(models::encode_keys_sorted(models::TransactionList{rows}))}});
  const std::string tree_message = net::protocol::encode(
      net::protocol::ServerMessage{net::protocol::Reply{boundary::Response::ok(sorted)}});
  EXPECT_EQ(message, tree_message);
  auto read = net::protocol::decode_server(message);
  // The decoded message is a variant, and std::get would throw on another alternative. The
  // assertion reports that case as a plain test failure.
  ASSERT_TRUE(std::holds_alternative<net::protocol::Reply>(read));
  EXPECT_EQ(std::get<net::protocol::Reply>(read).response.value(), response.value());
}

// The window's own calls write the listing's packed form alone, the same
// text as beside the plain one; whatever then needs the plain text (a
// tree, the plain envelope, a peer's reply message) gets the tree's own
// from it. Other callers on the same threads afterwards get plain text.
TEST_F(ListingRoads, TheWindowsCallsWriteThePackedFormAlone) {
  const OrderedJson declared = models::Kind<std::vector<models::Transaction>>::encode(rows);
  const OrderedJson sorted = models::sorted_keys(declared);
  const models::TransactionList list{rows};
  const auto both = models::WrittenForms::Both;
  // The expected packed text comes from a listing written in both forms, one for each key order.
  // Copying it into a string keeps it after the temporary listing is gone.
  const std::string local_packed(models::written_packed(
      models::written_transactions(list.rows, models::KeyOrder::Declared, both)));
  const std::string sorted_packed(models::written_packed(
      models::written_transactions(list.rows, models::KeyOrder::Sorted, both)));
  commands::AppHandle window = app.handle();
  // The choice of form is set on this copy of the handle alone. The loop at the end takes a new
  // handle from the app and expects plain text again.
  window.reply_forms = models::WrittenForms::Packed;
  // The call goes straight to the dispatcher because the handle has to be chosen for each call. A
  // missing reply fails the expectation and gives a null value, so the empty optional is never
  // dereferenced.
  auto call = [&](const commands::AppHandle& h, std::string_view name, Json args) {
    auto reply = app.dispatcher().invoke(h, name, commands::Payload::json(std::move(args)));
    EXPECT_TRUE(reply && reply->ok);
    return reply ? std::move(reply->value) : OrderedJson();
  };
  const Json all{{"filter", Json::object()}};

  const OrderedJson local = call(window, "get_transactions", all);
  ASSERT_TRUE(models::is_written(local));
  EXPECT_EQ(models::written_plain(local), "");
  EXPECT_EQ(models::written_packed(local), local_packed);
  EXPECT_EQ(models::dump_json(local), text_of(declared));
  EXPECT_EQ(text_of(models::tree_of(local)), text_of(declared));

  const OrderedJson routed =
      call(window, "boundary_invoke", {{"command", "get_transactions"}, {"args", all}});
  const OrderedJson envelope{{"status", "ok"}, {"value", sorted}};
  // The envelope is an ordinary tree here, and only the listing under "value" is written ahead of
  // time. Its packed text follows the sorted key order, unlike the local reply above.
  ASSERT_TRUE(models::is_written(routed["value"]));
  EXPECT_EQ(models::written_plain(routed["value"]), "");
  EXPECT_EQ(models::written_packed(routed["value"]), sorted_packed);
  EXPECT_EQ(models::dump_json(routed), text_of(envelope));
  EXPECT_EQ(models::tree_of(routed), envelope);
  EXPECT_EQ(models::to_sorted(routed), models::to_sorted(envelope));
  EXPECT_EQ(net::protocol::encode(net::protocol::ServerMessage{
                net::protocol::Reply{boundary::Response::ok(routed["value"])}}),
            net::protocol::encode(net::protocol::ServerMessage{
                net::protocol::Reply{boundary::Response::ok(sorted)}}));

  // Everyone else's form, on the workers' threads too.
  for (int i = 0; i < 4; ++i) {
    // A packed choice left behind on a worker thread would show here as an empty plain text.
    // Calling several times gives more than one worker the chance to answer.
    const OrderedJson plain = call(app.handle(), "get_transactions", all);
    EXPECT_EQ(models::written_plain(plain), text_of(declared));
    EXPECT_EQ(models::written_packed(plain), "");
  }
}

TEST_F(ListingRoads, TheHeadlessDriverWritesTheTreesText) {
  // Both references are built from the copied rows before the program closes, so they need neither
  // the program nor its database afterwards.
  const OrderedJson declared = models::Kind<std::vector<models::Transaction>>::encode(rows);
  const OrderedJson sorted = models::sorted_keys(declared);
  held.reset();  // the driver opens the folder after the program closed it
  vk::testing::InvokeSession vk(folder.path());
  EXPECT_EQ(vk.ok("init_app"), nullptr);
  // The whole output line is compared, with the driver's own "ok" wrapper around the listing in
  // declared order.
  EXPECT_EQ(vk.send_line(R"({"command":"get_transactions","args":{"filter":{}}})"),
            text_of(OrderedJson{{"ok", declared}}));
  // Here the wrappers nest: the driver's "ok" holds the boundary's status and value, and the
  // listing inside has its keys sorted.
  EXPECT_EQ(vk.send_line(R"({"command":"boundary_invoke","args":{"command":"get_transactions",)"
                         R"("args":{"filter":{}}}})"),
            text_of(OrderedJson{{"ok", {{"status", "ok"}, {"value", sorted}}}}));
  // The session must also finish with 0, so right answers followed by a bad ending still fail the
  // test.
  EXPECT_EQ(vk.finish(), 0);
}

}  // namespace
}  // namespace vk::lib
