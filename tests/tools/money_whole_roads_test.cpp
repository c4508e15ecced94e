// Splits, transfers and their edits through the built headless driver on
// both roads the interface uses: the local command and boundary_invoke.
// Every case reads the balances back, so a step that is answered ok but
// moves money that never moved shows as a wrong balance.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/invoke_session.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::json;
using Session = vk::testing::InvokeSession;

// The parameter of the suite. Local sends the operation as a command of its own, Boundary wraps it
// in boundary_invoke; the tests expect the same results from both.
enum class Road { Local, Boundary };

// One operation on one road, answered as {"ok": value} or {"err": sentence}.
Json call(Session& vk, Road road, const std::string& op, const Json& args) {
  // The local err is copied into a fresh object of one member, so that a refusal compares equal
  // whatever else the reply may carry.
  if (road == Road::Local) {
    Json reply = vk.ask(op, args);
    if (reply.contains("err")) return {{"err", reply["err"]}};
    return reply;
  }
  // On this road a refusal arrives in an envelope with a status. Its sentence takes the place of
  // the local err text, which lets one expected sentence serve both roads.
  Json envelope = vk.invoke(op, args);
  if (envelope["status"] == "ok") return {{"ok", envelope["value"]}};
  return {{"err", envelope["sentence"]}};
}

// For steps that must succeed. A refusal is recorded as a failure with the operation and reply,
// and null is returned; a caller that then reads a string such as the id from it throws, which
// ends that test.
Json ok(Session& vk, Road road, const std::string& op, const Json& args) {
  Json reply = call(vk, road, op, args);
  EXPECT_TRUE(reply.contains("ok")) << op << ": " << reply.dump();
  return reply.contains("ok") ? reply["ok"] : Json();
}

// Each test on each road starts with an empty budget of its own, so counts and balances can be
// given as exact figures.
class MoneyWholeRoads : public ::testing::TestWithParam<Road> {
 protected:
  // Sent directly on both roads, because boundary_invoke does not accept init_app and needs a
  // budget that is already open.
  void SetUp() override { EXPECT_EQ(vk.send({{"command", "init_app"}}), Json({{"ok", nullptr}})); }
  // Runs after every test, so a driver that was left broken by a refusal shows up here by its exit
  // code.
  void TearDown() override { EXPECT_EQ(vk.finish(), 0); }

  // The leading :: is needed: inside the class the bare name finds this member first and hides the
  // free function.
  Json call(const std::string& op, const Json& args) { return ::call(vk, GetParam(), op, args); }
  Json ok(const std::string& op, const Json& args) { return ::ok(vk, GetParam(), op, args); }

  std::string account(const std::string& name, const std::string& start) {
    return ok(
        "create_account",
        {{"request",
          {{"name", name}, {"account_type", "checking"}, {"starting_balance", start}}}})["id"];
  }
  // The balance is compared as text, so the number of decimals counts too: 50 and 50.00 are
  // different answers.
  std::string balance(const std::string& id) { return ok("get_account", {{"id", id}})["balance"]; }
  // The category is left out, which the split test relies on; the description and payee are fixed
  // so that parts can be checked for taking them over.
  std::string expense(const std::string& account_id, const std::string& amount) {
    return ok("create_transaction", {{"request",
                                      {{"account_id", account_id},
                                       {"transaction_type", "expense"},
                                       {"amount", amount},
                                       {"date", "2024-05-01"},
                                       {"description", "Groceries"},
                                       {"payee", "Mart"}}}})["id"];
  }
  // The reply carries the ids of both halves and the transfer_pair_id that ties them together.
  Json transfer(const std::string& from, const std::string& to, const std::string& amount) {
    return ok("create_transfer", {{"request",
                                   {{"from_account_id", from},
                                    {"to_account_id", to},
                                    {"amount", amount},
                                    {"date", "2024-05-02"}}}});
  }
  // Goes through call and not ok, since many updates are meant to be refused; those that must
  // succeed check for ok themselves.
  Json update(const Json& request) { return call("update_transaction", {{"request", request}}); }
  // The exact shape call gives a refusal on either road, so whole replies can be compared.
  static Json refused(const std::string& sentence) { return {{"err", sentence}}; }

  // Must stand before vk, which is started on its path, and is destroyed after it.
  vk::testing::TempDir folder;
  Session vk{folder.path()};
};

// Follows one split from making to removal. The balance has to read 50.00 at both ends: neither
// the split nor its removal moves money.
TEST_P(MoneyWholeRoads, ASplitIsMadeWholeAndTakenOffWhole) {
  const std::string a = account("A", "100.00");
  const std::string t = expense(a, "50.00");
  // The parts add up to the parent exactly, 30.00 and 20.00 to 50.00. The first gives only a
  // category and the second only a description, which shows what a part gets when a field is left
  // out.
  Json parts =
      ok("split_transaction", {{"id", t},
                               {"parts",
                                {{{"amount", "30.00"}, {"category_id", "cat_expense_groceries"}},
                                 {{"amount", "20.00"}, {"description", "Soap"}}}}});
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]["description"], "Groceries");  // a part without one takes the parent's
  EXPECT_EQ(parts[0]["category_id"], "cat_expense_groceries");
  EXPECT_EQ(parts[1]["description"], "Soap");
  // The second part named no category and the parent has none.
  EXPECT_EQ(parts[1]["category_id"], nullptr);
  // The payee and type were not sent with the parts, so they must come from the parent.
  for (const auto& p : parts) {
    EXPECT_EQ(p["parent_transaction_id"], t);
    EXPECT_EQ(p["payee"], "Mart");
    EXPECT_EQ(p["transaction_type"], "expense");
  }
  EXPECT_EQ(ok("get_transaction", {{"id", t}})["is_split"], true);
  // 100.00 less 50.00: the money is counted once. Counting the parent as well as its parts would
  // give 0.00.
  EXPECT_EQ(balance(a), "50.00");
  // The parent stays as a row beside its two parts.
  EXPECT_EQ(ok("get_transaction_count", nullptr), 3);

  // A part alone can be neither deleted, nor given another amount.
  EXPECT_EQ(call("delete_transaction", {{"id", parts[0]["id"]}}),
            refused("A part of a split goes with its split: use Remove split."));
  // One sentence covers both directions, a part that is changed and a parent that is changed,
  // since either would break the sum.
  const std::string kept =
      "A split transaction and its parts keep their amount, account and type: remove the split "
      "to change them.";
  EXPECT_EQ(update({{"id", parts[0]["id"]}, {"amount", "31.00"}}), refused(kept));
  EXPECT_EQ(update({{"id", t}, {"amount", "60.00"}}), refused(kept));
  // Text can be edited on a single part, because it does not touch the sum.
  EXPECT_TRUE(update({{"id", parts[1]["id"]}, {"description", "Soap and bleach"}}).contains("ok"));

  // Taking the mark off takes the parts with it: the parent counts again.
  EXPECT_TRUE(update({{"id", t}, {"is_split", false}}).contains("ok"));
  // Both parts are gone and the parent is left; the balance below is unchanged because the
  // parent's 50.00 counts again.
  EXPECT_EQ(ok("get_transaction_count", nullptr), 1);
  EXPECT_EQ(balance(a), "50.00");
  EXPECT_EQ(ok("get_transaction", {{"id", t}})["is_split"], false);
}

// Every refused split is tried on the same rows, and the state is read once afterwards, so a trace
// left by any case would show in the mark, the count or the balance.
TEST_P(MoneyWholeRoads, ASplitThatCannotBeMadeWholeWritesNothing) {
  const std::string a = account("A", "100.00");
  const std::string t = expense(a, "50.00");
  // Gives the test a transfer half to split. It also adds two rows and takes 10.00 from A, which
  // the figures further down include.
  const Json tr = transfer(a, account("B", "0"), "10.00");
  auto split = [&](const std::string& id, Json parts) {
    return call("split_transaction", {{"id", id}, {"parts", std::move(parts)}});
  };
  // A valid pair of parts for 50.00. The transfer case uses it too, although that row is only
  // 10.00, and still expects the sentence about transfers.
  const Json two = {{{"amount", "30.00"}}, {{"amount", "20.00"}}};
  // The sums miss by one cent on either side, 49.99 and 50.01. The zero and negative parts do add
  // up to 50.00, so there only the check of each part can refuse.
  struct Case {
    const char* name;
    std::string id;
    Json parts;
    std::string sentence;
  } cases[] = {
      {"short",
       t,
       {{{"amount", "30.00"}}, {{"amount", "19.99"}}},
       "The parts must add up to the transaction's amount."},
      {"over",
       t,
       {{{"amount", "30.00"}}, {{"amount", "20.01"}}},
       "The parts must add up to the transaction's amount."},
      {"one part", t, {{{"amount", "50.00"}}}, "A split needs at least two parts."},
      {"zero part",
       t,
       {{{"amount", "50.00"}}, {{"amount", "0"}}},
       "Each part's amount must be more than zero."},
      {"negative part",
       t,
       {{{"amount", "60.00"}}, {{"amount", "-10.00"}}},
       "Each part's amount must be more than zero."},
      {"a transfer", tr["from_transaction_id"], two,
       "A transfer can't be split: its two halves move the money between the accounts."},
      // A part whose category names nothing fails in the store after the
      // mark and the first part were written: all of it is taken back.
      {"bad category",
       t,
       {{{"amount", "30.00"}}, {{"amount", "20.00"}, {"category_id", "nope"}}},
       ""},
  };
  for (const auto& c : cases) {
    Json reply = split(c.id, c.parts);
    // Stops at the first split that is let through, since the row would then be split and the
    // later cases would test something else.
    ASSERT_TRUE(reply.contains("err")) << c.name << ": " << reply.dump();
    if (!c.sentence.empty()) EXPECT_EQ(reply["err"], c.sentence) << c.name;
  }
  EXPECT_EQ(ok("get_transaction", {{"id", t}})["is_split"], false);
  // The expense and the two halves of the transfer; no part was left behind.
  EXPECT_EQ(ok("get_transaction_count", nullptr), 3);
  // 100.00 less the expense of 50.00 and the transfer of 10.00.
  EXPECT_EQ(balance(a), "40.00");

  // Made whole once, a second split of the same row is refused.
  ok("split_transaction", {{"id", t}, {"parts", two}});
  // Uses the same valid parts again, so only the existing split can be the reason for the refusal.
  EXPECT_EQ(split(t, two), refused("This transaction is already split."));
  // The three rows from before and the two parts of the one split that succeeded.
  EXPECT_EQ(ok("get_transaction_count", nullptr), 5);
  EXPECT_EQ(balance(a), "40.00");
}

// Walks A from 100.00 through each change and checks both accounts, so that money appearing on one
// side without leaving the other is noticed.
TEST_P(MoneyWholeRoads, NoUpdateOrCreateMovesMoneyThatDidNotMove) {
  const std::string a = account("A", "100.00"), b = account("B", "0");
  const Json tr = transfer(a, b, "5.00");
  // out is the half on A and in the half on B; the edits below go through each in turn.
  const std::string out = tr["from_transaction_id"], in = tr["to_transaction_id"];

  // A new amount on either half is the transfer's new amount.
  EXPECT_TRUE(update({{"id", out}, {"amount", "50"}}).contains("ok"));
  // The new amount replaces the old 5.00 and is not added to it: 100.00 less 50 is 50.00.
  EXPECT_EQ(balance(a), "50.00");
  // Without decimals, since both the start of 0 and the new amount were sent that way.
  EXPECT_EQ(balance(b), "50");
  // The half that was not named in the update has to carry the new amount as well.
  EXPECT_EQ(ok("get_transaction", {{"id", in}})["amount"], "50");
  EXPECT_TRUE(update({{"id", in}, {"amount", "7.25"}}).contains("ok"));
  // Changed from the receiving side this time: 100.00 less 7.25.
  EXPECT_EQ(balance(a), "92.75");
  EXPECT_EQ(balance(b), "7.25");

  // Takes A from 92.75 to 82.75, the figure that must survive all the refusals below.
  const std::string e = expense(a, "10.00");
  // Each request would change what a row means without the other rows that meaning needs: the
  // second half of a transfer or the parts of a split.
  struct Case {
    const char* name;
    Json request;
    std::string sentence;
  } cases[] = {
      {"transfer to expense",
       {{"id", out}, {"transaction_type", "expense"}},
       "A transfer stays a transfer: delete it and enter it again to change its type."},
      {"expense to transfer",
       {{"id", e}, {"transaction_type", "transfer"}},
       "A transfer is made with both of its accounts: use Transfer Money."},
      {"split mark without parts",
       {{"id", e}, {"is_split", true}},
       "A transaction is split into its parts with Split transaction."},
  };
  for (const auto& c : cases) EXPECT_EQ(update(c.request), refused(c.sentence)) << c.name;
  // Creating a row with a parent would slip a part in beside the split operation, so it gets the
  // same sentence as setting the mark.
  EXPECT_EQ(call("create_transaction", {{"request",
                                         {{"account_id", a},
                                          {"transaction_type", "expense"},
                                          {"amount", "1"},
                                          {"date", "2024-05-01"},
                                          {"description", "Part"},
                                          {"parent_transaction_id", e}}}}),
            refused("A transaction is split into its parts with Split transaction."));
  // This request breaks both rules, a lone transfer half and a parent given by hand; the sentence
  // about transfers is the one that must come back.
  EXPECT_EQ(call("create_transaction", {{"request",
                                         {{"account_id", a},
                                          {"transaction_type", "transfer"},
                                          {"amount", "1"},
                                          {"date", "2024-05-01"},
                                          {"description", "Transfer to B"},
                                          {"parent_transaction_id", e}}}}),
            refused("A transfer is made with both of its accounts: use Transfer Money."));
  EXPECT_EQ(balance(a), "82.75");
  EXPECT_EQ(balance(b), "7.25");
  // The refused change of type must not have loosened the tie between the halves.
  EXPECT_EQ(ok("get_transaction", {{"id", out}})["transfer_pair_id"], tr["transfer_pair_id"]);
}

// One valid record of each kind is made first, then every bad create and update is tried, and at
// the end the records are read back to see that they kept their values.
TEST_P(MoneyWholeRoads, BlankNamesAndAmountsOfTheWrongSignAreRefusedAndKeepTheRecord) {
  const std::string a = account("A", "100.00"), b = account("B", "0");
  const std::string t = expense(a, "10.00");
  const std::string budget = ok("create_budget", {{"request",
                                                   {{"name", "Food"},
                                                    {"category_id", "cat_expense_groceries"},
                                                    {"amount", "300.00"},
                                                    {"period", "monthly"},
                                                    {"start_date", "2024-01-01"}}}})["id"];
  const std::string goal = ok("create_goal", {{"request",
                                               {{"name", "Bike"},
                                                {"goal_type", "purchase"},
                                                {"target_amount", "800.00"},
                                                {"current_amount", "50.00"}}}})["id"];
  // Everything but the amount is valid, so a refusal can only be about the amount.
  auto transfer_of = [&](const char* amount) {
    return Json{{"request",
                 {{"from_account_id", a},
                  {"to_account_id", b},
                  {"amount", amount},
                  {"date", "2024-05-02"}}}};
  };
  // The fields that every budget request here shares; the name and amount are added case by case.
  const Json new_budget = {{"category_id", "cat_expense_groceries"},
                           {"period", "monthly"},
                           {"start_date", "2024-01-01"}};
  // base is taken by value, so update changes a copy and new_budget stays usable for the next
  // case. A key present in both takes its value from extra.
  auto with = [](Json base, const Json& extra) {
    base.update(extra);
    return Json{{"request", base}};
  };
  // Blank means more than ASCII spaces: the names and descriptions tried include a tab, a no-break
  // space and the wide space U+3000. For a transfer zero is refused as well, for budgets and goals
  // only amounts below zero.
  struct Case {
    const char* op;
    Json args;
    const char* sentence;
  } cases[] = {
      {"create_transaction",
       {{"request",
         {{"account_id", a},
          {"transaction_type", "income"},
          {"amount", "1"},
          {"date", "2024-05-01"},
          {"description", " \t\u00a0"}}}},
       "Give the transaction a description."},
      {"update_transaction",
       {{"request", {{"id", t}, {"description", "   "}}}},
       "Give the transaction a description."},
      {"create_budget", with(new_budget, {{"name", "   "}, {"amount", "10"}}),
       "Give the budget a name."},
      {"update_budget",
       {{"request", {{"id", budget}, {"name", "   "}}}},
       "Give the budget a name."},
      {"create_goal",
       {{"request", {{"name", "   "}, {"goal_type", "custom"}, {"target_amount", "10"}}}},
       "Give the goal a name."},
      {"update_goal", {{"request", {{"id", goal}, {"name", "\u3000"}}}}, "Give the goal a name."},
      {"create_transfer", transfer_of("0"), "The amount of a transfer must be more than zero."},
      {"create_transfer", transfer_of("-5.00"), "The amount of a transfer must be more than zero."},
      {"create_budget", with(new_budget, {{"name", "Less"}, {"amount", "-1"}}),
       "A budget's amount can't be negative."},
      {"update_budget",
       {{"request", {{"id", budget}, {"amount", "-0.01"}}}},
       "A budget's amount can't be negative."},
      {"create_goal",
       {{"request", {{"name", "Debt"}, {"goal_type", "custom"}, {"target_amount", "-10"}}}},
       "A goal's amounts can't be negative."},
      {"update_goal",
       {{"request", {{"id", goal}, {"current_amount", "-1"}}}},
       "A goal's amounts can't be negative."},
      {"update_goal_progress",
       {{"id", goal}, {"amount", "-20.00"}},
       "A goal's amounts can't be negative."},
  };
  // The operation and its arguments are printed on a failure, since several cases share a
  // sentence.
  for (const auto& c : cases)
    EXPECT_EQ(call(c.op, c.args), refused(c.sentence)) << c.op << " " << c.args.dump();

  EXPECT_EQ(ok("get_transaction", {{"id", t}})["description"], "Groceries");
  // Only the expense made at the start: the refused income and the refused transfers added no row.
  EXPECT_EQ(ok("get_transaction_count", nullptr), 1);
  // 100.00 less the expense of 10.00.
  EXPECT_EQ(balance(a), "90.00");
  const Json kept_budget = ok("get_budget", {{"id", budget}});
  EXPECT_EQ(kept_budget["name"], "Food");
  EXPECT_EQ(kept_budget["amount"], "300.00");
  // Still the one budget from the start, so none of the refused creates stored anything.
  EXPECT_EQ(ok("get_budgets", nullptr).size(), 1u);
  const Json kept_goal = ok("get_goal", {{"id", goal}});
  EXPECT_EQ(kept_goal["name"], "Bike");
  EXPECT_EQ(kept_goal["current_amount"], "50.00");
  EXPECT_EQ(ok("get_goals", nullptr).size(), 1u);
  // A budget of zero and a goal emptied to zero are amounts, not mistakes.
  EXPECT_TRUE(
      call("update_budget", {{"request", {{"id", budget}, {"amount", "0"}}}}).contains("ok"));
  // The lower bound itself is allowed, right after -20.00 was refused for the same goal.
  EXPECT_TRUE(call("update_goal_progress", {{"id", goal}, {"amount", "0"}}).contains("ok"));
}

// The digits sent must be the digits stored. The amounts are chosen with more digits than a double
// can hold, so a detour through one would show in the replies.
TEST_P(MoneyWholeRoads, AMoneyAmountSentAsAJsonNumberIsExactOrRefusedAsItsText) {
  const std::string a = account("A", "0");
  // The line is written by hand: a JSON library would print the number
  // through a double before the program ever read it.
  auto create = [&](const std::string& amount) {
    // The amount is joined in without quotes, which makes it a JSON number; the other fields stay
    // strings.
    const std::string request = R"({"request":{"account_id":")" + a +
                                R"(","transaction_type":"income","amount":)" + amount +
                                R"(,"date":"2024-05-01","description":"Pay"}})";
    // Both roads carry the same request text and differ only in what is wrapped around it.
    const std::string line =
        GetParam() == Road::Local
            ? R"({"command":"create_transaction","args":)" + request + "}"
            : R"({"command":"boundary_invoke","args":{"command":"create_transaction","args":)" +
                  request + "}}";
    // Only the reply goes through the JSON library, and there the amount is a string, so parsing
    // it loses nothing.
    return Json::parse(vk.send_line(line));
  };
  // Locally the record sits directly under ok; through the boundary ok holds the envelope and the
  // record is its value.
  auto amount_of = [&](const Json& reply) {
    if (GetParam() == Road::Local) return reply["ok"]["amount"];
    return reply["ok"]["value"]["amount"];
  };
  // Eighteen significant digits, where a double keeps about seventeen at best.
  EXPECT_EQ(amount_of(create("123456789.123456789")), "123456789.123456789");
  EXPECT_EQ(amount_of(create("0.300000000000000001")), "0.300000000000000001");
  // The sum is exact as well: 123456789.123456789 plus 0.300000000000000001 keeps the final 1 in
  // the eighteenth decimal.
  EXPECT_EQ(balance(a), "123456789.423456789000000001");
  // The exponent form is a valid JSON number but is refused here, and the message quotes it as it
  // was written, not as a number printed anew.
  const Json refused = create("1e40");
  const std::string sentence =
      "invalid value: string \"1e40\", expected a Decimal type representing a fixed-point number";
  // The reason is the same on both roads; only the words in front of it differ, so they are
  // compared separately.
  if (GetParam() == Road::Local)
    EXPECT_EQ(refused["err"],
              "invalid args `request` for command `create_transaction`: " + sentence);
  else
    EXPECT_EQ(refused["ok"]["sentence"],
              "Those details were not in the expected form: " + sentence);
  // The two incomes that were accepted; the refused one left no row.
  EXPECT_EQ(ok("get_transaction_count", nullptr), 2);
}

// Runs every TEST_P above once for each road. The function gives the readable end of the test
// name, so a failure tells at once which road it was on.
INSTANTIATE_TEST_SUITE_P(BothRoads, MoneyWholeRoads, ::testing::Values(Road::Local, Road::Boundary),
                         [](const auto& info) {
                           return info.param == Road::Local ? "Local" : "Boundary";
                         });

}  // namespace
