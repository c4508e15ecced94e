#include "models/transaction_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/written_json.h"
#include "records_support.h"

namespace vk::models {
namespace {

using namespace testing;

// A split parent and its part, the two halves of a transfer, nulls, amounts
// with trailing zeros, and texts with quotes, backslashes, control
// characters, characters outside ASCII (one outside the BMP) and bytes that
// are not UTF-8.
std::vector<Transaction> fixture() {
  std::vector<Transaction> rows;
  for (
      const char* text : {
          R"({"id":"p1","account_id":"a1","transaction_type":"expense","amount":"100.50",)"
          R"("date":"2024-03-05","description":"He said \"hi\" \\ ok","category_id":null,)"
          R"("payee":"Café Zürich","notes":"l1\nl2\t\u0001\u001f\u007f","status":"cleared",)"
          R"("is_split":true,"created_at":"2024-03-05T14:07:09.250Z",)"
          R"("updated_at":"2024-03-06T00:00:00Z","row_version":3})",
          R"({"id":"c1","account_id":"a1","transaction_type":"expense","amount":"50.250",)"
          R"("date":"2024-03-05","description":"😀 snack \u2028","category_id":"food",)"
          R"("payee":null,"notes":null,"status":"pending","is_split":false,)"
          R"("parent_transaction_id":"p1","recurring_id":"r9",)"
          R"("created_at":"2024-03-05T14:07:09.250Z","updated_at":"2024-03-05T14:07:09.250Z"})",
          R"({"id":"t1","account_id":"a1","transaction_type":"transfer","amount":"0.00",)"
          R"("date":"2023-12-31","description":"Transfer to Savings","status":"reconciled","is_split":false,)"
          R"("transfer_account_id":"a2","transfer_pair_id":"t2","imported_id":"imp-1",)"
          R"("created_at":"2023-12-31T23:59:59.999Z","updated_at":"2023-12-31T23:59:59.999Z",)"
          R"("row_version":9007199254740993})",
          R"({"id":"t2","account_id":"a2","transaction_type":"income","amount":"-3.1000",)"
          R"("date":"2023-12-31","description":"","status":"void","is_split":false,)"
          R"("transfer_account_id":"a1","transfer_pair_id":"t1",)"
          R"("created_at":"2023-12-31T23:59:59.999Z","updated_at":"2023-12-31T23:59:59.999Z"})",
      })
    rows.push_back(from_json<Transaction>(text));
  rows[3].notes = "bad \xff\xfe byte \xe2\x82";
  return rows;
}

// The shim's reading of the packed form (bridge.h), for comparing trees.
OrderedJson unpack(const OrderedJson& v) {
  if (v.is_object()) {
    OrderedJson o = OrderedJson::object();
    for (const auto& [k, e] : v.items()) o[k] = unpack(e);
    return o;
  }
  if (!v.is_array()) return v;
  OrderedJson out = OrderedJson::array();
  if (v.at(0) == 1) {
    const auto& keys = v.at(1);
    for (size_t i = 2; i < v.size();) {
      OrderedJson record = OrderedJson::object();
      for (const auto& key : keys) record[key.get<std::string>()] = unpack(v.at(i++));
      out.push_back(record);
    }
  } else {
    for (size_t i = 1; i < v.size(); ++i) out.push_back(unpack(v[i]));
  }
  return out;
}

std::string tree_text(const OrderedJson& tree) {
  return tree.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// Packed texts wanted (as in the window's process) for one test's span.
struct PackedTextsWanted {
  PackedTextsWanted() { set_packed_texts_wanted(true); }
  ~PackedTextsWanted() { set_packed_texts_wanted(false); }
};

// The written texts against the record tree written the way every reply was
// written before: byte for byte for the plain text, tree for tree for the
// packed one, in both key orders and for every size of list that the packed
// form tells apart (none, one record, a table).
TEST(TransactionList, WrittenTextsAreTheRecordTreesOwn) {
  const PackedTextsWanted wanted;
  const std::vector<Transaction> all = fixture();
  for (size_t n : {size_t{0}, size_t{1}, all.size()}) {
    const TransactionList list{std::vector<Transaction>(all.begin(), all.begin() + n)};
    const OrderedJson declared = Kind<std::vector<Transaction>>::encode(list.rows);
    const OrderedJson sorted = sorted_keys(declared);
    for (const auto& [written, tree] :
         {std::pair{Kind<TransactionList>::encode(list), declared},
          std::pair{Kind<TransactionList>::encode_sorted(list), sorted}}) {
      ASSERT_TRUE(is_written(written));
      EXPECT_EQ(written_plain(written), tree_text(tree)) << n;
      const std::string packed(written_packed(written));
      for (unsigned char ch : packed) ASSERT_LT(ch, 0x80) << packed;
      const OrderedJson read = unpack(OrderedJson::parse(packed));
      EXPECT_EQ(tree_text(read), tree_text(tree)) << n;
      // One parse gives the tree back; write_json copies the text.
      EXPECT_EQ(tree_text(tree_of(written)), tree_text(tree));
      EXPECT_EQ(dump_json(OrderedJson{{"value", written}}), R"({"value":)" + tree_text(tree) + "}");
    }
  }
}

TEST(TransactionList, PackedFormTellsListSizesApart) {
  const PackedTextsWanted wanted;
  std::vector<Transaction> rows = fixture();
  auto packed = [](std::vector<Transaction> r) {
    return std::string(written_packed(Kind<TransactionList>::encode_sorted({std::move(r)})));
  };
  EXPECT_EQ(packed({}), "[0]");
  EXPECT_EQ(packed({rows[0]}).substr(0, 10), R"([0,{"accou)");
  EXPECT_EQ(packed(rows).substr(0, 19), R"([1,["account_id","a)");
}

// Outside the window's process a listing carries its plain text alone, the
// same text as with both.
TEST(TransactionList, PlainTextAloneUnlessPackedTextsAreWanted) {
  const TransactionList list{fixture()};
  ASSERT_FALSE(packed_texts_wanted());
  const OrderedJson plain_only = Kind<TransactionList>::encode_sorted(list);
  EXPECT_EQ(written_packed(plain_only), "");
  const PackedTextsWanted wanted;
  const OrderedJson both = Kind<TransactionList>::encode_sorted(list);
  EXPECT_NE(written_packed(both), "");
  EXPECT_EQ(written_plain(plain_only), written_plain(both));
}

// A written value read as a tree anywhere: inside other values, in the
// sorted flavour, and with its keys put in order.
TEST(WrittenJson, ReadsAsItsTreeEverywhere) {
  const OrderedJson w = written_json(R"([{"b":1,"a":"é"}])", "[0]");
  const OrderedJson tree = OrderedJson::parse(R"([{"b":1,"a":"é"}])");
  EXPECT_EQ(tree_of(OrderedJson{{"status", "ok"}, {"value", w}}),
            (OrderedJson{{"status", "ok"}, {"value", tree}}));
  EXPECT_EQ(to_sorted(OrderedJson{{"value", w}}), Json::parse(R"({"value":[{"a":"é","b":1}]})"));
  EXPECT_EQ(sorted_keys(OrderedJson(w)).dump(), R"([{"a":"é","b":1}])");
  EXPECT_EQ(written_packed(w), "[0]");
  // Other values are no written ones, binary values included.
  EXPECT_FALSE(is_written(OrderedJson::binary({1, 2, 3, 4, 5, 6, 7, 8, 9})));
  EXPECT_FALSE(is_written(OrderedJson("[]")));
  EXPECT_EQ(written_plain(OrderedJson("[]")), "");
}

}  // namespace
}  // namespace vk::models
