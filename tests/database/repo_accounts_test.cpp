#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "database/readers.h"
#include "database/repository/accounts_store.h"
#include "database/repository/transactions_store.h"
#include "repo_support.h"

namespace vk::database {
namespace {

using models::TransactionStatus;
using models::TransactionType;
using namespace repository;
using namespace testing;

constexpr auto kIn = TransactionType::Income;
constexpr auto kOut = TransactionType::Expense;
constexpr auto kMove = TransactionType::Transfer;

class Accounts : public StoreTest {};

// How many regions of this process map the file.
size_t maps_of(const std::string& name) {
  const std::string file = std::filesystem::canonical(name).string();
  std::ifstream maps("/proc/self/maps");
  size_t n = 0;
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= file.size() && line.ends_with(file)) ++n;
  return n;
}

TEST_F(Accounts, BalanceIsStartingBalancePlusCountedMovements) {
  with([](Connection& c) {
    create_account(c, account("chk", "Checking", "1000"));
    create_account(c, account("sav", "Savings", "500.00"));
    create_account(c, account("idle", "Idle", "42.10"));
    create_account(c, account("odd", "Odd", "0"));

    auto add = [&](models::Transaction t) { create_transaction(c, t); };
    add(txn("i1", "chk", kIn, "200"));
    add(txn("e1", "chk", kOut, "50"));
    auto v = txn("e2", "chk", kOut, "30");  // void still counts
    v.status = TransactionStatus::Void;
    add(v);
    auto p = txn("e3", "chk", kOut, "20.25");  // pending too
    p.status = TransactionStatus::Pending;
    add(p);
    // A transfer of 75 from Checking to Savings, both halves.
    add(txn("t-out", "chk", kMove, "75", "2024-06-02", "Transfer to Savings"));
    add(txn("t-in", "sav", kMove, "75", "2024-06-02", "Transfer from Checking"));
    // ... and 10 back the other way.
    add(txn("b-out", "sav", kMove, "10", "2024-06-03", "Transfer to Checking: lunch"));
    add(txn("b-in", "chk", kMove, "10", "2024-06-03", "Transfer from Savings: lunch"));
    // A split parent is counted through its parts only.
    auto parent = txn("sp", "chk", kOut, "100");
    parent.is_split = true;
    add(parent);
    auto part1 = txn("sp1", "chk", kOut, "60");
    part1.parent_transaction_id = "sp";
    add(part1);
    auto part2 = txn("sp2", "chk", kOut, "40");
    part2.parent_transaction_id = "sp";
    add(part2);
    // Rows that move nothing.
    add(txn("n1", "odd", kMove, "5", "2024-06-04", "transfer to savings"));
    add(txn("n2", "odd", kMove, "5", "2024-06-04", "Moved to savings"));
    add(txn("n3", "odd", kIn, "1"));
    c.execute_batch("UPDATE transactions SET amount = '12.5x' WHERE id = 'n3'");
    // An income stored with a negative amount lowers the balance.
    add(txn("neg", "sav", kIn, "-0.50"));
  });

  // 1000 + 200 - 50 - 30 - 20.25 - 75 + 10 - 100 = 934.75
  const std::map<std::string, std::string> expected = {
      {"chk", "934.75"}, {"sav", "564.50"}, {"idle", "42.10"}, {"odd", "0"}};
  with([&](Connection& c) {
    for (const auto& [id, balance] : expected)
      EXPECT_EQ(get_account(c, id).balance.to_string(), balance) << id;
    for (const auto& a : get_all_accounts(c))
      EXPECT_EQ(a.balance.to_string(), expected.at(a.id)) << a.id;
    // Every account with a counted row has an entry, even one that sums to
    // 0; an account without transactions has none.
    BalanceMap all = compute_all_account_balances(c);
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all.at("odd").to_string(), "0");
    EXPECT_FALSE(all.contains("idle"));
    EXPECT_EQ(compute_account_balance(c, "chk").to_string(), "-65.25");
  });
}

// Balances kept from an earlier pass must never outlive a change: one made
// on this connection (committed, or inside a transaction later rolled
// back) or one committed by another connection to the same file.
TEST_F(Accounts, KeptBalancesFollowEveryChange) {
  auto balance = [&] {
    return with(
        [](Connection& c) { return compute_all_account_balances(c).at("chk").to_string(); });
  };
  with([](Connection& c) {
    create_account(c, account("chk", "Checking", "0"));
    create_transaction(c, txn("i1", "chk", kIn, "100"));
  });
  EXPECT_EQ(balance(), "100");
  EXPECT_EQ(balance(), "100");

  with([](Connection& c) { create_transaction(c, txn("e1", "chk", kOut, "30")); });
  EXPECT_EQ(balance(), "70");
  sql("UPDATE transactions SET amount = '40' WHERE id = 'e1'");
  EXPECT_EQ(balance(), "60");

  // Read inside a transaction that is then undone: the figure seen inside
  // must not be served afterwards.
  with([](Connection& c) {
    c.execute_batch("BEGIN");
    create_transaction(c, txn("i2", "chk", kIn, "1000"));
    EXPECT_EQ(compute_all_account_balances(c).at("chk").to_string(), "1060");
    c.execute_batch("ROLLBACK");
  });
  EXPECT_EQ(balance(), "60");

  Connection other = Connection::open(tmp_ / "vornkettle.db");
  other.execute_batch("DELETE FROM transactions WHERE id = 'e1'");
  EXPECT_EQ(balance(), "100");
}

TEST_F(Accounts, SumsAreExactAndKeepTheLargestScale) {
  struct Case {
    const char* starting;
    std::vector<std::pair<TransactionType, const char*>> movements;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"1000", {{kIn, "200.50"}}, "1200.50"},
      {"0", {{kIn, "0.1"}, {kIn, "0.2"}, {kOut, "0.3"}}, "0.0"},
      {"10.5", {{kOut, "10.500"}}, "0.000"},
      {"0", {{kIn, "+7"}, {kOut, "-3"}, {kIn, ".25"}, {kIn, "5."}}, "15.25"},
      // Beyond 18 digits and mixed with coarse amounts.
      {"1", {{kIn, "0.0000000000000000000001"}, {kIn, "2.5"}}, "3.5000000000000000000001"},
      {"0", {{kIn, "123456789012345678901234"}, {kOut, "0.01"}}, "123456789012345678901233.99"},
      {"0", {{kIn, "999999999999999999"}, {kIn, "999999999999999999"}}, "1999999999999999998"},
  };
  for (const auto& k : cases) {
    with([&](Connection& c) {
      c.execute_batch("DELETE FROM transactions; DELETE FROM accounts;");
      create_account(c, account("a", "A", k.starting));
      int n = 0;
      for (const auto& [type, amount] : k.movements) {
        const std::string id = "t" + std::to_string(++n);
        create_transaction(c, txn(id, "a", type, "0"));
        // The stored text exactly as written (other programs write "+7", ".25").
        Statement st = c.prepare("UPDATE transactions SET amount = ?1 WHERE id = ?2");
        st.bind(1, amount).bind(2, id);
        st.run();
      }
      EXPECT_EQ(get_account(c, "a").balance.to_string(), k.expected) << k.starting;
      EXPECT_EQ(get_all_accounts(c).at(0).balance.to_string(), k.expected) << k.starting;
    });
  }
}

TEST_F(Accounts, BalancesOfALongTableReadInPartsMatchOneScan) {
  auto both = [&](Connection& c) {
    const BalanceMap parts = compute_all_account_balances(c);
    // Inside a transaction the sums are always made in one scan.
    c.execute_batch("BEGIN");
    const BalanceMap one = compute_all_account_balances(c);
    c.execute_batch("ROLLBACK");
    return std::pair(parts, one);
  };
  auto texts = [](const BalanceMap& m) {
    std::map<std::string, std::string> out;
    for (const auto& [id, sum] : m) out[id] = sum.to_string();
    return out;
  };
  with([&](Connection& c) {
    create_account(c, account("chk", "Checking", "0"));
    create_account(c, account("sav", "Savings", "0"));
    create_account(c, account("old", "Old", "0"));
    // Amounts of several scales and signs, every kind of movement, split
    // parents left out, and the last rows on one account only.
    c.execute_batch(R"sql(
WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 40000)
INSERT INTO transactions (id, account_id, transaction_type, amount, date, description,
  is_split, created_at, updated_at)
SELECT 'x' || k,
  CASE WHEN k > 39000 THEN 'old' WHEN k % 3 = 0 THEN 'sav' ELSE 'chk' END,
  CASE k % 4 WHEN 0 THEN 'income' WHEN 1 THEN 'expense' ELSE 'transfer' END,
  CASE k % 5 WHEN 0 THEN '12' WHEN 1 THEN '0.5' WHEN 2 THEN '3.25' WHEN 3 THEN '-1.125'
    ELSE '+7.' END,
  '2024-01-01',
  CASE k % 4 WHEN 2 THEN 'Transfer to Savings' WHEN 3 THEN 'Transfer from Checking' ELSE 'Row' END,
  CASE WHEN k % 11 = 0 THEN 1 ELSE 0 END, 'x', 'x'
FROM n;
)sql");
    auto [parts, one] = both(c);
    EXPECT_EQ(parts.size(), 3u);
    EXPECT_EQ(texts(parts), texts(one));
    if (Readers::threads() > 1) {
      EXPECT_NE(c.memo("readers"), nullptr);
      // The readers back in their pool hold no map of the file: at most the
      // connection's own is left.
      EXPECT_LE(maps_of(c.file_name()), 1u);
    }

    // A term beyond the plain form, whose rounding could depend on the
    // order of adding: the figures stay those of one scan.
    const models::Decimal before = parts.at("chk");
    c.execute_batch(
        "UPDATE transactions SET amount = '0.0000000000000000000001' WHERE id = 'x5000'");
    std::tie(parts, one) = both(c);
    EXPECT_EQ(texts(parts), texts(one));
    EXPECT_EQ(parts.at("chk").to_string(),
              (before - dec("12") + dec("0.0000000000000000000001")).to_string());
  });
}

TEST_F(Accounts, ABalanceBeyondMoneyAmountsFailsInsteadOfShowingAWrongFigure) {
  with([](Connection& c) {
    create_account(c, account("a", "A", "79228162514264337593543950335"));
    create_transaction(c, txn("t", "a", kIn, "1"));
    for (auto read : {+[](Connection& c) { get_account(c, "a"); },
                      +[](Connection& c) { get_all_accounts(c); }}) {
      auto e = error_of([&] { read(c); });
      EXPECT_EQ(e.kind(), DatabaseError::Kind::InvalidData);
      EXPECT_STREQ(e.what(),
                   "Invalid data: an account balance is outside the range of money amounts");
    }
  });
}

TEST_F(Accounts, ListingShowsActiveAccountsByNameInByteOrder) {
  with([](Connection& c) {
    create_account(c, account("1", "alpha"));
    create_account(c, account("2", "Zeta"));
    create_account(c, account("3", "Gone", "10"));
    create_account(c, account("4", "Two"));
    create_transaction(c, txn("t", "3", kIn, "5"));
    delete_account(c, "3");
    c.execute_batch("UPDATE accounts SET is_active = 2, account_type = 'Savings' WHERE id = '4'");

    std::vector<std::string> names;
    for (const auto& a : get_all_accounts(c)) names.push_back(a.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "alpha"}));

    // Deleted and odd rows are still read by id, leniently.
    auto gone = get_account(c, "3");
    EXPECT_FALSE(gone.is_active);
    EXPECT_EQ(gone.balance.to_string(), "15");
    auto two = get_account(c, "4");
    EXPECT_FALSE(two.is_active);
    EXPECT_EQ(two.account_type, models::AccountType::Other);
  });
}

TEST_F(Accounts, RowsThatCannotBeReadAreLeftOutOrNotFound) {
  with([](Connection& c) {
    create_account(c, account("ok", "Fine"));
    create_account(c, account("bad", "Broken"));
    c.execute_batch("UPDATE accounts SET name = X'37' WHERE id = 'bad'");
    EXPECT_EQ(get_all_accounts(c).size(), 1u);
    EXPECT_STREQ(error_of([&] { get_account(c, "bad"); }).what(), "Record not found");
    EXPECT_STREQ(error_of([&] { get_account(c, "never"); }).what(), "Record not found");
    // A transaction whose amount is not text is passed over by the balance.
    create_transaction(c, txn("t1", "ok", kIn, "3"));
    create_transaction(c, txn("t2", "ok", kIn, "4"));
    c.execute_batch("UPDATE transactions SET amount = X'34' WHERE id = 't2'");
    EXPECT_EQ(get_account(c, "ok").balance.to_string(), "3");
  });
}

TEST_F(Accounts, WritesLeaveWhatTheyDoNotOwnAlone) {
  with([&](Connection& c) {
    auto a = account("a", "Main", "10");
    a.institution = "Bank";
    create_account(c, a);
    EXPECT_EQ(
        scalar(c, "SELECT row_version || ' ' || created_at || ' ' || updated_at FROM accounts"),
        "1 2024-06-30T12:00:00+00:00 2024-06-30T12:00:00+00:00");

    clock_.set("2024-07-01T08:00:00.250+00:00");
    a.name = "Renamed";
    a.institution.reset();
    a.created_at = stamp("2000-01-01T00:00:00+00:00");
    update_account(c, a);
    EXPECT_EQ(scalar(c,
                     "SELECT name || ' ' || (institution IS NULL) || ' ' || row_version || ' ' || "
                     "created_at || ' ' || updated_at FROM accounts"),
              "Renamed 1 2 2024-06-30T12:00:00+00:00 2024-07-01T08:00:00.250+00:00");

    // Unknown ids succeed and change nothing.
    auto ghost = account("ghost", "Ghost");
    update_account(c, ghost);
    delete_account(c, "ghost");
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) || ' ' || MAX(row_version) FROM accounts"), "1 2");
    EXPECT_EQ(error_of([&] { create_account(c, a); }).kind(), DatabaseError::Kind::Sqlite);
  });
}

}  // namespace
}  // namespace vk::database
