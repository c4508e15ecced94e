/*
 * Checks the life of a transaction record: built from a create request, changed by an update
 * request, and read back from its full JSON form. Requests are decoded from literal text, then
 * handed to from_request or apply_to, and the record is compared by field or as encoded text.
 * Refusals are compared by their exact message, so a changed wording or variant order in the
 * decoder shows up here.
 */
#include <gtest/gtest.h>

#include "models/transaction.h"
#include "records_support.h"

namespace vk::models {
namespace {

using namespace testing;

// Every test starts with the clock at kNow; a test may replace it, since the next SetUp puts it
// back.
class TransactionTest : public FixedClock {};

// Holds just the five keys a create request is given at minimum here. A zero amount, an empty
// description and a leap day are all accepted.
constexpr const char* kCreate =
    R"({"account_id":"acc","transaction_type":"expense","amount":"0.00","date":"2024-02-29",)"
    R"("description":""})";

TEST_F(TransactionTest, FromRequestWritesAllNineteenKeys) {
  Transaction t = Transaction::from_request(from_json<CreateTransactionRequest>(kCreate));
  EXPECT_EQ(t.created_at, t.updated_at);
  t.id = "t1";
  // Comparing the whole text pins the key order, the nulls written for unset fields, the default
  // status "cleared" and the scale of "0.00".
  EXPECT_EQ(to_json(t),
            R"({"id":"t1","account_id":"acc","transaction_type":"expense","amount":"0.00",)"
            R"("date":"2024-02-29","description":"","category_id":null,"payee":null,)"
            R"("notes":null,"status":"cleared","is_split":false,"parent_transaction_id":null,)"
            R"("recurring_id":null,"transfer_account_id":null,"transfer_pair_id":null,)"
            R"("imported_id":null,"created_at":"2024-03-05T14:07:09.250Z",)"
            R"("updated_at":"2024-03-05T14:07:09.250Z","row_version":1})");
}

TEST_F(TransactionTest, FromRequestCopiesTheOptionalFields) {
  Transaction t = Transaction::from_request(from_json<CreateTransactionRequest>(
      R"({"account_id":"acc","transaction_type":"transfer","amount":-3,"date":"2024-01-01",)"
      R"("description":"x","category_id":"c","payee":"p","notes":"n","status":null,)"
      R"("transfer_account_id":"acc2","parent_transaction_id":"t0","recurring_id":"r",)"
      R"("transfer_pair_id":"pp","imported_id":"i","is_split":true})"));
  // A negative amount passes through unchanged; neither decoding nor from_request rejects the
  // sign.
  EXPECT_EQ(t.amount.to_string(), "-3");
  // A null status falls back to cleared, just as a missing one does.
  EXPECT_EQ(t.status, TransactionStatus::Cleared);
  EXPECT_EQ(t.category_id, "c");
  EXPECT_EQ(t.payee, "p");
  EXPECT_EQ(t.notes, "n");
  EXPECT_EQ(t.transfer_account_id, "acc2");
  EXPECT_EQ(t.parent_transaction_id, "t0");
  // A create request never sets these.
  EXPECT_FALSE(t.recurring_id);
  EXPECT_FALSE(t.transfer_pair_id);
  EXPECT_FALSE(t.imported_id);
  EXPECT_FALSE(t.is_split);

  // A status that is given wins over the default.
  Transaction v = Transaction::from_request(from_json<CreateTransactionRequest>(
      R"({"account_id":"a","transaction_type":"income","amount":1,"date":"2024-01-01",)"
      R"("description":"d","status":"void"})"));
  EXPECT_EQ(v.status, TransactionStatus::Void);
}

TEST_F(TransactionTest, CreateRequestRefusals) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The first case shows that the unknown key "type" is passed over and the error names the
  // missing field instead. A decimal comma and a date with slashes are refused rather than
  // reinterpreted. The array form needs all 11 positions, so 10 are refused.
  const Case cases[] = {
      {R"({"account_id":"a","type":"income","amount":1,"date":"2024-01-01","description":"d"})",
       "missing field `transaction_type`"},
      {R"({"account_id":"a","transaction_type":"Income","amount":1,"date":"2024-01-01",)"
       R"("description":"d"})",
       "unknown variant `Income`, expected one of `income`, `expense`, `transfer`"},
      {R"({"account_id":"a","transaction_type":"income","amount":"12,50","date":"2024-01-01",)"
       R"("description":"d"})",
       "invalid value: string \"12,50\", expected a Decimal type representing a fixed-point "
       "number"},
      {R"({"account_id":"a","transaction_type":"income","amount":1,"date":"2024/01/01",)"
       R"("description":"d"})",
       "input contains invalid characters"},
      {R"(["a","income",1,"2024-01-01","d",null,null,null,null,null])",
       "invalid length 10, expected struct CreateTransactionRequest with 11 elements"},
  };
  for (const auto& tc : cases) EXPECT_EQ(refusal<CreateTransactionRequest>(tc.text), tc.message);
}

TEST_F(TransactionTest, UpdateReplacesPresentFieldsOnly) {
  Transaction t = Transaction::create("acc", TransactionType::Expense, dec("5.00"),
                                      day("2024-01-01"), "Coffee");
  // The optional fields get values that differ from their defaults, so an update that wrongly
  // cleared one would change the text saved in "before".
  t.category_id = "c";
  t.payee = "Cafe";
  t.notes = "n";
  t.is_split = true;
  t.parent_transaction_id = "p";
  t.transfer_account_id = "acc2";
  const std::string before = to_json(t);

  // The id in an update does not overwrite the record's own; the unchanged text proves it.
  from_json<UpdateTransactionRequest>(R"({"id":"x"})").apply_to(t);
  EXPECT_EQ(to_json(t), before);
  // Nulls leave fields as they are, so an update cannot clear category_id, payee or notes back to
  // null. The other keys here, such as transfer_account_id and created_at, have no effect even
  // with a value.
  from_json<UpdateTransactionRequest>(
      R"({"id":"x","category_id":null,"payee":null,"notes":null,"amount":null,)"
      R"("transfer_account_id":"zz","parent_transaction_id":"zz","recurring_id":"zz",)"
      R"("imported_id":"zz","created_at":"2020-01-01T00:00:00Z"})")
      .apply_to(t);
  EXPECT_EQ(to_json(t), before);

  // Moving the clock after the record was created is what gives the updated_at check below its
  // meaning: if apply_to stamped the record, it would read 2025 instead of kNow.
  Timestamp::set_clock([] { return ts("2025-01-01T00:00:00Z"); });
  from_json<UpdateTransactionRequest>(
      R"({"id":"x","account_id":"acc9","transaction_type":"income","amount":"7.10",)"
      R"("date":"2024-02-29","description":"Tea","category_id":"c2","payee":"","notes":"m",)"
      R"("status":"reconciled","is_split":false})")
      .apply_to(t);
  EXPECT_EQ(t.account_id, "acc9");
  EXPECT_EQ(t.transaction_type, TransactionType::Income);
  EXPECT_EQ(t.amount.to_string(), "7.10");
  EXPECT_EQ(t.date, day("2024-02-29"));
  EXPECT_EQ(t.description, "Tea");
  EXPECT_EQ(t.category_id, "c2");
  // An empty string is a present value, so it replaces "Cafe".
  EXPECT_EQ(t.payee, "");
  EXPECT_EQ(t.notes, "m");
  EXPECT_EQ(t.status, TransactionStatus::Reconciled);
  // False also counts as present and turns off the flag set to true above.
  EXPECT_FALSE(t.is_split);
  EXPECT_EQ(t.updated_at, ts(kNow));  // the store stamps the update
  EXPECT_EQ(t.parent_transaction_id, "p");
}

TEST_F(TransactionTest, ReadsTheBackupForm) {
  // The text must follow the writer's own key order and number format, because the round trip is
  // compared as a string. The six-digit fraction in updated_at checks that microseconds survive.
  const char* full =
      R"({"id":"t","account_id":"a","transaction_type":"transfer","amount":"10.50",)"
      R"("date":"2024-03-01","description":"Transfer to B","category_id":"c","payee":"p",)"
      R"("notes":"n","status":"pending","is_split":true,"parent_transaction_id":"pt",)"
      R"("recurring_id":"r","transfer_account_id":"b","transfer_pair_id":"pair",)"
      R"("imported_id":"imp","created_at":"2024-03-01T10:00:00Z",)"
      R"("updated_at":"2024-03-02T10:00:00.000001Z","row_version":3})";
  EXPECT_EQ(to_json(from_json<Transaction>(full)), full);

  // 18 positions: the last one, row_version, falls back to 1.
  Transaction t = from_json<Transaction>(
      R"(["t","a","income",1,"2024-03-01","d",null,null,null,"cleared",false,null,null,null,)"
      R"(null,null,"2024-03-01T10:00:00Z","2024-03-01T10:00:00Z"])");
  EXPECT_EQ(t.row_version, 1);
  // With 17 positions the array ends at created_at, and updated_at has no fallback. The message
  // still names the full 19 elements, not the 18 that would be enough.
  EXPECT_EQ(refusal<Transaction>(
                R"(["t","a","income",1,"2024-03-01","d",null,null,null,"cleared",false,null,)"
                R"(null,null,null,null,"2024-03-01T10:00:00Z"])"),
            "invalid length 17, expected struct Transaction with 19 elements");

  // The closing brace is left off so that each case below can append its own last keys.
  const std::string head =
      R"({"id":"t","account_id":"a","transaction_type":"income","amount":1,"date":"2024-03-01",)"
      R"("description":"d","created_at":"2024-03-01T10:00:00Z",)"
      R"("updated_at":"2024-03-01T10:00:00Z")";
  EXPECT_EQ(from_json<Transaction>(head + R"(,"status":"void","is_split":false})").row_version, 1);
  // A stored record must state its status and is_split, unlike a create request, where a missing
  // status becomes cleared.
  EXPECT_EQ(refusal<Transaction>(head + R"(,"is_split":false})"), "missing field `status`");
  EXPECT_EQ(refusal<Transaction>(head + R"(,"status":"void"})"), "missing field `is_split`");
}

}  // namespace
}  // namespace vk::models
