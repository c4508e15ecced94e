#include "services/importer/raw_transaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vk::services::importer {
namespace {

RawTransaction full(std::string n) {
  RawTransaction r;
  r.date = "2024-01-" + n;
  r.description = "Shop " + n;
  r.amount = "-" + n;
  r.debit = n;
  r.credit = "";  // present but empty: not the same as absent
  r.category = "Food:" + n;
  return r;
}

// Packed rows hand back exactly what was put in: present, empty and absent
// texts kept apart, whatever the order of the rows and their sizes.
TEST(RawRowsTest, RowsComeBackAsTheyWentIn) {
  std::vector<RawTransaction> in;
  RawTransaction bare;  // every text empty, every option absent
  in.push_back(bare);
  RawTransaction left_out;
  left_out.reader_error = "line 3: no date";
  in.push_back(left_out);
  for (int i = 0; i < 5000; ++i) in.push_back(full(std::to_string(i)));
  in.push_back(bare);

  RawRows rows;
  for (const auto& r : in) rows.push_back(r);
  ASSERT_EQ(rows.size(), in.size());
  EXPECT_EQ(rows.to_vector(), in);
  EXPECT_FALSE(rows[0].debit.has_value());
  EXPECT_TRUE(rows[2].credit.has_value());
  EXPECT_EQ(rows[2].credit, std::string_view());
  EXPECT_EQ(rows[1].reader_error, std::string_view("line 3: no date"));

  RawRows copy = rows;  // a copy owns its texts
  rows = RawRows();
  EXPECT_EQ(copy, in);
}

TEST(RawRowsTest, TruncateDropsTheTextsOfTheRowsCut) {
  RawRows rows;
  for (int i = 0; i < 20; ++i) rows.push_back(full(std::to_string(i)));
  rows.truncate(10);
  rows.push_back(full("x"));
  std::vector<RawTransaction> expected;
  for (int i = 0; i < 10; ++i) expected.push_back(full(std::to_string(i)));
  expected.push_back(full("x"));
  EXPECT_EQ(rows, expected);
  rows.truncate(0);
  EXPECT_TRUE(rows.empty());
  rows.truncate(5);  // past the end: nothing to cut
  EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace vk::services::importer
