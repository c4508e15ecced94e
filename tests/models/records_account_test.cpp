/*
 * Checks how account requests and stored accounts are read, applied and written. A create request
 * becomes an Account through from_request, an update request changes an existing one through
 * apply_to, and the results are compared as fields or as exact JSON. The balance cases matter
 * most: the stored balance is derived from the starting balance, so an update has to move the
 * starting balance to make a requested balance last.
 */
#include <gtest/gtest.h>

#include "models/account.h"
#include "records_support.h"

namespace vk::models {
namespace {

using namespace testing;

// The fixture holds the clock still, which lets the written timestamps be compared as literal
// text.
class AccountTest : public FixedClock {};

TEST_F(AccountTest, CreateRequestBalanceKeys) {
  struct Case {
    const char* text;
    const char* starting_balance;
  };
  // The two keys fill one field, and a missing or null value gives zero. A quoted amount keeps its
  // scale, while the bare number 12.50 is written as 12.5.
  const Case cases[] = {
      {R"({"name":"A","account_type":"savings","balance":"250.00"})", "250.00"},
      {R"({"name":"A","account_type":"savings","starting_balance":"250.00"})", "250.00"},
      {R"({"name":"A","account_type":"savings","starting_balance":12.50})", "12.5"},
      {R"({"name":"A","account_type":"savings"})", "0"},
      {R"({"name":"A","account_type":"savings","balance":null})", "0"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.text);
    Account a = Account::from_request(from_json<CreateAccountRequest>(tc.text));
    EXPECT_EQ(a.starting_balance.to_string(), tc.starting_balance);
    // A new account has no transactions yet, so both amounts start out equal.
    EXPECT_EQ(a.balance.to_string(), tc.starting_balance);
  }
  // Because the keys are two names for one field, sending both is refused rather than letting one
  // win.
  EXPECT_EQ(refusal<CreateAccountRequest>(
                R"({"name":"A","account_type":"cash","balance":"1","starting_balance":"2"})"),
            "duplicate field `starting_balance`");
}

TEST_F(AccountTest, CreateRequestCurrencyAndType) {
  auto make = [](const char* text) {
    return Account::from_request(from_json<CreateAccountRequest>(text));
  };
  EXPECT_EQ(make(R"({"name":"A","account_type":"cash"})").currency, "USD");
  EXPECT_EQ(make(R"({"name":"A","account_type":"cash","currency":null})").currency, "USD");
  // An empty currency is a value of its own and is kept. The default applies where the key is
  // missing or null.
  EXPECT_EQ(make(R"({"name":"A","account_type":"cash","currency":""})").currency, "");
  EXPECT_EQ(make(R"({"name":"A","account_type":"cash","currency":"EUR"})").currency, "EUR");

  EXPECT_EQ(refusal<CreateAccountRequest>(R"({"name":"A","account_type":"Checking"})"),
            "unknown variant `Checking`, expected one of `checking`, `savings`, `credit_card`, "
            "`cash`, `investment`, `loan`, `other`");
  EXPECT_EQ(refusal<CreateAccountRequest>(R"({"account_type":"cash"})"), "missing field `name`");
}

TEST_F(AccountTest, WritesAllTwelveKeysInOrder) {
  Account a = Account::from_request(from_json<CreateAccountRequest>(
      R"({"name":"Visa","account_type":"credit_card","balance":"-20.10"})"));
  // Set by hand so that the whole text below can be compared.
  a.id = "acc-1";
  // Absent optional texts are written as null, so the twelve keys are there whether or not they
  // hold a value.
  EXPECT_EQ(to_json(a),
            R"({"id":"acc-1","name":"Visa","account_type":"credit_card",)"
            R"("starting_balance":"-20.10","balance":"-20.10","currency":"USD",)"
            R"("institution":null,"account_number_last4":null,"is_active":true,)"
            R"("created_at":"2024-03-05T14:07:09.250Z","updated_at":"2024-03-05T14:07:09.250Z",)"
            R"("row_version":1})");
}

TEST_F(AccountTest, ReadsTheBackupForm) {
  const char* full =
      R"({"id":"a","name":"","account_type":"loan","starting_balance":"1.0","balance":"2",)"
      R"("currency":"GBP","institution":"Bank","account_number_last4":"12345","is_active":false,)"
      R"("created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:06Z","row_version":4})";
  // Reading does not tidy the data: the scale of "1.0", the empty name and the five-digit last4
  // come back as they were.
  EXPECT_EQ(to_json(from_json<Account>(full)), full);

  // Leaves out both balances, the row version and the optional texts. These have fallbacks, while
  // the currency does not, as the refusal further down shows.
  Account a = from_json<Account>(
      R"({"id":"a","name":"n","account_type":"cash","currency":"USD","is_active":true,)"
      R"("created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:05Z"})");
  EXPECT_EQ(a.row_version, 1);
  EXPECT_EQ(a.starting_balance.to_string(), "0");
  EXPECT_EQ(a.balance.to_string(), "0");

  EXPECT_EQ(refusal<Account>(R"({"id":"a","name":"n","account_type":"cash","is_active":true,)"
                             R"("created_at":"2024-01-02T03:04:05Z",)"
                             R"("updated_at":"2024-01-02T03:04:05Z"})"),
            "missing field `currency`");
  EXPECT_EQ(refusal<Account>(R"(["a","n","cash"])"),
            "invalid length 3, expected struct Account with 12 elements");
  EXPECT_EQ(refusal<UpdateAccountRequest>(R"("a")"),
            "invalid type: string \"a\", expected struct UpdateAccountRequest");
}

// The store derives balance = starting_balance + movement of the transactions.
// Each case starts from an account opened at 100 whose transactions add 50.
TEST_F(AccountTest, BalanceUpdatesLandOnTheRequestedBalance) {
  struct Case {
    const char* request;
    const char* starting_balance;  // right after apply_to
    const char* balance;           // right after apply_to
    const char* read_back;         // what the store derives afterwards
  };
  // In the first row the balance has to rise from 150 to 200, so the starting balance rises by the
  // same 50, from 100 to 150. Adding the movement of 50 then reads back 200. With starting_balance
  // alone, the balance stays at 150 until it is derived again as 120 + 50 = 170.
  const Case cases[] = {
      {R"({"id":"a","balance":"200"})", "150", "200", "200"},
      {R"({"id":"a","balance":"200.00"})", "150.00", "200.00", "200.00"},
      {R"({"id":"a","starting_balance":"120"})", "120", "150", "170"},
      // Both keys: the requested balance is what the user sees afterwards.
      {R"({"id":"a","starting_balance":"120","balance":"200"})", "150", "200", "200"},
      {R"({"id":"a","starting_balance":"0","balance":"-5.5"})", "-55.5", "-5.5", "-5.5"},
      {R"({"id":"a","starting_balance":"120","balance":null})", "120", "150", "170"},
  };
  const Decimal movement = dec("50");
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.request);
    Account a = Account::create("A", AccountType::Checking);
    a.starting_balance = dec("100");
    a.balance = dec("150");
    from_json<UpdateAccountRequest>(tc.request).apply_to(a);
    EXPECT_EQ(a.starting_balance.to_string(), tc.starting_balance);
    EXPECT_EQ(a.balance.to_string(), tc.balance);
    // Stands in for the store's derivation, which is what the user would see at the next read.
    EXPECT_EQ((a.starting_balance + movement).to_string(), tc.read_back);
  }
}

TEST_F(AccountTest, BalanceOverflowLeavesTheAccountUnchanged) {
  Account a = Account::create("A", AccountType::Checking);
  a.starting_balance = dec("79228162514264337593543950335");  // the largest amount
  a.balance = dec("0");
  const std::string before = to_json(a);
  // Going from balance 0 to 1 would add 1 to a starting balance that is already the largest
  // amount. The new name is there to show that nothing is assigned before the sum has succeeded.
  UpdateAccountRequest r = from_json<UpdateAccountRequest>(R"({"id":"a","name":"B","balance":1})");
  EXPECT_THROW(r.apply_to(a), DecimalError);
  EXPECT_EQ(to_json(a), before);
}

TEST_F(AccountTest, UpdateReplacesOnlyGivenFields) {
  Account a = Account::create("A", AccountType::Checking);
  a.institution = "Bank";
  a.account_number_last4 = "1234";
  // Differs from what a new account gets, so an update that reset the flag would be noticed.
  a.is_active = false;
  const std::string before = to_json(a);

  // Null means the same as a missing key here: the institution is kept, not cleared.
  from_json<UpdateAccountRequest>(R"({"id":"a","institution":null,"currency":null})").apply_to(a);
  EXPECT_EQ(to_json(a), before);

  // An empty text does replace the institution, which makes it the way to blank one. The id and
  // row_version in the request are not copied to the account, as the last two checks show.
  from_json<UpdateAccountRequest>(
      R"({"id":"zzz","name":"B","account_type":"investment","currency":"CHF",)"
      R"("institution":"","account_number_last4":"9","is_active":true,"row_version":8})")
      .apply_to(a);
  EXPECT_EQ(a.name, "B");
  EXPECT_EQ(a.account_type, AccountType::Investment);
  EXPECT_EQ(a.currency, "CHF");
  EXPECT_EQ(a.institution, "");
  EXPECT_EQ(a.account_number_last4, "9");
  EXPECT_TRUE(a.is_active);
  EXPECT_NE(a.id, "zzz");
  EXPECT_EQ(a.row_version, 1);
}

}  // namespace
}  // namespace vk::models
