// Transactions through the commands: creating, listing, updating (the reply
// as changed in memory, the transfer rows that must keep their direction),
// counting, deleting, and splits.
#include <gtest/gtest.h>

#include <chrono>

#include "models/timestamp.h"
#include "money_support.h"

namespace vk::commands {
namespace {

using testing::Budget;
using testing::Json;

// A clock the test moves by hand, so update times differ predictably.
class ManualClock {
 public:
  // The clock function holds a pointer to this object and reads now_ at each call, so advance()
  // takes effect at once. The object must therefore stay where it is for as long as the function
  // is installed.
  ManualClock() {
    models::Timestamp::set_clock([this] { return models::Timestamp(now_); });
  }
  // The clock is shared by the whole program. An empty function takes this one out again;
  // otherwise later tests would call into a destroyed object.
  ~ManualClock() { models::Timestamp::set_clock({}); }
  // A whole second, because the stored times are compared as text that shows no fractions.
  void advance() { now_ += std::chrono::seconds(1); }

 private:
  // Starts at 2024-05-06 07:00:00 UTC, as sys_days gives midnight UTC and seven hours are added.
  // One advance() therefore reads as "2024-05-06T07:00:01Z".
  models::Timestamp::TimePoint now_ =
      std::chrono::sys_days(std::chrono::year(2024) / 5 / 6) + std::chrono::hours(7);
};

TEST(MoneyTransactions, CreateListAndUpdateOneField) {
  // Declared before the budget, so the clock is in place when the budget opens and, as locals are
  // destroyed in reverse order, is removed only after it has gone.
  ManualClock clock;
  Budget b;
  const std::string a = b.account("Checking");
  const std::string other = b.account("Other");
  auto made = b.ok("create_transaction", {{"request",
                                           {{"account_id", a},
                                            {"transaction_type", "expense"},
                                            {"amount", "12.30"},
                                            {"date", "2024-05-02"},
                                            {"description", "Groceries"},
                                            {"category_id", "cat_expense_groceries"},
                                            {"payee", "Market"},
                                            {"status", "pending"}}}});
  EXPECT_EQ(made["row_version"], 1);
  EXPECT_EQ(made["status"], "pending");
  // A member left out of the request comes back as null, not as a missing member or an empty
  // string.
  EXPECT_EQ(made["notes"], nullptr);
  const std::string id = made["id"];
  // The three rows are dated the 3rd, 2nd and 1st but created in the order 2nd, 3rd, 1st, so the
  // listing cannot pass by following creation order.
  b.transaction(a, "income", "1", "2024-05-03", "Newer");
  b.transaction(other, "income", "1", "2024-05-01", "Elsewhere");

  auto all = b.ok("get_transactions", {{"filter", Json::object()}});
  // An empty filter puts no limit on accounts, so the row of the second account is listed too.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["description"], "Newer");  // newest date first
  EXPECT_EQ(all[1]["id"], id);
  auto mine = b.ok("get_transactions", {{"filter", {{"account_ids", {a}}}}});
  EXPECT_EQ(mine.size(), 2u);

  // Without this step the stored update time would equal the creation time, and the checks below
  // could not tell the reply from the stored row.
  clock.advance();
  // Only the id and the changed field are sent; the checks that follow show that members left out
  // of the request keep their values.
  auto updated = b.ok("update_transaction", {{"request", {{"id", id}, {"notes", "weekly"}}}});
  EXPECT_EQ(updated["notes"], "weekly");
  EXPECT_EQ(updated["description"], "Groceries");
  EXPECT_EQ(updated["payee"], "Market");
  EXPECT_EQ(updated["category_id"], "cat_expense_groceries");
  EXPECT_EQ(updated["status"], "pending");
  // The reply is the record as changed in memory: version and time as read.
  EXPECT_EQ(updated["row_version"], 1);
  EXPECT_EQ(updated["updated_at"], made["updated_at"]);
  // Read back from the store, where the update has raised the version from 1 to 2 and set the
  // later time.
  auto stored = b.get_transaction(id);
  EXPECT_EQ(stored["row_version"], 2);
  EXPECT_EQ(stored["updated_at"], "2024-05-06T07:00:01Z");
  EXPECT_EQ(stored["notes"], "weekly");

  // A null leaves the field as it is.
  updated = b.ok("update_transaction", {{"request", {{"id", id}, {"payee", nullptr}}}});
  EXPECT_EQ(updated["payee"], "Market");
}

TEST(MoneyTransactions, ATransferRowKeepsItsDirection) {
  Budget b;
  const std::string checking = b.account("Checking", "100");
  const std::string savings = b.account("Savings");
  auto r = b.ok("create_transfer", {{"request",
                                     {{"from_account_id", checking},
                                      {"to_account_id", savings},
                                      {"amount", "25"},
                                      {"date", "2024-05-01"}}}});
  const std::string out = r["from_transaction_id"];
  const std::string in = r["to_transaction_id"];
  const char* refused =
      "A transfer's description must still begin with \"Transfer to\" or \"Transfer from\".";

  struct Case {
    // A reference to one of the two id strings above, which outlive the loop.
    const std::string& id;
    const char* description;
    bool accepted;
  };
  // The opening words must be exact, case included, and must be those of the row's own side:
  // "Transfer from" is good for the incoming row and refused for the outgoing one. Any text may
  // follow them.
  for (const auto& c : std::vector<Case>{
           {out, "Rent", false},
           {out, "Transfer from Savings", false},
           {out, "transfer to Savings", false},
           {in, "Transfer to Checking", false},
           {out, "Transfer to Savings: rent", true},
           {in, "Transfer from Checking (May)", true},
       }) {
    SCOPED_TRACE(c.description);
    // Read anew for each case, because accepted cases change the description that a refused one
    // must leave alone.
    const auto before = b.get_transaction(c.id)["description"];
    const Json request = {{"request", {{"id", c.id}, {"description", c.description}}}};
    if (c.accepted) {
      EXPECT_EQ(b.ok("update_transaction", request)["description"], c.description);
    } else {
      EXPECT_EQ(b.err("update_transaction", request), refused);
      EXPECT_EQ(b.get_transaction(c.id)["description"], before);
    }
    // Checked after accepted and refused cases alike: 100 - 25 = 75 on one side and 0 + 25 = 25 on
    // the other, whatever the description now says.
    EXPECT_EQ(b.balance(checking), "75");
    EXPECT_EQ(b.balance(savings), "25");
  }

  // Other fields of a transfer row change as usual; other rows may take any text.
  b.ok("update_transaction", {{"request", {{"id", out}, {"amount", "30"}}}});
  // The outgoing row now takes 30 from the starting 100; the plain expense of 5 below brings that
  // to 65.
  EXPECT_EQ(b.balance(checking), "70");
  const std::string plain = b.transaction(checking, "expense", "5", "2024-05-02", "Lunch");
  b.ok("update_transaction", {{"request", {{"id", plain}, {"description", "Anything"}}}});
  EXPECT_EQ(b.balance(checking), "65");
}

TEST(MoneyTransactions, SplitsCountTheirPartsOnceAndTheParentCannotGoFirst) {
  Budget b;
  const std::string a = b.account("Checking", "0");
  const std::string parent = b.transaction(a, "expense", "100", "2024-05-01", "Store");
  // The ids come back in the order of the amounts, so the first is the part of 60.
  const std::string food = b.split(parent, {"60", "40"})[0];

  // The parts give -(60 + 40) = -100; counting the parent too would give -200.
  EXPECT_EQ(b.balance(a), "-100");  // the parts, not the parent as well
  // The count, unlike the balance, includes the parent: one parent and two parts.
  EXPECT_EQ(b.ok("get_transaction_count"), 3);

  // The parts refer to their parent, so the store's foreign key refuses to remove it while they
  // exist.
  EXPECT_EQ(b.err("delete_transaction", {{"id", parent}}),
            "SQLite error: FOREIGN KEY constraint failed");
  EXPECT_EQ(b.err("delete_transaction", {{"id", food}}),
            "A part of a split goes with its split: use Remove split.");
  // Deleting an id that does not exist is no error: the reply is null and, as the next check
  // shows, nothing is removed.
  EXPECT_EQ(b.ok("delete_transaction", {{"id", "no-such-row"}}), nullptr);
  EXPECT_EQ(b.ok("get_transaction_count"), 3);
  EXPECT_EQ(b.balance(a), "-100");
}

TEST(MoneyTransactions, ACreateWithAMissingReferenceStoresNothing) {
  Budget b;
  const std::string a = b.account("Checking");
  // Starts from a request that would be accepted and lets extra replace or add members, so each
  // case below is wrong in one respect only.
  auto request = [&](const Json& extra) {
    Json r = {{"account_id", a},
              {"transaction_type", "expense"},
              {"amount", "1"},
              {"date", "2024-05-01"},
              {"description", "x"}};
    r.update(extra);
    return Json{{"request", r}};
  };
  // One case breaks the account reference and the other the category reference; both are refused
  // by the store itself, so the message is SQLite's.
  for (const Json& extra : {Json{{"account_id", "missing"}}, Json{{"category_id", "missing"}}}) {
    EXPECT_EQ(b.err("create_transaction", request(extra)),
              "SQLite error: FOREIGN KEY constraint failed")
        << extra;
  }
  // A part names its parent only through a split, which reads the parent first.
  EXPECT_EQ(b.err("create_transaction", request({{"parent_transaction_id", "missing"}})),
            "A transaction is split into its parts with Split transaction.");
  // The list of parts is empty as well, yet the missing parent is what gets reported.
  EXPECT_EQ(b.err("split_transaction", {{"id", "missing"}, {"parts", Json::array()}}),
            "Record not found");
  EXPECT_EQ(b.ok("get_transaction_count"), 0);
}

}  // namespace
}  // namespace vk::commands
