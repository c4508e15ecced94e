// Transfers: two linked rows that move both balances, made and removed as
// one unit.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <optional>
#include <tuple>

#include "money_support.h"

namespace vk::commands {
namespace {

using testing::Budget;
using testing::Json;
using testing::OrderedJson;

// Makes transfers between accounts and checks the two stored rows, their descriptions and both
// balances, including after refusals, failed writes and deletions. The transfer function builds
// the request with a fixed date, and its extra members are merged last, so they can add to or
// replace the defaults. Tests pass that request to create_transfer and use the two row ids in the
// reply to read or delete the halves. Accounts have to exist first, because the request names them
// by id and the descriptions are made from their names.
Json transfer(const std::string& from, const std::string& to, const std::string& amount,
              const Json& extra = Json::object()) {
  Json request = {
      {"from_account_id", from}, {"to_account_id", to}, {"amount", amount}, {"date", "2024-05-01"}};
  request.update(extra);
  return {{"request", request}};
}

TEST(MoneyTransfer, StoresTwoLinkedRowsAndMovesBothBalances) {
  Budget b;
  const std::string checking = b.account("Checking", "100");
  const std::string savings = b.account("Savings", "10");

  auto result =
      b.ok("create_transfer", transfer(checking, savings, "25.00", {{"notes", "monthly"}}));
  // The reply holds just the two row ids and the pair id; the rows themselves have to be read
  // separately.
  ASSERT_EQ(result.size(), 3u);
  const std::string out_id = result["from_transaction_id"];
  const std::string in_id = result["to_transaction_id"];
  const std::string pair = result["transfer_pair_id"];
  EXPECT_NE(out_id, in_id);

  auto out = b.get_transaction(out_id);
  auto in = b.get_transaction(in_id);
  EXPECT_EQ(out["account_id"], checking);
  EXPECT_EQ(out["description"], "Transfer to Savings");
  EXPECT_EQ(out["transfer_account_id"], savings);
  EXPECT_EQ(in["account_id"], savings);
  EXPECT_EQ(in["description"], "Transfer from Checking");
  EXPECT_EQ(in["transfer_account_id"], checking);
  // Both halves carry the same positive amount and the same pair id. What differs is the account,
  // the account on the other side and the opening words of the description.
  for (const auto& row : {out, in}) {
    EXPECT_EQ(row["transaction_type"], "transfer");
    EXPECT_EQ(row["amount"], "25.00");
    EXPECT_EQ(row["date"], "2024-05-01");
    EXPECT_EQ(row["transfer_pair_id"], pair);
    EXPECT_EQ(row["notes"], "monthly");
    EXPECT_EQ(row["status"], "cleared");
    EXPECT_EQ(row["category_id"], nullptr);
    EXPECT_EQ(row["is_split"], false);
  }
  // Balances keep the decimals of the most precise amount: 100 - 25.00 gives "75.00", not "75".
  EXPECT_EQ(b.balance(checking), "75.00");
  EXPECT_EQ(b.balance(savings), "35.00");
  EXPECT_EQ(b.ok("get_transaction_count"), 2);
}

TEST(MoneyTransfer, ADescriptionFollowsTheAccountName) {
  Budget b;
  const std::string checking = b.account("Checking");
  const std::string savings = b.account("Savings");
  // An empty description is not the same as none: it still adds the colon and space after the
  // account name, while a request without one ends at the name.
  for (auto [description, to_text, from_text] :
       std::vector<std::tuple<const char*, const char*, const char*>>{
           {"Rent", "Transfer to Savings: Rent", "Transfer from Checking: Rent"},
           {"", "Transfer to Savings: ", "Transfer from Checking: "},
       }) {
    auto r =
        b.ok("create_transfer", transfer(checking, savings, "1", {{"description", description}}));
    EXPECT_EQ(b.get_transaction(r["from_transaction_id"])["description"], to_text);
    EXPECT_EQ(b.get_transaction(r["to_transaction_id"])["description"], from_text);
  }
  // An inactive account still takes part.
  b.ok("delete_account", {{"id", savings}});
  b.ok("create_transfer", transfer(savings, checking, "2"));
  // Two transfers of 1 went out and one of 2 came back, so both accounts return to 0. The last one
  // starts from the inactive account.
  EXPECT_EQ(b.balance(checking), "0");
  EXPECT_EQ(b.balance(savings), "0");
}

TEST(MoneyTransfer, NamesAndADescriptionWithinTheirLimitsAreAlwaysSaved) {
  // Repeats a whole string, since the std::string fill constructor takes a single char and the
  // accented letter needs two bytes in UTF-8.
  auto times = [](size_t n, const std::string& text) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += text;
    return out;
  };
  // Each is one character but several bytes, so the expected lengths hold only if the limit counts
  // characters.
  const std::string e = "\u00e9", cut = "\u2026";
  // Each shortened text is exactly 500 characters, the ellipsis included. In the first case
  // "Transfer to Savings: " takes 21, which leaves 478 letters and the ellipsis; "Transfer from
  // Checking: " takes 24, which leaves 475. When name and description are both at their limit, the
  // name shrinks to 19 letters and an ellipsis: 12 + 20 + 2 + 465 + 1 = 500.
  struct Case {
    std::string from, to;
    // Empty means that the request has no description member at all, which is how a transfer
    // without typed text is made.
    std::optional<std::string> description;
    std::string to_text, from_text;
  } cases[] = {
      // The description does not fit beside the words: its end gives way.
      {"Checking", "Savings", times(480, e), "Transfer to Savings: " + times(478, e) + cut,
       "Transfer from Checking: " + times(475, e) + cut},
      // A long name gives way to the words, and to a typed description.
      {"Checking", std::string(500, 'n'), std::nullopt,
       "Transfer to " + std::string(487, 'n') + cut, "Transfer from Checking"},
      {std::string(489, 'f'), "Savings", std::nullopt, "Transfer to Savings",
       "Transfer from " + std::string(485, 'f') + cut},
      {std::string(489, 'f'), "Savings", "rent", "Transfer to Savings: rent",
       "Transfer from " + std::string(479, 'f') + cut + ": rent"},
      // Everything at its limit: the names are cut short, then the description.
      {std::string(500, 'f'), std::string(500, 't'), times(500, e),
       "Transfer to " + std::string(19, 't') + cut + ": " + times(465, e) + cut,
       "Transfer from " + std::string(19, 'f') + cut + ": " + times(463, e) + cut},
  };
  // The cases reuse account names, so each gets a fresh budget and its balances start from known
  // amounts.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from.substr(0, 10) + " to " + c.to.substr(0, 10));
    Budget b;
    const std::string from = b.account(c.from, "10");
    const std::string to = b.account(c.to);
    Json extra = Json::object();
    if (c.description) extra["description"] = *c.description;
    auto r = b.ok("create_transfer", transfer(from, to, "4", extra));
    EXPECT_EQ(b.get_transaction(r["from_transaction_id"])["description"], c.to_text);
    EXPECT_EQ(b.get_transaction(r["to_transaction_id"])["description"], c.from_text);
    // The balances show that shortening never reaches the words that give the direction: 10 - 4 =
    // 6 on one side and 0 + 4 on the other.
    EXPECT_EQ(b.balance(from), "6");
    EXPECT_EQ(b.balance(to), "4");
  }
}

TEST(MoneyTransfer, RefusalsWriteNothing) {
  Budget b;
  const std::string checking = b.account("Checking");
  // The account exists, so using it on both sides is the only reason to refuse.
  EXPECT_EQ(b.err("create_transfer", transfer(checking, checking, "5")),
            "Cannot transfer to the same account");
  // Ids are compared exactly; one that differs only in case names no account.
  std::string upper = checking;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, and char may be signed.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(b.err("create_transfer", transfer(checking, upper, "5")), "Record not found");
  EXPECT_EQ(b.err("create_transfer", transfer("missing", checking, "5")), "Record not found");
  // Checked once at the end, which is enough: a row left by any of the refused calls would still
  // be there.
  EXPECT_EQ(b.ok("get_transaction_count"), 0);
}

TEST(MoneyTransfer, ALoneTransferRowIsRefusedAndATransferIsNotSplit) {
  Budget b;
  const std::string checking = b.account("Checking", "100");
  const std::string savings = b.account("Savings");
  const Json lone = {{"account_id", checking},
                     {"transaction_type", "transfer"},
                     {"amount", "100"},
                     {"date", "2024-05-01"},
                     {"description", "Transfer to Savings"}};
  // Tried without and with the other account named: giving the second account does not make a
  // single row acceptable.
  for (const Json& extra : {Json::object(), Json{{"transfer_account_id", savings}}}) {
    Json request = lone;
    request.update(extra);
    EXPECT_EQ(b.err("create_transaction", {{"request", request}}),
              "A transfer is made with both of its accounts: use Transfer Money.");
  }
  EXPECT_EQ(b.ok("get_transaction_count"), 0);

  // A part of a split transfer is a transfer row with one account: refused
  // like a lone one, and so is the split itself.
  auto pair = b.ok("create_transfer", transfer(checking, savings, "100"));
  const std::string out_id = pair["from_transaction_id"];
  // The same lone row, now naming the outgoing half as its parent. The reply must be the transfer
  // message and not the one about splits.
  Json request = lone;
  request["parent_transaction_id"] = out_id;
  EXPECT_EQ(b.err("create_transaction", {{"request", request}}),
            "A transfer is made with both of its accounts: use Transfer Money.");
  // The parts add up to the full 100, so the refusal cannot come from their amounts.
  EXPECT_EQ(b.err("split_transaction",
                  {{"id", out_id}, {"parts", {{{"amount", "60"}}, {{"amount", "40"}}}}}),
            "A transfer can't be split: its two halves move the money between the accounts.");
  // The full 100 has moved once, and neither refused call changed that.
  EXPECT_EQ(b.balance(checking), "0");
  EXPECT_EQ(b.balance(savings), "100");
}

TEST(MoneyTransfer, AFailureOfEitherRowLeavesNeither) {
  // The two patterns pick out the outgoing and the incoming row. Whichever is stored first, one of
  // the two runs fails after the other row has been inserted, and that is the run that needs the
  // rollback.
  for (const char* failing : {"Transfer to%", "Transfer from%"}) {
    SCOPED_TRACE(failing);
    Budget b;
    const std::string checking = b.account("Checking", "100");
    const std::string savings = b.account("Savings");
    b.exec(std::string("CREATE TRIGGER refuse_half BEFORE INSERT ON transactions WHEN "
                       "NEW.description LIKE '") +
           failing + "' BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");

    EXPECT_EQ(b.err("create_transfer", transfer(checking, savings, "25")),
              "SQLite error: refused by test");
    // Counted directly in the table, so a half left behind would be seen whatever the commands
    // choose to show.
    EXPECT_EQ(b.scalar("SELECT COUNT(*) FROM transactions"), 0);
    EXPECT_EQ(b.balance(checking), "100");

    // The connection is left outside any transaction: later writes commit.
    b.exec("DROP TRIGGER refuse_half");
    // The same transfer now succeeds on the same connection, which it could not do properly if the
    // failed attempt had left its transaction open.
    b.ok("create_transfer", transfer(checking, savings, "25"));
    // SQLite returns 1 here when no transaction is open and 0 between BEGIN and its end, so this
    // also shows that the successful transfer was committed.
    EXPECT_EQ(
        b.with_connection([](database::Connection& c) { return sqlite3_get_autocommit(c.raw()); }),
        1);
    EXPECT_EQ(b.balance(checking), "75");
    EXPECT_EQ(b.balance(savings), "25");
  }
}

TEST(MoneyTransfer, DeletingEitherHalfDeletesBoth) {
  for (const char* half : {"from_transaction_id", "to_transaction_id"}) {
    SCOPED_TRACE(half);
    Budget b;
    const std::string checking = b.account("Checking", "100");
    const std::string savings = b.account("Savings");
    // An unrelated row in the same account, to show that the deletion takes the pair and nothing
    // else.
    const std::string other = b.transaction(checking, "expense", "5", "2024-05-01", "Lunch");
    auto r = b.ok("create_transfer", transfer(checking, savings, "25"));

    // Either id is enough: the command removes the other half too, and replies with null.
    EXPECT_EQ(b.ok("delete_transaction", {{"id", r[half]}}), nullptr);
    EXPECT_EQ(b.ok("get_transaction_count"), 1);
    EXPECT_EQ(b.get_transaction(other)["id"], other);
    // Only the lunch still counts: 100 - 5 = 95, with the 25 back in the first account and gone
    // from the second.
    EXPECT_EQ(b.balance(checking), "95");
    EXPECT_EQ(b.balance(savings), "0");
  }
}

}  // namespace
}  // namespace vk::commands
