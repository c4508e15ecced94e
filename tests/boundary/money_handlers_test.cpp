// The money operations run through dispatch: who may run them, the row
// versions and stamps they leave, the notices they publish, the leases they
// end and the refusals they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "boundary/lease_table.h"
#include "registry_support.h"

using namespace vk::boundary;
using vk::boundary::testing::Budget;
using vk::boundary::testing::person;
using vk::database::Connection;
using vk::models::Json;

namespace {

using Stored = vk::boundary::testing::Stamps;

// Builds the exact text of a record_changed notice. Notices are compared as whole strings, so the
// key order matters, and the id is spliced in without escaping.
std::string changed(const std::string& kind, const std::string& id,
                    const std::string& area = "money") {
  return R"({"area":")" + area + R"(","kind":"record_changed","record_id":")" + id +
         R"(","record_kind":")" + kind + R"("})";
}
std::string freed_account(const std::string& id) {
  return R"({"area":"money","kind":"record_freed","record_id":")" + id +
         R"(","record_kind":"account"})";
}

// Ana and Bo can write in Money and nowhere else. Set-up rows are made by the inherited local
// actor, so their stamps and leases do not mix with those of the person under test.
struct MoneyOps : vk::boundary::testing::CheckedOperations {
  Actor ana = person("u-ana", "Ana", Grants{{Area::Money, Access::Write}});
  Actor bo = person("u-bo", "Bo", Grants{{Area::Money, Access::Write}});

  // Returns the id of the new account, which stands at row version 2 after this call. The balance
  // goes in as the starting balance.
  std::string new_account(const std::string& name, const char* balance = "0") {
    return ok(
        local, "create_account",
        {{"request",
          {{"name", name}, {"account_type", "checking"}, {"starting_balance", balance}}}})["id"];
  }
  // The fixed date and description matter to the listing tests, which look for this row in March
  // and by part of the word Groceries.
  std::string new_transaction(const std::string& account, const char* amount = "10.00") {
    return ok(local, "create_transaction",
              {{"request",
                {{"account_id", account},
                 {"transaction_type", "expense"},
                 {"amount", amount},
                 {"date", "2024-03-05"},
                 {"description", "Groceries"}}}})["id"];
  }
};

}  // namespace

TEST_F(MoneyOps, EachOperationIsInMoneyWithItsAccess) {
  // Together the two actors show both ways of falling short: read where write is needed, and no
  // access to Money at all despite write access to another area.
  Actor reader = person("u-rea", "Rea", Grants{{Area::Money, Access::Read}});
  Actor nobody = person("u-no", "Nob", Grants{{Area::Structure, Access::Write}});
  struct Case {
    const char* op;
    Access needed;
  } cases[] = {
      {"create_account", Access::Write},       {"get_accounts", Access::Read},
      {"get_account", Access::Read},           {"update_account", Access::Write},
      {"delete_account", Access::Write},       {"create_transaction", Access::Write},
      {"get_transactions", Access::Read},      {"get_transaction", Access::Read},
      {"get_transaction_count", Access::Read}, {"update_transaction", Access::Write},
      {"delete_transaction", Access::Write},   {"create_transfer", Access::Write},
      {"get_calendar_events", Access::Read},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    // Writes are tried by the actor one level short. Reads need the one without Money access,
    // since the reader would be let through.
    const Actor& denied = c.needed == Access::Write ? reader : nobody;
    // The empty object lacks the arguments most of these operations need. Getting Denied and not
    // Invalid shows that access is checked before the arguments are read.
    BoundaryError e = refused(denied, c.op, Json::object());
    EXPECT_EQ(e.kind(), ErrorKind::Denied);
    EXPECT_EQ(e.area(), Area::Money);
    EXPECT_EQ(e.needed(), c.needed);
    EXPECT_EQ(e.held(), denied.access(Area::Money));
  }
  EXPECT_EQ(refused(reader, "create_account", Json::object()).sentence(),
            "Rea needs write access to Money to do that, but currently has read.");
  // Read access is enough for the readers.
  EXPECT_EQ(ok(reader, "get_transaction_count"), 0);
}

TEST_F(MoneyOps, AnAccountIsStampedAtEachStepAndItsVersionCountsEveryWrite) {
  // Taken before the first write, so the list at the end covers the whole life of the account.
  uint64_t seq = budget.seq();
  Json created = ok(
      ana, "create_account",
      {{"request", {{"name", "Checking"}, {"account_type", "checking"}, {"balance", "120.50"}}}});
  std::string id = created["id"];
  // A new row starts at version 1, as the unstamped transfer rows elsewhere in these tests show,
  // and the stamp is a second write that makes it 2.
  EXPECT_EQ(created["row_version"], 2);
  EXPECT_EQ(created["balance"], "120.50");
  // Version, creator and last updater, read from the stored row. On creation both names are the
  // caller's.
  EXPECT_EQ(stored("accounts", id), (Stored{2, "u-ana", "u-ana"}));

  Json updated = ok(bo, "update_account",
                    {{"request", {{"id", id}, {"name", "Main"}}}, {"expected_row_version", 2}});
  // An update also counts twice, once for the change and once for the stamp: 2 becomes 4 here and
  // 4 becomes 6 below. A client must use the version from the reply for its next edit, not add one
  // to its own.
  EXPECT_EQ(updated["row_version"], 4);
  EXPECT_EQ(updated["name"], "Main");
  EXPECT_EQ(stored("accounts", id), (Stored{4, "u-ana", "u-bo"}));

  // Only a balance: the opening balance is moved so that the balance read
  // back is the wanted one, and the reply shows the derived balance.
  Json balanced = ok(bo, "update_account", {{"request", {{"id", id}, {"balance", "100"}}}});
  EXPECT_EQ(balanced["row_version"], 6);
  // Compares a fresh read with the reply rather than with a literal, so the two must agree in
  // their decimal form as well as in value.
  EXPECT_EQ(ok(bo, "get_account", {{"id", id}})["balance"], balanced["balance"]);

  EXPECT_EQ(ok(ana, "delete_account", {{"id", id}}), Json({{"deleted", true}}));
  // The delete is a single write, so 6 becomes 7, and Bo stays the last updater although Ana
  // deleted the account.
  EXPECT_EQ(stored("accounts", id), (Stored{7, "u-ana", "u-bo"}));  // no stamp on delete
  Json after = ok(ana, "get_account", {{"id", id}});
  // Deleting switches the account off and keeps its row: it can still be read by id but is missing
  // from the list.
  EXPECT_EQ(after["is_active"], false);
  EXPECT_EQ(ok(ana, "get_accounts", Json::object()), Json::array());

  Json revived = ok(ana, "update_account", {{"request", {{"id", id}, {"is_active", true}}}});
  EXPECT_EQ(revived["is_active"], true);
  // An operation without arguments ignores what it is sent, here a bare string.
  EXPECT_EQ(ok(ana, "get_accounts", "anything").size(), 1u);

  // Five writes give five notices: create, rename, balance, delete and revive. The reads and the
  // stamps add none, and no leases were held that could be freed.
  EXPECT_EQ(budget.notices_after(seq),
            (std::vector<std::string>{changed("account", id), changed("account", id),
                                      changed("account", id), changed("account", id),
                                      changed("account", id)}));
}

TEST_F(MoneyOps, TheVersionGuardOfBothUpdates) {
  std::string account = new_account("Checking");  // version 2
  std::string txn = new_transaction(account);     // version 2
  // The order of the cases matters. The refused ones expect both rows at version 2, so the two
  // that succeed come last and leave each row at 4. For a missing id the outcome depends on the
  // guard: with a version it is reported as deleted, without one the update itself fails as an
  // internal error.
  struct Case {
    const char* op;
    std::string id;
    Json expected;
    const char* outcome;  // "ok", or the refusal's kind
    std::string sentence;
  } cases[] = {
      {"update_account", account, 3, "stale",
       "This account was changed by someone else while you were editing it (you started from "
       "version 3, it is now version 2). Reopen it to see their changes."},
      {"update_transaction", txn, 1, "stale",
       "This transaction was changed by someone else while you were editing it (you started "
       "from version 1, it is now version 2). Reopen it to see their changes."},
      {"update_account", "nope", 2, "invalid", "That account has been deleted."},
      {"update_transaction", "nope", 2, "invalid", "That transaction has been deleted."},
      {"update_account", "nope", nullptr, "internal", "Record not found"},
      {"update_transaction", "nope", nullptr, "internal", "Record not found"},
      // Not an integer: no check at all.
      {"update_account", account, "3", "ok", ""},
      {"update_transaction", txn, 3.5, "ok", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.expected.dump());
    const std::string table = std::string(c.op) == "update_account" ? "accounts" : "transactions";
    // Also read for the id that has no row, so that the comparison after a refusal covers the
    // missing row as well.
    Stored before = stored(table, c.id);
    uint64_t seq = budget.seq();
    // A harmless field that the table's update accepts. An unknown key would be refused for its
    // name and hide the guard's answer.
    const char* field = table == "accounts" ? "name" : "notes";
    Json args = {{"request", {{"id", c.id}, {field, "x"}}}};
    // A null in the table of cases means that the argument is left out altogether, not sent as
    // null.
    if (!c.expected.is_null()) args["expected_row_version"] = c.expected;
    Response r = budget.call(registry, bo, c.op, args);
    if (std::string(c.outcome) == "ok") {
      ASSERT_TRUE(r.is_ok()) << r.sentence();
      // The string "3" and the number 3.5 do not match the stored version 2, yet the update goes
      // through with its usual two writes.
      EXPECT_EQ(r.value()["row_version"], before.version + 2);
      EXPECT_EQ(stored(table, c.id).updated_by, "u-bo");
      continue;
    }
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(json_name(r.error()->kind()), c.outcome);
    EXPECT_EQ(r.sentence(), c.sentence);
    EXPECT_EQ(stored(table, c.id), before);  // nothing written
    EXPECT_TRUE(budget.notices_after(seq).empty());
  }
  // The guard passes on the stored version exactly.
  EXPECT_EQ(ok(bo, "update_transaction",
               {{"request", {{"id", txn}}}, {"expected_row_version", 4}})["row_version"],
            6);
}

TEST_F(MoneyOps, AccountWritesEndEveryAccountLeaseOfTheWriterTransactionWritesNone) {
  std::string a1 = new_account("One"), a2 = new_account("Two");
  auto& leases = budget.shared.leases();
  // The table's own clock supplies the time, so the leases taken below start their term at the
  // moment the operations will see.
  auto now = leases.now();
  leases.acquire({a1, LeaseKind::Account}, ana, now);
  leases.acquire({a2, LeaseKind::Account}, ana, now);
  // A lease of another kind, kept to show that account writes end account leases and no others.
  leases.acquire({"b1", LeaseKind::Budget}, ana, now);

  uint64_t seq = budget.seq();
  std::string txn = ok(ana, "create_transaction",
                       {{"request",
                         {{"account_id", a1},
                          {"transaction_type", "income"},
                          {"amount", "5"},
                          {"date", "2024-01-01"},
                          {"description", "Pay"}}}})["id"];
  ok(ana, "update_transaction", {{"request", {{"id", txn}, {"payee", "Acme"}}}});
  EXPECT_EQ(budget.notices_after(seq),
            (std::vector<std::string>{changed("transaction", txn), changed("transaction", txn)}));
  // The transaction belongs to a1, which Ana holds, but writing it does not count as finishing the
  // edit of that account.
  EXPECT_EQ(leases.size(), 3u);

  seq = budget.seq();
  // Writes a1 alone, yet the lease on a2 ends too, because the release goes by writer and kind and
  // not by record.
  ok(ana, "update_account", {{"request", {{"id", a1}, {"name", "First"}}}});
  auto notices = budget.notices_after(seq);
  ASSERT_EQ(notices.size(), 3u);
  // The change is announced before the leases are freed, so this position is fixed. The order of
  // the two freed notices is not, which is why they are sorted before comparing.
  EXPECT_EQ(notices[0], changed("account", a1));
  std::vector<std::string> rest(notices.begin() + 1, notices.end());
  std::sort(rest.begin(), rest.end());
  std::vector<std::string> want{freed_account(a1), freed_account(a2)};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(rest, want);
  EXPECT_EQ(leases.size(), 1u);  // the budget lease stays

  // A delete ends them too, on an id that has no row as well.
  leases.acquire({a2, LeaseKind::Account}, ana, now);
  seq = budget.seq();
  // Deleting an unknown id still replies deleted, publishes a change for that id and runs the
  // lease release. Only a2 was taken again, so one freed notice follows.
  EXPECT_EQ(ok(ana, "delete_account", {{"id", "ghost"}}), Json({{"deleted", true}}));
  EXPECT_EQ(budget.notices_after(seq),
            (std::vector<std::string>{changed("account", "ghost"), freed_account(a2)}));
}

TEST_F(MoneyOps, ATransferIsTwoUnstampedRowsAnnouncedSourceFirst) {
  std::string checking = new_account("Checking", "100"), savings = new_account("Savings");
  auto& leases = budget.shared.leases();
  // Held during the transfer to show that moving money out of the account does not end the lease
  // on it.
  leases.acquire({checking, LeaseKind::Account}, ana, leases.now());

  uint64_t seq = budget.seq();
  Json result = ok(ana, "create_transfer",
                   {{"request",
                     {{"from_account_id", checking},
                      {"to_account_id", savings},
                      {"amount", "25.00"},
                      {"date", "2024-03-01"},
                      {"description", "Rent"}}}});
  std::string out = result["from_transaction_id"], in = result["to_transaction_id"];
  // Two rows are written, so two notices go out, the outgoing row's first. Neither account gets a
  // notice of its own, although both balances move.
  EXPECT_EQ(budget.notices_after(seq),
            (std::vector<std::string>{changed("transaction", out), changed("transaction", in)}));
  EXPECT_EQ(leases.size(), 1u);
  // Version 1 means the insert was the only write. With no stamp, creator and updater are both
  // empty, which the helper gives as the text NULL.
  EXPECT_EQ(stored("transactions", out), (Stored{1, "NULL", "NULL"}));
  EXPECT_EQ(stored("transactions", in), (Stored{1, "NULL", "NULL"}));
  Json row = ok(ana, "get_transaction", {{"id", out}});
  // The prefix and the name of the other account are put before the caller's description. The
  // prefix carries the direction of the row, which is why the update below may not drop it.
  EXPECT_EQ(row["description"], "Transfer to Savings: Rent");
  EXPECT_EQ(row["transfer_pair_id"], result["transfer_pair_id"]);
  // Savings opened at 0, so its balance is exactly the amount moved.
  EXPECT_EQ(ok(ana, "get_account", {{"id", savings}})["balance"], "25.00");

  // A transfer row keeps its direction; the refusal writes nothing.
  BoundaryError e =
      refused(ana, "update_transaction", {{"request", {{"id", in}, {"description", "Gift"}}}});
  EXPECT_EQ(e.kind(), ErrorKind::Invalid);
  EXPECT_EQ(e.sentence(),
            "A transfer's description must still begin with \"Transfer to\" or \"Transfer from\".");
  // An accepted update would have raised this to 3.
  EXPECT_EQ(stored("transactions", in).version, 1);

  // Deleting one half takes the other with it, with one notice.
  seq = budget.seq();
  EXPECT_EQ(ok(ana, "delete_transaction", {{"id", in}}), Json({{"deleted", true}}));
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{changed("transaction", in)});
  // The count proves that the outgoing half is gone too, since the single notice names only the id
  // that was asked for.
  EXPECT_EQ(ok(ana, "get_transaction_count", Json::array()), 0);
}

TEST_F(MoneyOps, TransferRefusalsAreInvalidAndWriteNothing) {
  std::string checking = new_account("Checking");
  // Covers both sides of a transfer with a missing account. A missing record is Invalid here,
  // while get_transaction and the unguarded updates give the same sentence as Internal.
  struct Case {
    std::string from, to;
    const char* sentence;
  } cases[] = {
      {checking, checking, "Cannot transfer to the same account"},
      {checking, "missing", "Record not found"},
      {"missing", checking, "Record not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    uint64_t seq = budget.seq();
    BoundaryError e = refused(ana, "create_transfer",
                              {{"request",
                                {{"from_account_id", c.from},
                                 {"to_account_id", c.to},
                                 {"amount", "1"},
                                 {"date", "2024-03-01"}}}});
    EXPECT_EQ(e.kind(), ErrorKind::Invalid);
    EXPECT_EQ(e.sentence(), c.sentence);
    EXPECT_TRUE(budget.notices_after(seq).empty());
  }
  // Counted once after all the cases: a transfer that failed on its second account must not leave
  // the outgoing row behind.
  EXPECT_EQ(ok(ana, "get_transaction_count"), 0);
}

TEST_F(MoneyOps, ATransactionIsCreatedAtVersionTwoAndStoreFailuresAreInternal) {
  std::string account = new_account("Checking");
  Json created = ok(bo, "create_transaction",
                    {{"request",
                      {{"account_id", account},
                       {"transaction_type", "expense"},
                       {"amount", 12.5},
                       {"date", "2024-03-05"},
                       {"description", "Lunch"}}}});
  EXPECT_EQ(created["row_version"], 2);
  // The amount was sent as a JSON number and comes back as a string, with its one decimal kept and
  // not padded to two.
  EXPECT_EQ(created["amount"], "12.5");
  EXPECT_EQ(stored("transactions", created["id"]), (Stored{2, "u-bo", "u-bo"}));

  uint64_t seq = budget.seq();
  BoundaryError e = refused(bo, "create_transaction",
                            {{"request",
                              {{"account_id", "no-such"},
                               {"transaction_type", "expense"},
                               {"amount", "1"},
                               {"date", "2024-03-05"},
                               {"description", "x"}}}});
  // The missing account is found by the foreign key when the row is inserted, not by a check
  // beforehand, so the refusal is Internal and carries the database's own message.
  EXPECT_EQ(e.kind(), ErrorKind::Internal);
  EXPECT_EQ(e.sentence(), "SQLite error: FOREIGN KEY constraint failed");
  EXPECT_TRUE(budget.notices_after(seq).empty());
  EXPECT_EQ(refused(bo, "get_transaction", {{"id", "no-such"}}).sentence(), "Record not found");
  // One row from the successful create. The failed insert added nothing.
  EXPECT_EQ(ok(bo, "get_transaction_count", "ignored"), 1);
}

TEST_F(MoneyOps, ArgumentsThatCannotBeReadAreInvalid) {
  // The cases differ in how they fail: an argument missing, one of the wrong type, a bare string
  // in place of an object, an unknown account type, a date of the right shape for a day that does
  // not exist (30 February), and a date with the wrong separators.
  struct Case {
    const char* op;
    Json args;
  } cases[] = {
      {"get_transactions", Json::object()},
      {"get_transactions", {{"filter", "all"}}},
      {"get_account", "acc-1"},
      {"create_account", {{"request", {{"name", "x"}, {"account_type", "piggy"}}}}},
      {"get_calendar_events", {{"startDate", "2024-01-01"}}},
      {"get_calendar_events", {{"startDate", "2024-01-01"}, {"endDate", "2024-02-30"}}},
      {"get_calendar_events", {{"startDate", "2024/01/01"}, {"endDate", "2024-02-01"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args.dump());
    // Run as the local actor, so that missing access cannot be the reason for the refusal.
    BoundaryError e = refused(local, c.op, c.args);
    EXPECT_EQ(e.kind(), ErrorKind::Invalid);
    // Only the common opening is checked, because the rest of the sentence differs from case to
    // case.
    EXPECT_TRUE(e.sentence().starts_with("Those details were not in the expected form: "))
        << e.sentence();
  }
}

TEST_F(MoneyOps, ListingsAndTheCalendar) {
  std::string account = new_account("Checking");
  std::string t1 = new_transaction(account);
  ok(local, "create_transaction",
     {{"request",
       {{"account_id", account},
        {"transaction_type", "income"},
        {"amount", "3"},
        {"date", "2024-04-01"},
        {"description", "Refund"}}}});

  // The filter itself is required, but an empty one sets no condition and lists both rows.
  Json all = ok(local, "get_transactions", {{"filter", Json::object()}});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["date"], "2024-04-01");  // newest first
  // Matches part of a word and ignores case: "grocer" finds "Groceries" and leaves out "Refund".
  Json searched = ok(local, "get_transactions", {{"filter", {{"search_text", "grocer"}}}});
  ASSERT_EQ(searched.size(), 1u);
  EXPECT_EQ(searched[0]["id"], t1);

  // The range takes in the expense of 5 March and stops one day before the income of 1 April.
  Json march =
      ok(local, "get_calendar_events", {{"startDate", "2024-03-01"}, {"endDate", "2024-03-31"}});
  ASSERT_EQ(march.size(), 1u);
  EXPECT_EQ(march[0]["id"], t1);
  EXPECT_EQ(march[0]["account_name"], "Checking");
  // A range that ends before it starts is an empty result, not an error.
  EXPECT_EQ(
      ok(local, "get_calendar_events", {{"startDate", "2024-04-02"}, {"endDate", "2024-03-01"}}),
      Json::array());

  // A range of a hundred years is the longest a reader may ask for.
  EXPECT_EQ(
      ok(local, "get_calendar_events", {{"startDate", "1950-01-01"}, {"endDate", "2050-01-01"}})
          .size(),
      2u);
  // The first pair is one day longer than the range accepted above, so it pins the limit exactly.
  // The second spans the calendar from end to end and must be refused in the same way.
  for (auto [start, end] :
       {std::pair{"1950-01-01", "2050-01-02"}, std::pair{"0000-01-01", "9999-12-31"}}) {
    BoundaryError e =
        refused(local, "get_calendar_events", {{"startDate", start}, {"endDate", end}});
    EXPECT_EQ(e.kind(), ErrorKind::Invalid);
    EXPECT_EQ(e.sentence(), "That date range is too long.");
  }
  // The last years of the calendar are no trouble.
  EXPECT_EQ(
      ok(local, "get_calendar_events", {{"startDate", "9950-01-01"}, {"endDate", "9999-12-31"}}),
      Json::array());
}

TEST_F(MoneyOps, AMoneyReaderIsDeniedElsewhereAndHearsOnlyMoneyNews) {
  Actor reader = person("u-rea", "Rea", Grants{{Area::Money, Access::Read}});
  // One operation from each of the other two areas. The empty object is enough, since access is
  // checked first.
  for (auto [op, area] :
       {std::pair{"get_categories", Area::Structure}, std::pair{"get_budgets", Area::Planning}}) {
    BoundaryError e = refused(reader, op, Json::object());
    EXPECT_EQ(e.kind(), ErrorKind::Denied) << op;
    EXPECT_EQ(e.area(), area) << op;
    EXPECT_EQ(e.held(), Access::None) << op;
  }

  // Taken before the three writes below and handed back unchanged, as a client would do between
  // two catch-ups.
  Json start = ok(reader, "news_catch_up", Json::object())["mark"];
  // Creates a Structure notice that the reader must not receive. It comes first, so a leak would
  // show at the front of the reader's list.
  std::string category = ok(
      local, "create_category",
      {{"request", {{"name", "Pets"}, {"category_type", "expense"}, {"color", "#123456"}}}})["id"];
  std::string account = new_account("Checking");
  // Changes transactions in bulk and announces them with a single notice whose record id is "*"
  // instead of one for each row.
  ok(local, "auto_categorize_transactions");

  Json news = ok(reader, "news_catch_up", {{"mark", start}});
  std::vector<std::string> seen;
  for (const auto& n : news["notices"]) seen.push_back(n.dump());
  // The category notice is left out without a trace, and the two Money notices keep the order in
  // which they were published.
  EXPECT_EQ(seen,
            (std::vector<std::string>{changed("account", account), changed("transaction", "*")}));
  // The owner hears the category too.
  EXPECT_EQ(budget.notices_after(start["seq"].get<uint64_t>()).front(),
            changed("category", category, "structure"));
}

TEST_F(MoneyOps, WritesTheStoreRefusesAreInvalidAndAMisspeltUpdateKeyToo) {
  // Chosen so that one expense of this size is accepted but a second is not: together they would
  // take the balance to minus 140000000000000000000000000000, which the store refuses.
  const std::string big = "70000000000000000000000000000";
  const std::string account = new_account("Checking");
  new_transaction(account, big.c_str());
  // Snapshot of the whole account, balance and row version included, compared again after the
  // refusals.
  const Json before = ok(ana, "get_account", {{"id", account}});
  // The two length cases go just over their limits: 501 characters against 500, and the 11 of
  // "DOLLARS_USD" against 10. The misspelt key must be named in the refusal, because ignoring it
  // would report success for a change that was not made.
  struct Case {
    const char* op;
    Json args;
    std::string sentence;
  } cases[] = {
      {"create_transaction",
       {{"request",
         {{"account_id", account},
          {"transaction_type", "expense"},
          {"amount", big},
          {"date", "2024-03-06"},
          {"description", "again"}}}},
       "Invalid data: this would put the account's balance outside the range of money amounts"},
      {"create_account",
       {{"request", {{"name", std::string(501, 'n')}, {"account_type", "cash"}}}},
       "Invalid data: the account name may be at most 500 characters long"},
      {"create_account",
       {{"request", {{"name", "Cash"}, {"account_type", "cash"}, {"currency", "DOLLARS_USD"}}}},
       "Invalid data: the currency may be at most 10 characters long"},
      {"update_account",
       {{"request", {{"id", account}, {"nmae", "x"}}}},
       "Those details were not in the expected form: unknown field `nmae`, expected one of `id`, "
       "`name`, `account_type`, `starting_balance`, `balance`, `currency`, `institution`, "
       "`account_number_last4`, `is_active`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.sentence);
    uint64_t seq = budget.seq();
    BoundaryError e = refused(ana, c.op, c.args);
    EXPECT_EQ(e.kind(), ErrorKind::Invalid);
    EXPECT_EQ(e.sentence(), c.sentence);
    EXPECT_TRUE(budget.notices_after(seq).empty());
  }
  // Equality of the whole reply covers more than the balance: a refused write that still raised
  // the version or renamed the account would show here.
  EXPECT_EQ(ok(ana, "get_account", {{"id", account}}), before);
}

namespace {

// One amount of 18 decimals lowers no bound: an income of 45,000,000,000
// beside it is admitted, and a report whose sum needs the room gives up its
// smallest decimals instead of failing.
TEST_F(MoneyOps, OneTinyAmountCapsNoBudget) {
  // Opens at 0 and holds nothing but the tiny expense. The large amounts go to the other account,
  // so the two meet only when a report adds across accounts.
  const std::string eth = new_account("ETH");
  // Opens with exactly the first large expense, so its balance goes 40, 0, 45 and back to 0
  // thousand million over the rows below.
  const std::string idr = new_account("IDR", "40000000000");
  // Returns the response instead of insisting on success, so the test can print the refusal of the
  // income. The rows share one category and one month, which makes the reports add them together.
  auto add = [&](const std::string& account, const char* type, const char* amount,
                 const char* date) {
    return call(local, "create_transaction",
                {{"request",
                  {{"account_id", account},
                   {"transaction_type", type},
                   {"amount", amount},
                   {"date", date},
                   {"description", "Row"},
                   {"category_id", "cat_expense_dining"}}}});
  };
  // A single unit in the eighteenth decimal. Its scale is what a sum would have to keep to be
  // exact.
  EXPECT_TRUE(add(eth, "expense", "0.000000000000000001", "2024-01-05").is_ok());
  EXPECT_TRUE(add(idr, "expense", "40000000000", "2024-01-10").is_ok());
  const Response income = add(idr, "income", "45000000000", "2024-01-15");
  ASSERT_TRUE(income.is_ok()) << income.sentence();
  EXPECT_TRUE(add(idr, "expense", "45000000000", "2024-01-20").is_ok());

  const Json period = {{"startDate", "2024-01-01"}, {"endDate", "2024-01-31"}};
  const Json spending = ok(local, "get_spending_by_category", period);
  // The income carries the same category but is not spending, so there is one entry and its total
  // is made of the three expenses.
  ASSERT_EQ(spending.size(), 1u);
  // The exact sum, 85000000000.000000000000000001, needs 29 digits. The result keeps 28, so it has
  // 17 decimals and the tiny amount is rounded away.
  EXPECT_EQ(spending[0]["total"], "85000000000.00000000000000000");
  const Json flow = ok(local, "get_cash_flow_report", period);
  EXPECT_EQ(flow["total_expenses"], "85000000000.00000000000000000");
  // A sum of one whole amount, so it carries no decimals: the tiny expense affects the scale of
  // the totals it is part of and not of this one.
  EXPECT_EQ(flow["total_income"], "45000000000");
  // For this report and the next it is enough that they succeed, so their figures are not
  // compared.
  ok(local, "get_monthly_trends", {{"months", 12}});
  ok(local, "get_budget_status");
  const Json accounts = ok(local, "get_accounts");
  ASSERT_EQ(accounts.size(), 2u);
}

}  // namespace
