// The category and rule operations, and the two bulk categorisations, run
// through dispatch: their areas and access, versions and stamps, notices,
// leases and refusals.
#include <gtest/gtest.h>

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

// Builds the text a notice is expected to have, with the members in alphabetical order, because
// the tests compare whole strings. For example, a changed rule r1 gives
// {"area":"structure","kind":"record_changed","record_id":"r1","record_kind":"rule"}. The values
// are pasted in without JSON escaping, so pass plain ids.
std::string notice(const std::string& kind, const std::string& area, const std::string& record,
                   const std::string& id) {
  return R"({"area":")" + area + R"(","kind":")" + kind + R"(","record_id":")" + id +
         R"(","record_kind":")" + record + R"("})";
}
std::string category_changed(const std::string& id) {
  return notice("record_changed", "structure", "category", id);
}
// The bulk categorisations announce the record id "*" in place of the ids they touched, so two
// updated transactions still make one notice.
const std::string kAllTransactions = notice("record_changed", "money", "transaction", "*");

// Fixture for calls made as different people. Ana may write both areas, so she runs the bulk
// changes. Bo may write Structure but holds nothing for Money, and serves as a second writer whose
// id can be told apart from the creator's in the stamps.
struct StructureOps : vk::boundary::testing::CheckedOperations {
  Actor ana = person("u-ana", "Ana",
                     Grants{{Area::Structure, Access::Write}, {Area::Money, Access::Write}});
  Actor bo = person("u-bo", "Bo", Grants{{Area::Structure, Access::Write}});
  // Numbers the accounts made by new_transaction, so that each gets its own name: "Acct 1", then
  // "Acct 2".
  int accounts = 0;

  // Goes through the real create operation, so the category comes back stamped at version 2, a
  // notice has been sent and the category leases of the given actor have ended. Tests that count
  // notices must therefore read the sequence number after calling this.
  std::string new_category(const Actor& a, const std::string& name) {
    return ok(
        a, "create_category",
        {{"request", {{"name", name}, {"category_type", "expense"}, {"color", "#abcdef"}}}})["id"];
  }
  // A transaction written straight through the money operations.
  std::string new_transaction(const std::string& description, const char* payee = nullptr) {
    // Each transaction gets a fresh account. Both are created as the local owner, which is why
    // later stamp checks expect "local" and why a new transaction starts at version 2.
    std::string account =
        ok(local, "create_account",
           {{"request",
             {{"name", "Acct " + std::to_string(++accounts)}, {"account_type", "cash"}}}})["id"];
    Json request = {{"account_id", account},
                    {"transaction_type", "expense"},
                    {"amount", "4"},
                    {"date", "2024-05-01"},
                    {"description", description}};
    // Without a payee the member is left out of the request altogether, not sent as null.
    if (payee) request["payee"] = payee;
    return ok(local, "create_transaction", {{"request", request}})["id"];
  }
};

}  // namespace

// Each operation is called by someone who may write the other area, so a refusal can come just
// from the missing grant. The arguments are an empty object, which several of these operations
// could not read. Getting Denied and not Invalid shows that access is checked before the arguments
// are.
TEST_F(StructureOps, CategoriesAndRulesAreStructureTheBulkChangesAreMoney) {
  Actor structure_only = person("u-s", "Sam", Grants{{Area::Structure, Access::Write}});
  Actor money_only = person("u-m", "Mia", Grants{{Area::Money, Access::Write}});
  struct Case {
    const char* op;
    Area area;
    Access needed;
  } cases[] = {
      {"get_categories", Area::Structure, Access::Read},
      {"get_category", Area::Structure, Access::Read},
      {"create_category", Area::Structure, Access::Write},
      {"update_category", Area::Structure, Access::Write},
      {"delete_category", Area::Structure, Access::Write},
      {"get_category_rules", Area::Structure, Access::Read},
      {"get_user_category_rules", Area::Structure, Access::Read},
      {"create_category_rule", Area::Structure, Access::Write},
      {"delete_user_category_rule", Area::Structure, Access::Write},
      {"auto_categorize_transactions", Area::Money, Access::Write},
      {"batch_categorize_transactions", Area::Money, Access::Write},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    // A Money operation is tried by Sam, who holds Structure, and a Structure operation by Mia,
    // who holds Money.
    const Actor& outsider = c.area == Area::Money ? structure_only : money_only;
    BoundaryError e = refused(outsider, c.op, Json::object());
    EXPECT_EQ(e.kind(), ErrorKind::Denied);
    EXPECT_EQ(e.area(), c.area);
    EXPECT_EQ(e.needed(), c.needed);
    EXPECT_EQ(e.held(), Access::None);
  }
  EXPECT_EQ(refused(structure_only, "auto_categorize_transactions").sentence(),
            "Sam needs write access to Money to do that, but currently has no access.");
}

TEST_F(StructureOps, ACategoryIsStampedAndItsVersionCountsEveryWrite) {
  // Taken before the first write, so the list at the end covers the create, the update and the
  // delete.
  uint64_t seq = budget.seq();
  Json created = ok(
      ana, "create_category",
      {{"request",
        {{"name", "Pets"}, {"category_type", "expense"}, {"color", "#112233"}, {"icon", "paw"}}}});
  std::string id = created["id"];
  // The insert stores version 1 and the stamp is a second write to the row, so the reply already
  // shows 2. A client must send this number back as its expected version.
  EXPECT_EQ(created["row_version"], 2);
  EXPECT_EQ(created["is_system"], false);
  EXPECT_EQ(stored("categories", id), (Stored{2, "u-ana", "u-ana"}));

  Json updated = ok(bo, "update_category",
                    {{"request", {{"id", id}, {"name", "Animals"}}}, {"expected_row_version", 2}});
  // The change and its stamp cost one version each: 2, 3, 4. The creator stays Ana while the last
  // writer becomes Bo.
  EXPECT_EQ(updated["row_version"], 4);
  EXPECT_EQ(updated["name"], "Animals");
  EXPECT_EQ(stored("categories", id), (Stored{4, "u-ana", "u-bo"}));
  EXPECT_EQ(ok(bo, "get_category", {{"id", id}}), updated);

  EXPECT_EQ(ok(bo, "delete_category", {{"id", id}}), Json({{"deleted", true}}));
  // A delete is one unstamped write, so the version goes from 4 to 5 and not to 6. Bo was already
  // the last writer, so it is the version that shows the missing stamp.
  EXPECT_EQ(stored("categories", id), (Stored{5, "u-ana", "u-bo"}));
  // The row outlives its deletion: it can still be fetched by id and is marked inactive.
  EXPECT_EQ(ok(bo, "get_category", {{"id", id}})["is_active"], false);

  // One notice for each of the three writes. No record_freed notice appears because neither writer
  // held a category lease.
  EXPECT_EQ(
      budget.notices_after(seq),
      (std::vector<std::string>{category_changed(id), category_changed(id), category_changed(id)}));
}

TEST_F(StructureOps, TheVersionGuardOfTheCategoryUpdate) {
  std::string id = new_category(local, "Pets");  // version 2
  // The rows run in order against one category. The stale row leaves it at version 2, the text "1"
  // is not an integer and so is not checked, taking it to 4, and 1.0 is not checked either, taking
  // it to 6. For an id that does not exist, an integer version makes the guard answer that the
  // category was deleted, while leaving the version out lets the update reach the store, which
  // reports "Record not found".
  struct Case {
    std::string id;
    Json expected;
    const char* outcome;  // "ok", or the refusal's kind
    const char* sentence;
  } cases[] = {
      {id, 1, "stale",
       "This category was changed by someone else while you were editing it (you started from "
       "version 1, it is now version 2). Reopen it to see their changes."},
      {"nope", 2, "invalid", "That category has been deleted."},
      {"nope", nullptr, "internal", "Record not found"},
      {id, "1", "ok", ""},
      {id, 1.0, "ok", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.expected.dump());
    // Read afresh in each round, because the rows that succeed move the version on for the rows
    // after them.
    Stored before = stored("categories", c.id);
    uint64_t seq = budget.seq();
    Json args = {{"request", {{"id", c.id}, {"color", "#000000"}}}};
    // A null in the table means that the argument is not sent at all.
    if (!c.expected.is_null()) args["expected_row_version"] = c.expected;
    Response r = budget.call(registry, bo, "update_category", args);
    if (std::string(c.outcome) == "ok") {
      ASSERT_TRUE(r.is_ok()) << r.sentence();
      EXPECT_EQ(r.value()["row_version"], before.version + 2);
      continue;
    }
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(json_name(r.error()->kind()), c.outcome);
    EXPECT_EQ(r.sentence(), c.sentence);
    // A refused update must leave both the version and the stamps as they were, and must announce
    // nothing.
    EXPECT_EQ(stored("categories", c.id), before);
    EXPECT_TRUE(budget.notices_after(seq).empty());
  }
}

TEST_F(StructureOps, CategoryWritesEndTheWritersCategoryLeases) {
  auto& leases = budget.shared.leases();
  auto now = leases.now();
  // Bo holds two leases of different kinds, so the count shows whether a category write ends the
  // category lease alone.
  leases.acquire({"cat_expense_housing", LeaseKind::Category}, bo, now);
  leases.acquire({"acc-1", LeaseKind::Account}, bo, now);

  // A built-in category is left as it is, and the reply, the lease release
  // and the notice are those of any deletion.
  uint64_t seq = budget.seq();
  EXPECT_EQ(ok(bo, "delete_category", {{"id", "cat_expense_housing"}}), Json({{"deleted", true}}));
  // The change is announced before the lease that it ended.
  EXPECT_EQ(budget.notices_after(seq),
            (std::vector<std::string>{
                category_changed("cat_expense_housing"),
                notice("record_freed", "structure", "category", "cat_expense_housing")}));
  // The reply said deleted, yet the built-in category is still active. Callers cannot tell the two
  // outcomes apart from the reply.
  EXPECT_EQ(ok(bo, "get_category", {{"id", "cat_expense_housing"}})["is_active"], true);
  EXPECT_EQ(leases.size(), 1u);  // the account lease stays

  // The delete ended this lease, so it is taken again. Creating an unrelated category then ends it
  // too, because leases are released by writer and kind and not by the record written. The count
  // falls from 2 back to 1, the account lease.
  leases.acquire({"cat_expense_housing", LeaseKind::Category}, bo, now);
  new_category(bo, "Pets");
  EXPECT_EQ(leases.size(), 1u);
}

// These arguments can be read and Ana has the access, so the calls get as far as the store. Each
// one names a record that does not exist, and the store's own message becomes the sentence of an
// Internal refusal.
TEST_F(StructureOps, StoreFailuresAreInternal) {
  struct Case {
    const char* op;
    Json args;
    const char* sentence;
  } cases[] = {
      {"get_category", {{"id", "nope"}}, "Record not found"},
      {"create_category",
       {{"request",
         {{"name", "x"}, {"category_type", "expense"}, {"color", "#000"}, {"parent_id", "nope"}}}},
       "SQLite error: FOREIGN KEY constraint failed"},
      {"create_category_rule",
       {{"categoryId", "nope"}, {"pattern", "vet"}},
       "SQLite error: FOREIGN KEY constraint failed"},
      {"batch_categorize_transactions",
       {{"keyword", "vet"}, {"categoryId", "nope"}, {"matchUncategorizedOnly", false}},
       "Category not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    uint64_t seq = budget.seq();
    BoundaryError e = refused(ana, c.op, c.args);
    EXPECT_EQ(e.kind(), ErrorKind::Internal);
    EXPECT_EQ(e.sentence(), c.sentence);
    EXPECT_TRUE(budget.notices_after(seq).empty());
  }
  // A batch saves a rule unless told otherwise, so the empty list shows that the batch with the
  // unknown category stopped before saving one.
  EXPECT_EQ(ok(ana, "get_user_category_rules"), Json::array());
}

TEST_F(StructureOps, ArgumentsThatCannotBeReadAreInvalid) {
  // Argument names must match exactly: deleting a rule needs ruleId, and sending id counts as
  // leaving it out. The flag matchUncategorizedOnly has no default and does not accept the text
  // "yes", whereas saveRule may be omitted.
  struct Case {
    const char* op;
    Json args;
    const char* detail;  // the start of the reader's description
  } cases[] = {
      {"get_category", Json::object(), "missing field `id`"},
      {"create_category_rule", {{"categoryId", "c"}}, "missing field `pattern`"},
      {"delete_user_category_rule", {{"id", "r"}}, "missing field `ruleId`"},
      {"batch_categorize_transactions",
       {{"keyword", "vet"}, {"categoryId", "c"}},
       "missing field `matchUncategorizedOnly`"},
      {"batch_categorize_transactions",
       {{"keyword", "vet"}, {"categoryId", "c"}, {"matchUncategorizedOnly", "yes"}},
       "invalid type"},
      {"update_category", {{"request", {{"name", "x"}}}}, "missing field `id`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args.dump());
    BoundaryError e = refused(ana, c.op, c.args);
    EXPECT_EQ(e.kind(), ErrorKind::Invalid);
    // Compares the start of the sentence, so the reader may add detail after it, as it can
    // following "invalid type".
    EXPECT_TRUE(e.sentence().starts_with(
        std::string("Those details were not in the expected form: ") + c.detail))
        << e.sentence();
  }
  // The listings never read their arguments.
  for (const char* op : {"get_categories", "get_category_rules", "get_user_category_rules"})
    EXPECT_TRUE(budget.call(registry, ana, op, "not an object").is_ok()) << op;
}

// A rule made with create_category_rule is listed among the category rules but not among the
// user's own, and the delete operation for user rules does not touch it.
TEST_F(StructureOps, RulesMadeDirectlyAreNotTheUsersOwnAndCannotBeDeletedAsSuch) {
  std::string pets = new_category(local, "Pets");
  uint64_t seq = budget.seq();
  Json rule = ok(bo, "create_category_rule", {{"categoryId", pets}, {"pattern", "Vet Clinic"}});
  std::string id = rule["id"];
  // The request named neither field nor priority, so these are the defaults. The pattern keeps its
  // capitals here, unlike the one a batch saves.
  EXPECT_EQ(rule["field"], "description");
  EXPECT_EQ(rule["priority"], 0);
  EXPECT_EQ(rule["pattern"], "Vet Clinic");
  EXPECT_EQ(stored("category_rules", id), (Stored{2, "u-bo", "u-bo"}));
  EXPECT_EQ(budget.notices_after(seq),
            std::vector<std::string>{notice("record_changed", "structure", "rule", id)});

  Json rules = ok(bo, "get_category_rules");
  // Stops the test before back() is called on an empty list.
  ASSERT_FALSE(rules.empty());
  EXPECT_EQ(rules.back()["id"], id);  // priority 0 sorts last
  EXPECT_EQ(ok(bo, "get_user_category_rules"), Json::array());

  seq = budget.seq();
  // Finding no user rule with this id is a successful reply of false, not a refusal. Nothing was
  // written, so there is no notice and the rule stays at version 2.
  EXPECT_EQ(ok(bo, "delete_user_category_rule", {{"ruleId", id}}), Json({{"deleted", false}}));
  EXPECT_TRUE(budget.notices_after(seq).empty());
  EXPECT_EQ(stored("category_rules", id).version, 2);

  Json on_payee =
      ok(bo, "create_category_rule", {{"categoryId", pets}, {"pattern", "x"}, {"field", "payee"}});
  EXPECT_EQ(on_payee["field"], "payee");
}

// The keyword is matched without regard to case against the description of one transaction and the
// payee of another, while the third matches in neither. That gives the two updates expected below.
TEST_F(StructureOps, BatchCategorisationRewritesUnstampedAndSavesTheUsersRule) {
  std::string pets = new_category(local, "Pets");
  std::string by_text = new_transaction("PETSMART #12");
  std::string by_payee = new_transaction("Card payment", "Petsmart");
  std::string other = new_transaction("Coffee");

  uint64_t seq = budget.seq();
  Json result =
      ok(ana, "batch_categorize_transactions",
         {{"keyword", "PetSmart"}, {"categoryId", pets}, {"matchUncategorizedOnly", true}});
  // The request left saveRule out, and a rule was saved all the same, so omitting it means yes.
  EXPECT_EQ(result, Json({{"keyword", "PetSmart"}, {"rule_saved", true}, {"total_updated", 2}}));
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{kAllTransactions});
  // The batch writes each matching row once: 2 becomes 3, where a stamped update would reach 4.
  // Ana ran it, but the last writer is still the local owner.
  EXPECT_EQ(stored("transactions", by_text), (Stored{3, "local", "local"}));  // no stamp
  EXPECT_EQ(ok(ana, "get_transaction", {{"id", by_payee}})["category_id"], pets);
  EXPECT_EQ(ok(ana, "get_transaction", {{"id", other}})["category_id"], nullptr);

  Json mine = ok(ana, "get_user_category_rules");
  ASSERT_EQ(mine.size(), 1u);
  // The saved pattern is the keyword in lower case, not as it was typed.
  EXPECT_EQ(mine[0]["pattern"], "petsmart");
  EXPECT_EQ(mine[0]["category_name"], "Pets");

  // A batch that matches nothing still announces, and saves no rule.
  seq = budget.seq();
  result = ok(ana, "batch_categorize_transactions",
              {{"keyword", "zzz"},
               {"categoryId", pets},
               {"matchUncategorizedOnly", false},
               {"saveRule", true}});
  // The request asked for the rule to be saved, but with no matching transaction rule_saved comes
  // back false.
  EXPECT_EQ(result, Json({{"keyword", "zzz"}, {"rule_saved", false}, {"total_updated", 0}}));
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{kAllTransactions});

  // The user's own rule can be deleted, and that is announced.
  std::string rule_id = mine[0]["id"];
  seq = budget.seq();
  // Bo deletes a rule that Ana's batch saved. The user's own rules are thus shared by the people
  // using the budget, and deleting one takes Structure access, which Bo has without any for Money.
  EXPECT_EQ(ok(bo, "delete_user_category_rule", {{"ruleId", rule_id}}), Json({{"deleted", true}}));
  EXPECT_EQ(budget.notices_after(seq),
            std::vector<std::string>{notice("record_changed", "structure", "rule", rule_id)});
}

TEST_F(StructureOps, ABlankKeywordIsRefusedBeforeAnythingIsWritten) {
  std::string pets = new_category(local, "Pets");
  std::string txn = new_transaction("Coffee");
  // U+3000 is the ideographic space, which takes several bytes in UTF-8. The blank check must know
  // Unicode spaces, since a test for ASCII blanks would let this keyword through.
  for (const char* keyword : {"", "  \t", "\u3000"}) {
    SCOPED_TRACE(keyword);
    uint64_t seq = budget.seq();
    BoundaryError e =
        refused(ana, "batch_categorize_transactions",
                {{"keyword", keyword}, {"categoryId", pets}, {"matchUncategorizedOnly", false}});
    EXPECT_EQ(e.kind(), ErrorKind::Invalid);
    EXPECT_EQ(e.sentence(), "Enter a keyword to categorize by.");
    EXPECT_TRUE(budget.notices_after(seq).empty());
  }
  // The batch was not limited to uncategorized rows, so a keyword that got through could have
  // changed this transaction. Version 2 shows that nothing wrote to it after it was created.
  EXPECT_EQ(stored("transactions", txn).version, 2);
  EXPECT_EQ(ok(ana, "get_user_category_rules"), Json::array());
}

TEST_F(StructureOps, AutomaticCategorisationAnnouncesOnceEvenWhenNothingChanged) {
  uint64_t seq = budget.seq();
  // The arguments here are a bare text and not an object, which works because this operation does
  // not read them.
  EXPECT_EQ(ok(ana, "auto_categorize_transactions", "ignored"),
            Json({{"breakdown", Json::array()}, {"total_categorized", 0}}));
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{kAllTransactions});

  std::string pets = new_category(local, "Pets");
  ok(bo, "create_category_rule", {{"categoryId", pets}, {"pattern", "kibble"}});
  // The rule's pattern "kibble" is found inside "Kibblequux", so a match needs neither a whole
  // word nor the same case.
  std::string txn = new_transaction("Kibblequux 9");
  // Moved past the notices of the category, rule and transaction just created, leaving the single
  // one from the run itself.
  seq = budget.seq();
  Json result = ok(ana, "auto_categorize_transactions");
  EXPECT_EQ(result["total_categorized"], 1);
  EXPECT_EQ(result["breakdown"],
            Json::parse(R"([{"category_id":")" + pets + R"(","category_name":"Pets","count":1}])"));
  // As with the batch, one unstamped write: version 2 becomes 3 and the names stay those of the
  // local owner.
  EXPECT_EQ(stored("transactions", txn), (Stored{3, "local", "local"}));
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{kAllTransactions});
}
