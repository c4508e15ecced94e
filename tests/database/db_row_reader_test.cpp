/*
 * Checks how a Row turns stored SQLite values into C++ values. Each case stores one SQL literal,
 * reads it back through one getter and compares the resulting text, so a value, a fallback and an
 * error can share one table. Text of the wrong form falls back to a default in the lenient
 * getters, while a wrong storage class throws. The last test moves up to read_one and read_list,
 * which treat a row that fails to map in different ways. The clock is fixed because fallback dates
 * come from it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "database/row_reader.h"
#include "db_support.h"

namespace vk::database {
namespace {

using models::BudgetPeriod;
using models::TransactionType;
using testing::FixedClock;
using testing::TempDir;

// A date that cannot be parsed reads as this clock's day, 2024-06-30, and an unparsable timestamp
// as the whole value, so the expected strings below change with it.
constexpr const char* kNow = "2024-06-30T23:59:58.500+00:00";
constexpr const char* kFails = "<fails>";

// Members are built in declaration order: tmp_ must stay before connection_, which opens a file
// inside it and is destroyed first.
class RowReading : public ::testing::Test {
 protected:
  RowReading() : connection_(Connection::open(tmp_ / "rows.db")) {}

  // Stores a value given as an SQL literal in a column without a declared
  // type (so SQLite keeps its storage class) and reads it back.
  std::string read(const std::string& literal, const std::function<std::string(const Row&)>& get) {
    // The table is rebuilt on each call, so the SELECT below finds exactly one row. The literal is
    // pasted in as SQL because forms such as X'616263' or CAST(...) must be evaluated by SQLite.
    connection_.execute_batch("DROP TABLE IF EXISTS t; CREATE TABLE t (v); INSERT INTO t VALUES (" +
                              literal + ");");
    Statement st = connection_.prepare("SELECT v FROM t");
    EXPECT_TRUE(st.step());
    try {
      // The getter runs while the statement still stands on its row, and its result is an owned
      // string that outlives the statement.
      return get(Row(st));
    } catch (const DatabaseError& e) {
      // Checking the kind here means every kFails case also asserts that the error is of the
      // Sqlite kind.
      EXPECT_EQ(e.kind(), DatabaseError::Kind::Sqlite);
      return kFails;
    }
  }

  TempDir tmp_;
  FixedClock clock_{kNow};
  Connection connection_;
};

// One table row; expected is kFails where the getter must throw.
struct Case {
  const char* literal;
  std::function<std::string(const Row&)> get;
  std::string expected;
};

// Gives NULL a text of its own, so it cannot be mistaken for an empty string.
std::string opt(const std::optional<std::string>& v) { return v ? *v : "absent"; }

TEST_F(RowReading, EachKindReadsLeniently) {
  auto amount = [](const Row& r) { return r.amount(0).to_string(); };
  auto date = [](const Row& r) { return r.date(0).to_string(); };
  auto opt_date = [](const Row& r) {
    auto d = r.optional_date(0);
    return d ? d->to_string() : "absent";
  };
  auto stamp = [](const Row& r) { return r.timestamp(0).to_stored_string(); };
  auto boolean = [](const Row& r) { return std::string(r.boolean(0) ? "true" : "false"); };
  auto type = [](const Row& r) {
    return std::string(models::to_str(r.enumeration<TransactionType>(0)));
  };
  auto period = [](const Row& r) {
    return std::string(models::to_str(r.enumeration<BudgetPeriod>(0)));
  };

  // Read the groups as pairs of rules: 'abc' is text and becomes the amount 0, but the REAL 12.5
  // fails. Timestamps are normalised to UTC, so 10:30 at +02:00 becomes 08:30. The integer 2 reads
  // as false, and 'Income' falls back to expense because its case does not match.
  const std::vector<Case> cases = {
      {"'12.50'", amount, "12.50"},
      {"'-3'", amount, "-3"},
      {"'abc'", amount, "0"},
      {"''", amount, "0"},
      {"12.5", amount, kFails},  // a REAL is not an amount text
      {"NULL", amount, kFails},

      {"'2024-03-05'", date, "2024-03-05"},
      {"'2024-13-01'", date, "2024-06-30"},
      {"''", date, "2024-06-30"},
      {"NULL", opt_date, "absent"},
      {"'soon'", opt_date, "2024-06-30"},
      {"20240305", date, kFails},

      {"'2024-03-05T14:07:09.250+00:00'", stamp, "2024-03-05T14:07:09.250+00:00"},
      {"'2024-03-05T10:30:00+02:00'", stamp, "2024-03-05T08:30:00+00:00"},
      {"'2024-03-05 10:30:00.000001Z'", stamp, "2024-03-05T10:30:00.000001+00:00"},
      {"'yesterday'", stamp, kNow},

      {"1", boolean, "true"},
      {"0", boolean, "false"},
      {"2", boolean, "false"},
      {"NULL", boolean, kFails},
      {"'1'", boolean, kFails},
      {"1.0", boolean, kFails},

      {"'transfer'", type, "transfer"},
      {"'Income'", type, "expense"},
      {"'MONTHLY'", period, "monthly"},
      {"''", period, "monthly"},
      {"1", type, kFails},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.literal, c.get), c.expected) << c.literal;
}

TEST_F(RowReading, RequiredColumnsRefuseNullAndOtherStorageClasses) {
  auto text = [](const Row& r) { return r.text(0); };
  auto opt_text = [](const Row& r) { return opt(r.optional_text(0)); };
  auto i32 = [](const Row& r) { return std::to_string(r.int32(0)); };
  auto i64 = [](const Row& r) { return std::to_string(r.int64(0)); };
  // No fallback exists here. 2147483647 is the largest 32-bit integer, so one more must fail
  // instead of wrapping round, while 5000000000 still fits 64 bits. 5.0 is refused as a REAL
  // although it is whole.
  const std::vector<Case> cases = {
      {"'abc'", text, "abc"},
      {"NULL", text, kFails},
      {"5", text, kFails},
      {"X'616263'", text, kFails},
      {"CAST(X'FF' AS TEXT)", text, kFails},  // not UTF-8
      {"NULL", opt_text, "absent"},
      {"7", opt_text, kFails},
      {"2147483647", i32, "2147483647"},
      {"2147483648", i32, kFails},
      {"-2147483649", i32, kFails},
      {"5000000000", i64, "5000000000"},
      {"'5'", i64, kFails},
      {"5.0", i64, kFails},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.literal, c.get), c.expected) << c.literal;
}

TEST_F(RowReading, ReadOneAndReadListReportFailuresTheStoreWay) {
  // Column v has no declared type and allows NULL, which makes row 2 the one that r.text(0) cannot
  // map.
  connection_.execute_batch(
      "CREATE TABLE r (id INTEGER PRIMARY KEY, v);"
      "INSERT INTO r VALUES (1, 'a'), (2, NULL), (3, 'c'), (4, 'd'), (5, 'e');");
  auto text = [](const Row& r) { return r.text(0); };
  // Returns either the value or the error's message, so both outcomes compare as strings. An
  // unmappable row, a missing row and a missing table must all give the same NotFound error.
  auto by_id = [&](const char* sql, int id) {
    try {
      return read_one(
          connection_, sql, [&](Statement& s) { s.bind(1, id); }, text);
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.kind(), DatabaseError::Kind::NotFound);
      return std::string(e.what());
    }
  };
  EXPECT_EQ(by_id("SELECT v FROM r WHERE id = ?1", 1), "a");
  EXPECT_EQ(by_id("SELECT v FROM r WHERE id = ?1", 2), "Record not found");  // fails to map
  EXPECT_EQ(by_id("SELECT v FROM r WHERE id = ?1", 9), "Record not found");  // no row
  EXPECT_EQ(by_id("SELECT v FROM nowhere WHERE id = ?1", 1), "Record not found");

  // The row that fails to map is left out.
  EXPECT_EQ(read_list(connection_, "SELECT v FROM r ORDER BY id", no_parameters, text),
            (std::vector<std::string>{"a", "c", "d", "e"}));
  // A failure while stepping (an integer overflow at row 4) is an error, not
  // a shorter list.
  EXPECT_THROW(read_list(connection_,
                         "SELECT CASE WHEN id = 4 THEN abs(-9223372036854775807 - 1) ELSE v END "
                         "FROM r WHERE id <> 2 ORDER BY id",
                         no_parameters, text),
               DatabaseError);
  // The missing table that read_one reports as a missing record stays an error for a list, so it
  // cannot pass for an empty result.
  EXPECT_THROW(read_list(connection_, "SELECT v FROM nowhere", no_parameters, text), DatabaseError);
}

}  // namespace
}  // namespace vk::database
