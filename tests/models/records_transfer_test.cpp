/*
 * Checks the JSON forms of a transfer: decoding the request from an object or an array, and
 * encoding the result that names both transactions and their pair. Refusals are compared by exact
 * message.
 */
#include <gtest/gtest.h>

#include "models/transfer.h"
#include "records_support.h"

namespace vk::models {
namespace {

using namespace testing;

TEST(TransferRequestTest, Decoding) {
  CreateTransferRequest a = from_json<CreateTransferRequest>(
      R"({"from_account_id":"x","to_account_id":"x","amount":25.5,"date":"2024-03-05"})");
  EXPECT_EQ(a.from_account_id, a.to_account_id);  // refused by the operation, not here
  // The scale follows the input: the number 25.5 stays "25.5", while the string "25.50" below
  // keeps its zero.
  EXPECT_EQ(a.amount.to_string(), "25.5");
  EXPECT_FALSE(a.description);
  EXPECT_FALSE(a.notes);

  CreateTransferRequest b = from_json<CreateTransferRequest>(
      R"({"from_account_id":"x","to_account_id":"y","amount":"25.50","date":"2024-03-05",)"
      R"("description":null,"notes":"rent share"})");
  EXPECT_EQ(b.amount.to_string(), "25.50");
  EXPECT_FALSE(b.description);
  EXPECT_EQ(b.notes, "rent share");

  // Elements are read by position, with null standing for unset notes. The negative amount is not
  // refused at this stage.
  CreateTransferRequest c =
      from_json<CreateTransferRequest>(R"(["x","y","-1","2024-03-05","d",null])");
  EXPECT_EQ(c.description, "d");
  EXPECT_EQ(c.amount.to_string(), "-1");

  struct Case {
    const char* text;
    const char* message;
  };
  // The last case leaves out only notes, which may be missing in object form, yet an array must
  // hold all six elements.
  const Case cases[] = {
      {R"({"from_account_id":"x","to_account_id":"y","amount":"1"})", "missing field `date`"},
      {R"({"from_account_id":"x","to_account_id":"y","date":"2024-03-05"})",
       "missing field `amount`"},
      {R"({"from_account_id":1,"to_account_id":"y","amount":"1","date":"2024-03-05"})",
       "invalid type: integer `1`, expected a string"},
      {R"(["x","y","1","2024-03-05",null])",
       "invalid length 5, expected struct CreateTransferRequest with 6 elements"},
  };
  for (const auto& tc : cases) EXPECT_EQ(refusal<CreateTransferRequest>(tc.text), tc.message);
}

TEST(TransferResultTest, WritesItsThreeKeys) {
  // Aggregate initialization depends on member order, so swapping members in the struct would put
  // the ids under the wrong keys.
  TransferResult r{"t-from", "t-to", "pair"};
  EXPECT_EQ(to_json(r), R"({"from_transaction_id":"t-from","to_transaction_id":"t-to",)"
                        R"("transfer_pair_id":"pair"})");
}

}  // namespace
}  // namespace vk::models
