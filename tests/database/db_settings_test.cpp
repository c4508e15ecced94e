/*
 * Exercises the key-value settings kept in app_settings: reading an unset key, overwriting,
 * deleting and exact key matching. A fixed clock makes the stored update time checkable, and raw
 * SQL looks at the row behind the functions.
 */
#include <gtest/gtest.h>

#include "database/database.h"
#include "database/settings_store.h"
#include "db_support.h"

namespace vk::database {
namespace {

using repository::delete_setting;
using repository::get_setting;
using repository::set_setting;
using testing::FixedClock;
using testing::scalar;
using testing::TempDir;

TEST(Settings, GetSetAndDelete) {
  TempDir tmp;
  Database db(tmp / "vornkettle.db");
  FixedClock clock("2024-01-01T10:00:00+00:00");
  db.with_connection([&](Connection& c) {
    EXPECT_EQ(get_setting(c, "joined_host"), std::nullopt);

    set_setting(c, "joined_host", R"({"address":"10.0.0.2"})");
    EXPECT_EQ(get_setting(c, "joined_host"), R"({"address":"10.0.0.2"})");

    // The clock moves between the two writes so that the check below can tell which one set
    // updated_at.
    clock.set("2024-01-02T11:30:00.125+00:00");
    set_setting(c, "joined_host", "second");
    // A count of 1 shows that the second write replaced the row instead of adding another.
    EXPECT_EQ(scalar(c,
                     "SELECT COUNT(*) || ' ' || value || ' ' || updated_at FROM app_settings "
                     "WHERE key = 'joined_host'"),
              "1 second 2024-01-02T11:30:00.125+00:00");

    // Keys are exact text: a quote in a key is data, not SQL.
    set_setting(c, "it's", "");
    EXPECT_EQ(get_setting(c, "it's"), "");
    EXPECT_EQ(get_setting(c, "IT'S"), std::nullopt);

    delete_setting(c, "joined_host");
    EXPECT_EQ(get_setting(c, "joined_host"), std::nullopt);
    // Deleting an unknown key must succeed quietly; the one row left is "it's".
    delete_setting(c, "never_set");
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM app_settings"), "1");
  });
}

TEST(Settings, AStoredValueThatIsNotTextIsAnSqliteError) {
  TempDir tmp;
  Database db(tmp / "vornkettle.db");
  db.with_connection([](Connection& c) {
    // Column affinity does not convert a BLOB, so the value reaches get_setting with the wrong
    // storage class.
    c.execute_batch("INSERT INTO app_settings VALUES ('n', X'3432', 't');");
    try {
      get_setting(c, "n");
      ADD_FAILURE() << "a BLOB read as a setting";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.kind(), DatabaseError::Kind::Sqlite);
      EXPECT_TRUE(std::string(e.what()).starts_with("SQLite error: ")) << e.what();
    }
  });
}

}  // namespace
}  // namespace vk::database
