/*
 * Checks which transactions a filter lets through and in what order they come back. A small
 * hand-made history covers the filter keys one by one; a generated set of 30,000 rows compares the
 * threaded reading with the one-thread reading. To hold values the real table refuses, tests
 * create a temporary table or view also called transactions: SQLite resolves an unqualified name
 * to the temporary object first, so the store's own query reads it unchanged. Such an object
 * belongs to one connection, so it has to be made on the one the store then uses.
 */
#include <gtest/gtest.h>

#include "database/repository/accounts_store.h"
#include "database/repository/transaction_listing.h"
#include "database/repository/transactions_store.h"
#include "models/transaction_filter.h"
#include "repo_support.h"

namespace vk::database {
namespace {

using models::TransactionFilter;
using models::TransactionStatus;
using models::TransactionType;
using namespace repository;
using namespace testing;

using Ids = std::vector<std::string>;

// A small history: the letters say what each row is for.
class Listing : public StoreTest {
 protected:
  Listing() {
    with([](Connection& c) {
      create_account(c, account("chk", "Checking"));
      create_account(c, account("sav", "Savings"));
      // Puts one stamp into both created_at and updated_at, so each row states its own place among
      // rows of the same day.
      auto add = [&](const char* id, const char* acct, TransactionType type, const char* amount,
                     const char* date, const char* created, const char* description,
                     std::optional<std::string> payee = {},
                     std::optional<std::string> category = {},
                     TransactionStatus status = TransactionStatus::Cleared) {
        auto t = txn(id, acct, type, amount, date, description);
        t.created_at = t.updated_at = stamp(created);
        t.payee = std::move(payee);
        t.category_id = std::move(category);
        t.status = status;
        // This row alone has the searched word in its notes and nowhere else, so it would turn up
        // in the coffee search if notes were searched. The string_view makes the comparison go by
        // text, not by pointer.
        if (std::string_view(id) == "notes") t.notes = "coffee with Sam";
        create_transaction(c, t);
      };
      const auto in = TransactionType::Income, out = TransactionType::Expense;
      // This row and the next two share a date and are created at 08:00, 09:00 and 07:00. Creation
      // time must therefore break the tie, and the listing gives card, shop, notes, which is not
      // the order of insertion.
      add("shop", "chk", out, "4.50", "2024-05-03", "2024-05-03T08:00:00+00:00", "Coffee Shop", {},
          "cat_expense_coffee");
      add("card", "chk", out, "12", "2024-05-03", "2024-05-03T09:00:00+00:00", "Card payment",
          "Corner Coffee");
      add("notes", "sav", out, "3", "2024-05-03", "2024-05-03T07:00:00+00:00", "Bakery", {},
          "cat_expense_dining", TransactionStatus::Pending);
      add("cafe", "sav", out, "7.25", "2024-05-01", "2024-05-01T12:00:00+00:00", "CAFÉ DU MONDE",
          {}, "cat_expense_coffee", TransactionStatus::Void);
      add("pay", "chk", in, "2500", "2024-04-30", "2024-04-30T06:00:00+00:00", "ACME PAYROLL", {},
          "cat_income_salary");
      add("june", "chk", out, "60", "2024-06-01", "2024-06-01T10:00:00.5+00:00", "Kaufhaus Müller");
    });
  }

  // Keeps the ids in the order the store returned them, so comparing the result checks the order
  // as well as the selection.
  Ids list(const TransactionFilter& f) {
    return with([&](Connection& c) {
      Ids ids;
      for (const auto& t : get_transactions(c, f)) ids.push_back(t.id);
      return ids;
    });
  }
};

TEST_F(Listing, NewestFirstByDateThenCreation) {
  EXPECT_EQ(list({}), (Ids{"june", "card", "shop", "notes", "cafe", "pay"}));
}

// A key that is not set narrows nothing, while a key set to an empty list matches nothing; the
// cases that call emplace() pin that difference. Values within one key are alternatives, and
// separate keys must all hold.
TEST_F(Listing, EachFilterKeyNarrowsTheList) {
  struct Case {
    const char* what;
    std::function<void(TransactionFilter&)> set;
    Ids expected;
  };
  const std::vector<Case> cases = {
      {"start only",
       [](auto& f) { f.start_date = day("2024-05-03"); },
       {"june", "card", "shop", "notes"}},
      {"end only", [](auto& f) { f.end_date = day("2024-05-01"); }, {"cafe", "pay"}},
      {"one day",
       [](auto& f) { f.start_date = f.end_date = day("2024-05-03"); },
       {"card", "shop", "notes"}},
      {"start after end",
       [](auto& f) {
         // A reversed range is neither swapped nor refused; it simply matches no row.
         f.start_date = day("2024-05-04");
         f.end_date = day("2024-05-02");
       },
       {}},
      {"no accounts", [](auto& f) { f.account_ids.emplace(); }, {}},
      {"one account, twice",
       [](auto& f) {
         // Naming an account twice must not list its rows twice.
         f.account_ids = {"sav", "sav"};
       },
       {"notes", "cafe"}},
      {"account ids are exact",
       [](auto& f) {
         // Neither letter case nor a trailing space is forgiven, so both ids miss the account sav.
         f.account_ids = {"SAV", "sav "};
       },
       {}},
      {"no categories", [](auto& f) { f.category_ids.emplace(); }, {}},
      {"one category drops the uncategorised",
       [](auto& f) { f.category_ids = {"cat_expense_coffee"}; },
       {"shop", "cafe"}},
      {"search in description or payee, not notes",
       [](auto& f) { f.search_text = "cOFFee"; },
       {"card", "shop"}},
      {"search folds every letter", [](auto& f) { f.search_text = "É"; }, {"cafe"}},
      {"search folds stored text too", [](auto& f) { f.search_text = "müller"; }, {"june"}},
      {"empty search keeps all",
       [](auto& f) { f.search_text = ""; },
       {"june", "card", "shop", "notes", "cafe", "pay"}},
      {"search is not trimmed", [](auto& f) { f.search_text = " coffee "; }, {}},
      {"types", [](auto& f) { f.transaction_types = {{TransactionType::Income}}; }, {"pay"}},
      {"no types", [](auto& f) { f.transaction_types.emplace(); }, {}},
      {"statuses",
       [](auto& f) {
         f.status = {{TransactionStatus::Void, TransactionStatus::Pending}};
       },
       {"notes", "cafe"}},
      {"amount range, bounds included",
       [](auto& f) {
         // The bounds equal stored amounts that are written differently: 4.5 against 4.50 and
         // 12.00 against 12. They match only if amounts compare as numbers; as text, 12 would even
         // sort below 4.5.
         f.min_amount = dec("4.5");
         f.max_amount = dec("12.00");
       },
       {"card", "shop", "cafe"}},
      {"keys together",
       [](auto& f) {
         // Each key removes something: the account leaves june, card, shop and pay, the start date
         // drops pay, the search drops june, and the maximum of 5 drops card at 12.
         f.account_ids = {"chk"};
         f.start_date = day("2024-05-01");
         f.search_text = "coffee";
         f.max_amount = dec("5");
       },
       {"shop"}},
  };
  for (const auto& k : cases) {
    // A fresh filter for each case, so that no key carries over from the one before.
    TransactionFilter f;
    k.set(f);
    EXPECT_EQ(list(f), k.expected) << k.what;
  }
}

TEST_F(Listing, SplitsAndTransferHalvesAreListedLikeAnyRow) {
  with([](Connection& c) {
    auto parent = txn("parent", "chk", TransactionType::Expense, "10", "2024-07-01");
    parent.is_split = true;
    create_transaction(c, parent);
    auto part = txn("part", "chk", TransactionType::Expense, "10", "2024-07-01");
    part.parent_transaction_id = "parent";
    // Both rows have the same date, so the creation stamp decides, and this one puts the part
    // ahead of its parent.
    part.created_at = stamp("2024-06-30T12:00:01+00:00");
    create_transaction(c, part);
  });
  TransactionFilter f;
  f.start_date = day("2024-07-01");
  EXPECT_EQ(list(f), (Ids{"part", "parent"}));
}

// A NULL row_version makes a row unreadable, so pay disappears, but a NULL created_at does not:
// card stays and comes last of its day, because SQLite sorts NULL lowest and the order is
// descending. Stamps are compared as stored text, without converting the offset, so 07:30+02:00
// ranks above 06:00+00:00.
TEST_F(Listing, UnreadableRowsAreLeftOutAndOrderUsesTheStoredText) {
  // A copy without NOT NULL constraints holds what other programs may leave.
  sql("CREATE TEMP TABLE transactions AS SELECT * FROM main.transactions;"
      "UPDATE temp.transactions SET row_version = NULL WHERE id = 'pay';"
      "UPDATE temp.transactions SET created_at = NULL WHERE id = 'card';"
      // 05:30 UTC, earlier than shop's 06:00, yet its text sorts after it.
      "UPDATE temp.transactions SET created_at = '2024-05-03T07:30:00+02:00' WHERE id = 'notes';"
      "UPDATE temp.transactions SET created_at = '2024-05-03T06:00:00+00:00' WHERE id = 'shop';");
  EXPECT_EQ(list({}), (Ids{"june", "notes", "shop", "card", "cafe"}));
}

// A long listing of every row is mapped on several threads; narrowed, the
// same rows go through the one-thread road. Both must give the same records
// in the same order, leave out the same unreadable rows, and fail the same
// way when a step fails part-way.
class LongListing : public Listing {
 protected:
  // Has to stay large enough for an unfiltered listing to take the threaded road, or the
  // comparison would run the same road twice. It must also exceed 25,000, the row at which the
  // failing view breaks.
  static constexpr int kRows = 30000;

  // kRows rows in a copy without constraints: dates far from the reading
  // order, NULL statuses and creation stamps, every thousandth row without
  // a row_version and one description that is not UTF-8 (both left out).
  void fill() {
    // WHERE 0 copies the columns but none of the fixture's rows. The day offset i * 7919 % 1800
    // scatters neighbours: rows 1, 2 and 3 land on days 719, 1438 and 357. Every 13th row has no
    // creation stamp, so rows i and i + 23400 can agree in both date and missing stamp; both roads
    // must order such ties alike. Row 777 is not a multiple of 1000, so it adds one more
    // unreadable row to the thirty without a row_version.
    sql("CREATE TEMP TABLE transactions AS SELECT * FROM main.transactions WHERE 0;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kRows) +
        ") INSERT INTO temp.transactions (id, account_id, transaction_type, amount, date,"
        " description, category_id, payee, notes, status, is_split, parent_transaction_id,"
        " recurring_id, transfer_account_id, transfer_pair_id, imported_id, created_at,"
        " updated_at, row_version)"
        " SELECT 't' || i, CASE i % 2 WHEN 0 THEN 'chk' ELSE 'sav' END,"
        " CASE i % 3 WHEN 0 THEN 'income' WHEN 1 THEN 'expense' ELSE 'transfer' END,"
        " printf('%d.%02d', i % 977, i % 100),"
        " date('2020-01-01', '+' || ((i * 7919) % 1800) || ' days'), 'Row ' || i,"
        " CASE WHEN i % 5 = 0 THEN NULL ELSE 'cat_expense_coffee' END,"
        " CASE WHEN i % 4 = 0 THEN 'Payee ' || (i % 50) END,"
        " CASE WHEN i % 9 = 0 THEN 'note ' || i END,"
        " CASE WHEN i % 7 = 0 THEN NULL ELSE 'pending' END, i % 11 = 0,"
        " CASE WHEN i % 17 = 0 THEN 't' || (i - 1) END, NULL,"
        " CASE WHEN i % 3 = 2 THEN 'sav' END, NULL, CASE WHEN i % 19 = 0 THEN 'imp' || i END,"
        " CASE WHEN i % 13 = 0 THEN NULL ELSE printf('2024-01-01T00:%02d:%02d+00:00', i % 60,"
        " i % 59) END, '2024-02-01T00:00:00+00:00',"
        " CASE WHEN i % 1000 = 0 THEN NULL ELSE i % 5 END FROM n;"
        "UPDATE temp.transactions SET description = CAST(X'FF' AS TEXT) WHERE id = 't777';");
  }

  // Flattens rows to text, so that two listings compare in one step and a mismatch prints
  // readably.
  static std::vector<std::string> records(const std::vector<models::Transaction>& rows) {
    std::vector<std::string> out;
    for (const auto& t : rows) {
      std::string r = t.id + "|" + t.account_id + "|" + std::string(to_str(t.transaction_type)) +
                      "|" + t.amount.to_string() + "|" + t.date.to_string() + "|" + t.description +
                      "|" + std::string(to_str(t.status)) + "|" + (t.is_split ? "split" : "") +
                      "|" + t.created_at.to_json_string() + "|" + t.updated_at.to_json_string() +
                      "|" + std::to_string(t.row_version);
      // The list holds pointers, which avoids copying the optionals. A missing value is written as
      // a dash, which keeps it distinct from an empty string.
      for (const auto* o :
           {&t.category_id, &t.payee, &t.notes, &t.parent_transaction_id, &t.recurring_id,
            &t.transfer_account_id, &t.transfer_pair_id, &t.imported_id})
        r += "|" + o->value_or("-");
      out.push_back(std::move(r));
    }
    return out;
  }

  // Every row, through the filter that narrows to all of them.
  static TransactionFilter every_type() {
    TransactionFilter f;
    // These are the three types that fill() spreads over the rows by i % 3. A row of a further
    // type would be missing from the one-thread side only and break the comparison.
    f.transaction_types = {TransactionType::Income, TransactionType::Expense,
                           TransactionType::Transfer};
    return f;
  }
};

TEST_F(LongListing, SeveralThreadsGiveTheOneThreadListing) {
  fill();
  with([](Connection& c) {
    const auto threaded = records(get_transactions(c, {}));
    const auto one_thread = records(get_transactions(c, every_type()));
    // 30000 - 30 - 1 = 29969: the thousandth rows and the one with the bad description are gone.
    // Checking the count separately catches both roads losing the same rows.
    EXPECT_EQ(threaded.size(), size_t{kRows - kRows / 1000 - 1});
    EXPECT_EQ(threaded, one_thread);
    // The order is the listing's, not the reading's.
    EXPECT_NE(threaded.front().substr(0, 7), "t30000|");
  });
}

// The smallest 64-bit integer has no positive counterpart, so abs() raises an error in SQLite.
// CASE evaluates only the branch it picks, so the other rows compute normally.
TEST_F(LongListing, AStepFailingPartWayFailsTheWholeRead) {
  // The view's 25,000th row overflows as SQLite computes it.
  sql("CREATE TEMP VIEW transactions AS"
      " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kRows) +
      ") SELECT 't' || i AS id, 'chk' AS account_id, 'expense' AS transaction_type,"
      " CASE WHEN i = 25000 THEN abs(-9223372036854775808) ELSE '1' END AS amount,"
      " '2024-01-01' AS date, 'd' AS description, NULL AS category_id, NULL AS payee,"
      " NULL AS notes, 'cleared' AS status, 0 AS is_split, NULL AS parent_transaction_id,"
      " NULL AS recurring_id, NULL AS transfer_account_id, NULL AS transfer_pair_id,"
      " NULL AS imported_id, NULL AS created_at, NULL AS updated_at, 1 AS row_version FROM n;");
  // The empty filter takes the threaded road and the other the one-thread road. Both must throw
  // the same kind and text instead of returning the rows read so far.
  for (const auto& f : {TransactionFilter{}, every_type()}) {
    auto e = error_of([&] { with([&](Connection& c) { get_transactions(c, f); }); });
    EXPECT_EQ(e.kind(), DatabaseError::Kind::Sqlite);
    EXPECT_STREQ(e.what(), "SQLite error: integer overflow");
  }
}

}  // namespace
}  // namespace vk::database
