/*
 * Checks how the JSON arguments of a call become a typed record, and how the expected row version
 * is picked out of them. decode_args reads an object by key or an array by position, guided by the
 * record's field table, and throws a BoundaryError of kind Invalid on a mismatch. refusal() turns
 * that exception into its sentence so that cases can be compared as text. expected_row_version
 * works on the raw JSON and gives an empty result instead of throwing.
 */
#include "boundary/arguments.h"

#include <gtest/gtest.h>

#include "models/account.h"

using namespace vk::boundary;
using vk::models::Json;

namespace {

// An argument record with a required text, a required number and an
// optional flag, like the records the handlers read.
struct Args {
  std::string id;
  int32_t count = 0;
  std::optional<bool> flag;
  // The order of this table sets the positions in the array form: id, count, flag. Its name,
  // "Args", appears in the error sentences, so renaming it changes the expected texts.
  static const vk::models::FieldTable<Args>& fields() {
    static const vk::models::FieldTable<Args> s("Args",
                                                {
                                                    vk::models::field("id", &Args::id),
                                                    vk::models::field("count", &Args::count),
                                                    vk::models::field("flag", &Args::flag),
                                                });
    return s;
  }
};

// Returns a marker text when nothing is thrown, so an accepted input fails the comparison.
// Exceptions of other types are not caught and fail the test.
std::string refusal(const Json& args) {
  try {
    decode_args<Args>(args);
  } catch (const BoundaryError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Invalid);
    return e.message();
  }
  return "(decoded)";
}

}  // namespace

TEST(DecodeArgs, ObjectAndArrayForms) {
  // Keys may come in any order, an unknown one is ignored, and the absent flag stays empty.
  auto from_object = decode_args<Args>(Json::parse(R"({"count":2,"id":"a","unknown":[1]})"));
  EXPECT_EQ(from_object.id, "a");
  EXPECT_EQ(from_object.count, 2);
  EXPECT_FALSE(from_object.flag);

  auto from_array = decode_args<Args>(Json::parse(R"(["b",3,true])"));
  EXPECT_EQ(from_array.id, "b");
  EXPECT_EQ(from_array.count, 3);
  EXPECT_EQ(from_array.flag, true);
}

TEST(DecodeArgs, MismatchesAreInvalidWithTheReadersDescription) {
  const std::string prefix = "Those details were not in the expected form: ";
  // An array of one value ends before the required count, and one of four has more values than the
  // record has fields.
  struct Case {
    const char* args;
    const char* detail;
  } cases[] = {
      {R"("a")", "invalid type: string \"a\", expected struct Args"},
      {"null", "invalid type: null, expected struct Args"},
      {R"({"id":"a"})", "missing field `count`"},
      {R"({"id":7,"count":1})", "invalid type: integer `7`, expected a string"},
      {R"({"Id":"a","count":1})", "missing field `id`"},  // keys match exactly
      {R"(["a"])", "invalid length 1, expected struct Args with 3 elements"},
      {R"(["a",1,true,4])", "invalid length 4, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(Json::parse(c.args)), prefix + c.detail) << c.args;
}

TEST(DecodeArgs, ReadsFinanceRecords) {
  // Records of the finance layer come through the same reader.
  auto req = decode_args<vk::models::CreateAccountRequest>(
      Json::parse(R"({"name":"Cash","account_type":"cash","starting_balance":"10.50"})"));
  EXPECT_EQ(req.name, "Cash");
  try {
    decode_args<vk::models::CreateAccountRequest>(Json::parse(R"({"name":"Cash"})"));
    ADD_FAILURE() << "decoded without its required fields";
  } catch (const BoundaryError& e) {
    // Searching backwards from position 0 only finds the prefix at the very start, so the rest of
    // the sentence is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Those details were not in the expected form: ", 0), 0u);
  }
}

TEST(ExpectedRowVersion, TakenOnlyFromAnIntegerThatFits) {
  // One above INT64_MAX no longer fits and is not wrapped to a negative number. 3.0 and 3e0 are
  // whole in value, but JSON reads them as floating point, so they are not taken either.
  struct Case {
    const char* args;
    std::optional<int64_t> taken;
  } cases[] = {
      {R"({"expected_row_version":3})", 3},
      {R"({"expected_row_version":0})", 0},
      {R"({"expected_row_version":-4})", -4},
      {R"({"expected_row_version":9223372036854775807})", INT64_MAX},
      {R"({"expected_row_version":-9223372036854775808})", INT64_MIN},
      {R"({"expected_row_version":9223372036854775808})", std::nullopt},
      {R"({"expected_row_version":18446744073709551616})", std::nullopt},
      {R"({"expected_row_version":3.5})", std::nullopt},
      {R"({"expected_row_version":3.0})", std::nullopt},
      {R"({"expected_row_version":3e0})", std::nullopt},
      {R"({"expected_row_version":"3"})", std::nullopt},
      {R"({"expected_row_version":true})", std::nullopt},
      {R"({"expected_row_version":null})", std::nullopt},
      {R"({"expected_row_version":[3]})", std::nullopt},
      {R"({"expected_row_version":{"v":3}})", std::nullopt},
      {R"({"request":{"expected_row_version":3}})", std::nullopt},  // top level only
      {R"({})", std::nullopt},
      {R"([{"id":"a"},3])", std::nullopt},
      {R"("x")", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expected_row_version(Json::parse(c.args)), c.taken) << c.args;
}

TEST(DecodeArgs, IdsOfMoreThan200CharactersAreRefused) {
  EXPECT_EQ(refusal(Json{{"id", std::string(201, 'x')}, {"count", 1}}),
            "That record id is too long: at most 200 characters are allowed.");
  // The long id sits under a key that Args does not have, inside a nested object, so the length
  // check covers more than the record's own fields.
  EXPECT_EQ(
      refusal(Json{{"id", "a"}, {"count", 1}, {"extra", {{"accountId", std::string(201, 'x')}}}}),
      "That record id is too long: at most 200 characters are allowed.");
  // Exactly 200 characters is still accepted.
  EXPECT_EQ(decode_args<Args>(Json{{"id", std::string(200, 'x')}, {"count", 1}}).id.size(), 200u);
}
