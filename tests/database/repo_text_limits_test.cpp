// Every stored text has a longest length fitted to what it holds: a text of
// that many characters is stored, one more is refused before anything is
// written, with a text naming the field.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "database/repository/accounts_store.h"
#include "database/repository/budgets_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/goals_store.h"
#include "database/repository/recurring_store.h"
#include "database/repository/text_limits.h"
#include "database/repository/transaction_inserter.h"
#include "database/repository/transactions_store.h"
#include "database/settings_store.h"
#include "models/budget.h"
#include "models/category.h"
#include "models/category_rule.h"
#include "models/recurring_transaction.h"
#include "models/savings_goal.h"
#include "repo_support.h"

namespace vk::database::testing {
namespace {

namespace repo = repository;
using models::Account;

// Holds a stored account for transactions to belong to. The members are public because the writers
// in the case table receive the fixture as a reference to this class, through which a test could
// not reach protected ones.
class TextLimits : public StoreTest {
 public:
  TextLimits() {
    with([&](Connection& c) { repo::create_account(c, account_); });
  }
  // Built but not stored; account_ is in the database, so the foreign key holds when a test writes
  // it.
  models::Transaction transaction() const {
    return models::Transaction::create(account_.id, models::TransactionType::Expense, dec("1"),
                                       day("2024-01-01"), "Lunch");
  }
  Account account_ = Account::create("Checking", models::AccountType::Checking);
};

struct Limit {
  const char* field;  // as the refusal names it
  size_t limit;
  // Writes a fresh record whose field holds the text.
  std::function<void(Connection&, const std::string&, TextLimits&)> write;
};

TEST_F(TextLimits, EachFieldTakesItsLimitAndRefusesOneCharacterMore) {
  using namespace models;
  // Takes a setter for one field and returns a writer, which makes a valid account, lets the
  // setter put the text in, and stores it. The cases then differ only in the field, so a refusal
  // can be blamed on that field alone.
  auto acc = [](auto set) {
    return [set](Connection& c, const std::string& text, TextLimits&) {
      Account a = Account::create("A", AccountType::Cash);
      set(a, text);
      repo::create_account(c, a);
    };
  };
  auto txn = [](auto set) {
    // Uses the fixture's account, since a transaction needs a stored one.
    return [set](Connection& c, const std::string& text, TextLimits& t) {
      Transaction tr = t.transaction();
      set(tr, text);
      repo::create_transaction(c, tr);
    };
  };
  // The name in each row is matched word for word in the refusal, so renaming a field in the
  // message means changing it here.
  const Limit cases[] = {
      {"account name", 500, acc([](Account& a, const std::string& s) { a.name = s; })},
      {"currency", 10, acc([](Account& a, const std::string& s) { a.currency = s; })},
      {"institution", 500, acc([](Account& a, const std::string& s) { a.institution = s; })},
      {"account number's last digits", 50,
       acc([](Account& a, const std::string& s) { a.account_number_last4 = s; })},
      {"description", 500, txn([](Transaction& t, const std::string& s) { t.description = s; })},
      {"payee", 500, txn([](Transaction& t, const std::string& s) { t.payee = s; })},
      {"notes", 10000, txn([](Transaction& t, const std::string& s) { t.notes = s; })},
      {"category name", 500,
       [](Connection& c, const std::string& s, TextLimits&) {
         repo::create_category(c, Category::create(s, CategoryType::Expense, "#111111"));
       }},
      {"category colour", 50,
       [](Connection& c, const std::string& s, TextLimits&) {
         repo::create_category(c, Category::create("C", CategoryType::Expense, s));
       }},
      {"rule pattern", 500,
       [](Connection& c, const std::string& s, TextLimits&) {
         repo::create_category_rule(c, CategoryRule::create("cat_expense_dining", s, "payee"));
       }},
      {"budget name", 500,
       [](Connection& c, const std::string& s, TextLimits&) {
         repo::create_budget(c, Budget::create(s, "cat_expense_dining", dec("10"),
                                               BudgetPeriod::Monthly, day("2024-01-01")));
       }},
      {"goal name", 500,
       [](Connection& c, const std::string& s, TextLimits&) {
         repo::create_goal(c, SavingsGoal::create(s, GoalType::Savings, dec("10")));
       }},
      {"setting key", 200,
       [](Connection& c, const std::string& s, TextLimits&) { repo::set_setting(c, s, "v"); }},
      {"setting value", 65536,
       [](Connection& c, const std::string& s, TextLimits&) { repo::set_setting(c, "k", s); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // Characters, not bytes: "é" is two bytes.
    std::string longest;
    // Alternating the two gives fewer characters than bytes: for the currency's 10, five "é" and
    // five "x" make 10 characters in 15 bytes, which a byte count would refuse.
    for (size_t i = 0; i < c.limit; ++i) longest += i % 2 == 0 ? "é" : "x";
    with([&](Connection& conn) { c.write(conn, longest, *this); });
    // The full-length text went in without an error just before, so the extra character is the
    // only cause.
    const DatabaseError e =
        error_of([&] { with([&](Connection& conn) { c.write(conn, longest + "x", *this); }); });
    EXPECT_EQ(e.kind(), DatabaseError::Kind::InvalidData);
    EXPECT_EQ(std::string(e.what()), std::string("Invalid data: the ") + c.field +
                                         " may be at most " + std::to_string(c.limit) +
                                         " characters long");
  }
}

TEST_F(TextLimits, UpdatesAndTheBulkWriterAreHeldToTheSameLimits) {
  const std::string too_long(501, 'x');
  // A copy with the same id, so the update aims at the stored account while account_ keeps its
  // valid name.
  Account renamed = account_;
  renamed.name = too_long;
  models::Transaction long_description = transaction();
  long_description.description = too_long;
  const std::function<void(Connection&)> writes[] = {
      [&](Connection& c) { repo::update_account(c, renamed); },
      [&](Connection& c) { repo::TransactionInserter(c).insert(long_description); },
      [&](Connection& c) {
        // The short description is stored first, so the refusal can come only from the update.
        models::Transaction t = transaction();
        repo::create_transaction(c, t);
        t.description = too_long;
        repo::update_transaction(c, t);
      },
  };
  for (const auto& write : writes)
    EXPECT_EQ(error_of([&] { with(write); }).kind(), DatabaseError::Kind::InvalidData);
  EXPECT_EQ(one("SELECT name FROM accounts"), "Checking");
  // The third write leaves its valid "Lunch" row in place, so the count looks for long
  // descriptions and not for an empty table.
  EXPECT_EQ(one("SELECT COUNT(*) FROM transactions WHERE length(description) > 500"), "0");
}

// Each record's texts as its field table declares them, in the order they
// are checked: every text filled past every limit is cut to each limit, one
// cut a text; the first of them is the one a write is refused for.
TEST(TextLimitTables, EachStoredRecordCutsAndRefusesEveryLimitedTextItDeclares) {
  using namespace models;
  using Cuts = std::vector<std::pair<std::string, size_t>>;
  // One character over the limit for notes, the largest one in the lists below, so it is too long
  // for every limited text.
  const std::string huge(limits::kNotes + 1, 'x');
  // The record is taken by value, so cutting it leaves the caller's copy alone. The refusal has to
  // be tested before the cut, which shortens the texts in place. The expected list must not be
  // empty and must follow the checking order, as its first entry is the one the refusal names.
  auto check = [](auto record, const Cuts& expected) {
    const DatabaseError refused = error_of([&] { repo::require_text_limits(record); });
    EXPECT_TRUE(refused.refuses_write());
    EXPECT_EQ(refused.detail(), repo::text_too_long(expected[0].first, expected[0].second));
    Cuts cuts;
    for (const repo::TextCut& c : repo::cut_to_text_limits(record))
      cuts.emplace_back(c.field, c.limit);
    // The whole list is compared, so an extra cut fails as a missing one does.
    EXPECT_EQ(cuts, expected);
    repo::require_text_limits(record);  // passes once cut
  };

  Account a;
  a.name = a.currency = huge;
  a.institution = a.account_number_last4 = huge;
  a.id = huge;  // an id has no limit here
  check(a, {{"account name", 500},
            {"currency", 10},
            {"institution", 500},
            {"account number's last digits", 50}});
  Transaction t;
  t.description = huge;
  // imported_id is filled as well but is not in the list, so no cut is expected for it.
  t.payee = t.notes = t.imported_id = huge;
  check(t, {{"description", 500}, {"payee", 500}, {"notes", 10000}});
  // Colours are held to 50 characters and icons to 100, here and for goals.
  Category c;
  c.name = c.color = huge;
  c.icon = huge;
  check(c, {{"category name", 500}, {"category colour", 50}, {"category icon", 100}});
  CategoryRule r;
  r.pattern = r.field = huge;
  check(r, {{"rule pattern", 500}, {"rule field", 50}});
  Budget b;
  b.name = huge;
  check(b, {{"budget name", 500}});
  SavingsGoal g;
  g.name = g.color = huge;
  g.icon = g.notes = huge;
  check(g, {{"goal name", 500}, {"goal colour", 50}, {"goal icon", 100}, {"goal notes", 10000}});
  // A recurring item shares the field names and limits of a transaction's description and payee.
  RecurringTransaction rt;
  rt.description = huge;
  rt.payee = huge;
  check(rt, {{"description", 500}, {"payee", 500}});
}

}  // namespace
}  // namespace vk::database::testing
