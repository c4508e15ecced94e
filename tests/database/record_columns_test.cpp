// The column tables against the schema a fresh budget is made with: a
// column a migration adds must be read and written by its record's table
// (or be one of the boundary's write stamps), and a table may name no
// column the schema lacks. The statements made from them must prepare.
#include "database/repository/record_columns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "repo_support.h"

namespace vk::database {
namespace {

using namespace repository;
using namespace testing;

class RecordColumns : public StoreTest {
 protected:
  template <size_t N>
  void agrees_with_schema(const ColumnTable<N>& table, bool has_write_stamps, bool has_update) {
    SCOPED_TRACE(std::string(table.table));
    std::set<std::string> schema;
    for (const auto& name :
         col("SELECT name FROM pragma_table_info('" + std::string(table.table) + "')"))
      schema.insert(name);
    std::set<std::string> listed;
    for (const Column& c : table.columns) listed.insert(std::string(c.name));
    if (has_write_stamps) listed.insert({"created_by", "updated_by"});
    EXPECT_EQ(listed, schema);
    with([&](Connection& c) {
      EXPECT_NO_THROW(c.prepare(table.select()));
      EXPECT_NO_THROW(c.prepare(table.insert()));
      if (has_update) EXPECT_NO_THROW(c.prepare(table.update()));
    });
  }
};

TEST_F(RecordColumns, EveryTableListsTheSchemasColumns) {
  agrees_with_schema(kAccountColumns, true, true);
  agrees_with_schema(kCategoryColumns, true, true);
  agrees_with_schema(kCategoryRuleColumns, true, false);
  agrees_with_schema(kRecurringColumns, true, true);
  agrees_with_schema(kTransactionColumns, true, true);
  agrees_with_schema(kBudgetColumns, true, true);
  agrees_with_schema(kGoalColumns, true, true);
  agrees_with_schema(kCancelledSubscriptionColumns, false, false);
}

TEST(ColumnTable, StatementsFollowTheTableOrderAndUses) {
  constexpr ColumnTable<4> t{"things",
                             {{{"id", column_use::kOnce},
                               {"name"},
                               {"made_at", column_use::kInsert},
                               {"version", column_use::kStored}}}};
  EXPECT_EQ(t.select(" WHERE id = ?1"), "SELECT id, name, version FROM things WHERE id = ?1");
  EXPECT_EQ(t.insert(), "INSERT INTO things (id, name, made_at) VALUES (?1, ?2, ?3)");
  EXPECT_EQ(t.insert(/*or_ignore=*/true),
            "INSERT OR IGNORE INTO things (id, name, made_at) VALUES (?1, ?2, ?3)");
  EXPECT_EQ(t.update(), "UPDATE things SET name = ?1 WHERE id = ?2");
  static_assert(t.at("version") == 2 && t.insert_param("made_at") == 3 &&
                t.update_param("name") == 1 && t.update_key_param() == 2);
}

}  // namespace
}  // namespace vk::database
