#include "models/transaction_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <codecvt>
#include <cstdint>
#include <locale>
#include <optional>
#include <set>
#include <string>
#include <thread>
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

// The numbers of a code string: a width digit, then each number in that
// many base-64 digits ('0'..'[' and ']'..'p').
std::vector<uint64_t> codes(const std::string& s) {
  auto digit = [](char c) -> uint64_t { return c < '\\' ? c - '0' : c - '0' - 1; };
  const size_t width = digit(s.at(0));
  std::vector<uint64_t> out;
  for (size_t p = 1; p < s.size(); p += width) {
    uint64_t x = 0;
    for (size_t d = 0; d < width; ++d) x = x * 64 + digit(s.at(p + d));
    out.push_back(x);
  }
  return out;
}

std::u16string utf16(const std::string& s) {
  return std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t>().from_bytes(s);
}
std::string utf8(const std::u16string& s) {
  return std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t>().to_bytes(s);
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
  if (v.at(0) == 2) {
    const auto& keys = v.at(1);
    const size_t n = v.at(2).get<size_t>();
    const std::u16string all = utf16(v.at(3 + keys.size()).get<std::string>());
    const bool two = v.size() > 5 + keys.size();
    const std::u16string escaped = two ? utf16(v.at(5 + keys.size()).get<std::string>()) : u"";
    const std::set<uint64_t> moved = [&] {
      if (!two) return std::set<uint64_t>{};
      const std::vector<uint64_t> numbers = codes(v.at(6 + keys.size()).get<std::string>());
      return std::set<uint64_t>(numbers.begin(), numbers.end());
    }();
    std::vector<OrderedJson> texts{OrderedJson()};
    size_t at = 0, at_escaped = 0;
    for (uint64_t length : codes(v.at(4 + keys.size()).get<std::string>())) {
      size_t& from = moved.count(texts.size()) ? at_escaped : at;
      texts.push_back(utf8((moved.count(texts.size()) ? escaped : all).substr(from, length)));
      from += length;
    }
    for (size_t r = 0; r < n; ++r) {
      OrderedJson record = OrderedJson::object();
      for (size_t k = 0; k < keys.size(); ++k) {
        const auto& column = v.at(3 + k);
        record[keys[k].get<std::string>()] = column.is_string()
                                                 ? texts.at(codes(column.get<std::string>()).at(r))
                                                 : unpack(column.at(1 + r));
      }
      out.push_back(record);
    }
  } else if (v.at(0) == 1) {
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

// Listings of every size the packed form tells apart (none, one record, a
// table) and one long enough to have its two texts written side by side.
std::vector<TransactionList> listings() {
  std::vector<Transaction> all = fixture();
  const size_t few = all.size();
  for (size_t i = 0; all.size() < 6000; ++i) {
    Transaction t = all[i % few];
    t.id += "-" + std::to_string(i);
    all.push_back(std::move(t));
  }
  std::vector<TransactionList> out;
  for (size_t n : {size_t{0}, size_t{1}, few, all.size()})
    out.push_back({std::vector<Transaction>(all.begin(), all.begin() + n)});
  return out;
}

// The written texts against the record tree written the way every reply was
// written before: byte for byte for the plain text, tree for tree for the
// packed one, in both key orders and for every size of list that the packed
// form tells apart (none, one record, a table), and for a list long enough
// to have its two texts written side by side.
TEST(TransactionList, WrittenTextsAreTheRecordTreesOwn) {
  for (const TransactionList& list : listings()) {
    const size_t n = list.rows.size();
    const OrderedJson declared = Kind<std::vector<Transaction>>::encode(list.rows);
    const OrderedJson sorted = sorted_keys(declared);
    for (const auto& [written, tree] :
         {std::pair{written_transactions(list.rows, KeyOrder::Declared, WrittenForms::Both),
                    declared},
          std::pair{written_transactions(list.rows, KeyOrder::Sorted, WrittenForms::Both),
                    sorted}}) {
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

// Written record by record, the plain text is the listing's own, in both
// key orders and at every size (none, one, several records).
TEST(TransactionList, WrittenRecordByRecord) {
  for (const TransactionList& list : listings()) {
    for (KeyOrder order : {KeyOrder::Declared, KeyOrder::Sorted}) {
      PlainTransactionsWriter writer(order, list.rows.size());
      for (const Transaction& t : list.rows) writer.add(t);
      const OrderedJson written = writer.take();
      ASSERT_TRUE(is_written(written));
      EXPECT_EQ(written_plain(written),
                written_plain(written_transactions(list.rows, order, WrittenForms::Plain)))
          << list.rows.size();
      EXPECT_EQ(written_packed(written), "");
    }
  }
}

TEST(TransactionList, PackedFormTellsListSizesApart) {
  std::vector<Transaction> rows = fixture();
  auto packed = [](std::vector<Transaction> r) {
    return std::string(
        written_packed(written_transactions(r, KeyOrder::Sorted, WrittenForms::Both)));
  };
  EXPECT_EQ(packed({}), "[0]");
  EXPECT_EQ(packed({rows[0]}).substr(0, 10), R"([0,{"accou)");
  EXPECT_EQ(packed(rows).substr(0, 19), R"([2,["account_id","a)");
}

// A table is written column by column, each distinct text once: the texts
// numbered from 1 (0 for null) over the text columns, those of the columns
// with fewer distinct texts (counted over the first rows) first and each
// column's as its rows meet them; each text column a code string (a width
// digit, then the numbers), the others' values as they stand, then the
// texts in one string and their lengths in UTF-16 code units, and last the
// texts JSON escapes in a string of their own with their numbers, so the
// first string holds no escape.
TEST(TransactionList, TableTextsAreWrittenOnceAcrossColumns) {
  std::vector<Transaction> rows = fixture();
  rows.resize(2);
  rows[1].description = rows[0].id;
  const OrderedJson packed = OrderedJson::parse(
      written_packed(written_transactions(rows, KeyOrder::Declared, WrittenForms::Both)));
  ASSERT_EQ(packed.size(), 3 + 19 + 4);
  EXPECT_EQ(packed[0], 2);
  EXPECT_EQ(packed[2], 2);
  // Columns of one distinct text come first, in key order: account, type,
  // date, category, payee, notes, parent (the first record's id, 7th),
  // recurring, creation instant; then those of two: id, amount,
  // description, status, update instant.
  const std::pair<size_t, OrderedJson> columns[] = {
      {3, "17:"},                                  // id: the parent's text, then the 10th
      {4, "111"},                                  // account_id
      {8, "1=7"},                                  // description: the 13th, then the first id
      {9, "104"},                                  // category_id: null, then a text
      {13, OrderedJson::parse("[0,true,false]")},  // is_split
      {14, "107"},                                 // parent_transaction_id: the first record's id
      {16, "100"},                                 // transfer_account_id: nulls
      {19, "199"},                                 // created_at: the 9th text twice
      {20, "1@9"},                                 // updated_at: the 16th, then the creation's
      {21, OrderedJson::parse("[0,3,1]")},         // row_version
  };
  for (const auto& [at, column] : columns) EXPECT_EQ(packed[at], column) << at;
  const std::string all = packed[22].get<std::string>();
  EXPECT_EQ(all.substr(0, 23), "a1expense2024-03-05food");
  for (unsigned char ch : all)
    EXPECT_TRUE(ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\') << all;
  // 16 lengths of one digit each; "Café Zürich" (5th) is 11 code units.
  const std::vector<uint64_t> lengths = codes(packed[23].get<std::string>());
  ASSERT_EQ(lengths.size(), 16u);
  EXPECT_EQ(lengths[0], 2u);
  EXPECT_EQ(lengths[4], 11u);
  // The escaped ones, in the order of their numbers: "Café Zürich", the
  // notes with controls and the description with a quote and a backslash.
  EXPECT_EQ(packed[24].get<std::string>(),
            "Caf\u00e9 Z\u00fcrichl1\nl2\t\u0001\u001f\u007fHe said \"hi\" \\ ok");
  EXPECT_EQ(codes(packed[25].get<std::string>()), (std::vector<uint64_t>{5, 6, 13}));
}

// Records whose texts repeat within columns, across them and across
// stretches: ids that are other records' parents, notes that are other
// records' descriptions or ids, imported ids that are descriptions, equal
// instants; texts JSON escapes in several columns; and nulls.
std::vector<Transaction> sharing_texts(size_t n) {
  const std::vector<Transaction> base = fixture();
  uint64_t x = 7;
  auto below = [&](size_t m) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    return static_cast<size_t>((x >> 33) % m);
  };
  std::vector<Transaction> rows;
  for (size_t i = 0; i < n; ++i) {
    Transaction t = base[i % base.size()];
    t.id = "id-" + std::to_string(i);
    t.description = below(4) == 0 ? "say \"" + std::to_string(below(40)) + "\""
                                  : "shop " + std::to_string(below(30));
    if (i > 0 && below(3) == 0) t.parent_transaction_id = "id-" + std::to_string(below(i));
    switch (below(4)) {
      case 0:
        t.notes = std::nullopt;
        break;
      case 1:
        t.notes = rows.empty() ? "x" : rows[below(rows.size())].description;
        break;
      case 2:
        t.notes = "id-" + std::to_string(below(n));
        break;
      default: {
        // One byte at any place of a long text: some JSON escapes, some at
        // the edges of what it writes as it stands.
        std::string text(24, 'n');
        text[below(24)] = "\"\\\x1f\x7f\xc3 ~"[below(7)];
        t.notes = text;
        break;
      }
    }
    t.payee = below(2) ? std::optional<std::string>("Caf\u00e9 " + std::to_string(below(9)))
                       : std::nullopt;
    t.imported_id = below(2) ? std::optional<std::string>(t.description) : std::nullopt;
    if (below(2)) t.updated_at = t.created_at;
    rows.push_back(std::move(t));
  }
  return rows;
}

// Numbering a packed table's texts on several threads gives the bytes of
// the one-thread road (and of the host's own writing in one piece), however
// the records were added in parts: empty parts, parts of one record, many
// parts, tables too short to be tables.
TEST(TransactionList, PackedOnThreadsIsTheOneThreadRoadsBytes) {
  struct RoadsReset {
    ~RoadsReset() { set_packed_threads_from_rows(0); }
  } reset;
  std::vector<size_t> many;  // a part for each of 300 records, then 200 empty ones
  for (size_t p = 0; p < 500; ++p) many.push_back(std::min<size_t>(p, 300));
  const struct {
    const char* what;
    size_t rows;
    std::vector<size_t> starts;  // each part's first record; the last runs to the end
  } cases[] = {
      {"one part", 400, {0}},
      {"uneven parts, empty ones and ones of one record", 400, {0, 0, 1, 2, 2, 90, 91, 250, 400}},
      {"many parts", 300, many},
      {"two records in two parts", 2, {0, 1}},
      {"one record among empty parts", 1, {0, 0, 1}},
      {"no record", 0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::vector<Transaction> rows = sharing_texts(c.rows);
    for (const KeyOrder order : {KeyOrder::Declared, KeyOrder::Sorted}) {
      SCOPED_TRACE(std::string(c.what) + (order == KeyOrder::Sorted ? ", sorted" : ""));
      auto written = [&](size_t threads_from_rows) {
        set_packed_threads_from_rows(threads_from_rows);
        PackedTransactionsWriter writer(order, c.starts.size());
        for (size_t p = 0; p < c.starts.size(); ++p) {
          const size_t end = p + 1 < c.starts.size() ? c.starts[p + 1] : rows.size();
          for (size_t i = c.starts[p]; i < end; ++i) writer.add(rows[i], p);
        }
        return std::string(written_packed(writer.take()));
      };
      const std::string one_thread = written(SIZE_MAX);
      EXPECT_EQ(written(1), one_thread);
      // The records of the whole list, in one piece and in stretches on threads.
      EXPECT_EQ(one_thread,
                written_packed(written_transactions(rows, order, WrittenForms::Packed)));
      set_packed_threads_from_rows(SIZE_MAX);
      EXPECT_EQ(one_thread,
                written_packed(written_transactions(rows, order, WrittenForms::Packed)));
      if (c.rows < 2) continue;
      const OrderedJson tree = order == KeyOrder::Sorted
                                   ? sorted_keys(Kind<std::vector<Transaction>>::encode(rows))
                                   : Kind<std::vector<Transaction>>::encode(rows);
      const OrderedJson packed = OrderedJson::parse(one_thread);
      EXPECT_EQ(tree_text(unpack(packed)), tree_text(tree));
      // Exactly the distinct texts JSON escapes are in the second string.
      std::set<std::string> escaped;
      for (const auto& record : tree)
        for (const auto& value : record) {
          if (!value.is_string()) continue;
          const std::string& text = value.get_ref<const std::string&>();
          if (!std::all_of(text.begin(), text.end(), [](char ch) {
                return ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\';
              }))
            escaped.insert(text);
        }
      EXPECT_EQ(codes(packed.at(6 + packed[1].size()).get<std::string>()).size(), escaped.size());
    }
  }
}

// By default a listing carries its plain text alone; with the packed form
// alone (the window's calls) it reads back as the same tree and writes the
// same plain text, at every size the packed form tells apart. The forms are
// the writer's own choice: the codec's writing, on any thread, stays plain.
TEST(TransactionList, EachFormAloneOrBoth) {
  for (const TransactionList& list : listings()) {
    const size_t n = list.rows.size();
    const std::string tree =
        tree_text(sorted_keys(Kind<std::vector<Transaction>>::encode(list.rows)));
    const OrderedJson plain_only = Kind<TransactionList>::encode_sorted(list);
    auto in_scope = [&](WrittenForms forms) {
      OrderedJson other_thread;
      std::thread([&] { other_thread = Kind<TransactionList>::encode_sorted(list); }).join();
      EXPECT_EQ(written_plain(other_thread), written_plain(plain_only));
      EXPECT_EQ(written_packed(other_thread), "");
      return written_transactions(list.rows, KeyOrder::Sorted, forms);
    };
    const OrderedJson both = in_scope(WrittenForms::Both);
    const OrderedJson packed_only = in_scope(WrittenForms::Packed);
    EXPECT_EQ(written_plain(plain_only), tree);
    EXPECT_EQ(written_packed(plain_only), "");
    EXPECT_EQ(written_plain(both), tree);
    EXPECT_EQ(written_plain(packed_only), "");
    EXPECT_EQ(written_packed(packed_only), written_packed(both));
    EXPECT_EQ(tree_text(tree_of(packed_only)), tree) << n;
    EXPECT_EQ(dump_json(OrderedJson{{"v", packed_only}}), R"({"v":)" + tree + "}") << n;
  }
}

// A packed text that is not of the form is refused when read as a tree,
// whatever is wrong with it, rather than read past its end.
TEST(WrittenJson, MalformedPackedTextIsRefused) {
  for (const char* packed : {"[", "[9]", "[1,[]]", R"([2,["a"],2,"1","",")",
                             R"([2,["a"],2,"11","","11"])", R"([2,["a"],1,"12","x","11"])",
                             R"([2,["a"],1,"1~","x","11"])", R"([2,["a"],1,"11","","12"])"}) {
    EXPECT_THROW(tree_of(written_json("", packed)), std::exception) << packed;
  }
  EXPECT_EQ(tree_of(written_json("", R"([2,["a","b"],2,"112",[0,7,null],"xy","111"])")),
            OrderedJson::parse(R"([{"a":"x","b":7},{"a":"y","b":null}])"));
  // Texts that need escapes may come in a second string, named by number.
  EXPECT_EQ(
      tree_of(written_json("", R"([2,["a"],3,"1123","x\u00e9","1131","\"\ud83d\ude00","12"])")),
      OrderedJson::parse(R"([{"a":"x"},{"a":"\"\ud83d\ude00"},{"a":"\u00e9"}])"));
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
