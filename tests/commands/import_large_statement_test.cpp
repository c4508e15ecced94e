// Statements large enough to be read in several slices at once: the reply,
// the errors and the stored rows must still come in file order, with ids and
// timestamps drawn row after row, and the connection's settings left as
// they were.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "commands/import_backup_support.h"
#include "database/database.h"
#include "database/repository/categories_store.h"
#include "models/category_rule.h"
#include "models/timestamp.h"

namespace vk::commands::testing {
namespace {

constexpr int kRows = 20'000;

struct Statement {
  std::string text = "Date,Description,Amount\n";
  std::vector<std::string> descriptions;  // of the rows that parse, in order
  std::vector<std::string> errors;
};

// Every 1,000th row has an impossible date; every 7th repeats row 0 exactly,
// so its identity is made unique within the file; every 3rd names a coffee
// shop.
Statement large_statement() {
  Statement s;
  for (int i = 0; i < kRows; ++i) {
    if (i % 1000 == 999) {
      s.text += "13/45/2024,broken " + std::to_string(i) + ",1\n";
      // Line 1 is the header.
      s.errors.push_back("Row error: Parse error: Could not parse date: 13/45/2024 (line " +
                         std::to_string(i + 2) + ")");
      continue;
    }
    const std::string description =
        i % 7 == 0 ? "FIRST ROW" : (i % 3 == 0 ? "COFFEE " : "SHOP ") + std::to_string(i);
    s.text +=
        (i % 7 == 0 ? std::string("01/01/2024") : "02/" + std::to_string(1 + i % 28) + "/2024") +
        "," + description + "," + (i % 7 == 0 ? "-1.00" : "-" + std::to_string(i) + ".25") + "\n";
    s.descriptions.push_back(description);
  }
  return s;
}

TEST(ImportLargeStatement, RowsErrorsAndIdentitiesKeepFileOrder) {
  Folder home;
  HomeApp app(home.path());
  const std::string account = app.open_with_account();
  app.state().database()->with_connection([](database::Connection& c) {
    database::repository::create_category_rule(
        c, models::CategoryRule::create("cat_expense_coffee", "coffee", "description"));
  });
  // A clock that ticks once per reading shows the order timestamps are drawn.
  int64_t tick = 0;
  const auto start = models::Timestamp::parse_stored("2024-03-01T00:00:00+00:00")->time_point();
  models::Timestamp::set_clock(
      [&tick, start] { return models::Timestamp(start + std::chrono::seconds(tick++)); });
  struct RestoreClock {
    ~RestoreClock() { models::Timestamp::set_clock({}); }
  } restore;

  const auto cache_size = [&app] {
    return app.state().database()->with_connection([](database::Connection& c) {
      database::Statement st = c.prepare("PRAGMA cache_size");
      st.step();
      return st.column_int64(0);
    });
  };
  const int64_t usual_cache = cache_size();

  const Statement statement = large_statement();
  const fs::path file = write_file(home / "large.csv", statement.text);
  const Json args{{"path", file.string()}, {"accountId", account}, {"mapping", Json::object()}};
  const Json first = app.ok("import_transactions", args);

  EXPECT_EQ(first["errors"], Json(statement.errors));
  EXPECT_EQ(first["skipped_duplicates"], 0);
  const Json& rows = first["imported"];
  ASSERT_EQ(rows.size(), statement.descriptions.size());
  std::string previous_created;
  int repeats = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Json& t = rows[i];
    ASSERT_EQ(t["description"], statement.descriptions[i]) << "row " << i;
    EXPECT_LT(previous_created, t["created_at"].get<std::string>()) << "row " << i;
    previous_created = t["created_at"];
    EXPECT_EQ(t["category_id"],
              statement.descriptions[i].starts_with("COFFEE") ? Json("cat_expense_coffee") : Json())
        << "row " << i;
    if (statement.descriptions[i] == "FIRST ROW") {
      const std::string expected = rows[0]["imported_id"].get<std::string>() +
                                   (repeats == 0 ? "" : "-" + std::to_string(repeats));
      EXPECT_EQ(t["imported_id"], expected) << "row " << i;
      ++repeats;
    }
  }

  const Json second = app.ok("import_transactions", args);
  EXPECT_EQ(second["imported"], Json::array());
  EXPECT_EQ(second["skipped_duplicates"], rows.size());
  EXPECT_EQ(second["errors"], Json(statement.errors));
  EXPECT_EQ(app.ok("get_transaction_count").get<size_t>(), rows.size());

  // Half of the file again, after rows never seen: only the new rows are
  // created, wherever they fall among the look-ups.
  std::string overlap = "Date,Description,Amount\n";
  size_t repeated = 0;
  {
    std::vector<std::string> lines;  // the file's rows, without the header
    for (size_t at = statement.text.find('\n') + 1; at < statement.text.size();) {
      const size_t end = statement.text.find('\n', at) + 1;
      lines.push_back(statement.text.substr(at, end - at));
      at = end;
    }
    for (int i = kRows / 2; i < kRows; ++i) {
      if (lines[size_t(i)].find("broken") == std::string::npos) ++repeated;
      overlap += lines[size_t(i)];
      if (i % 4 == 0)
        overlap +=
            "03/" + std::to_string(1 + i % 28) + "/2024,NEW " + std::to_string(i) + ",-2.50\n";
    }
  }
  const Json third = app.ok("import_transactions",
                            Json{{"path", write_file(home / "overlap.csv", overlap).string()},
                                 {"accountId", account},
                                 {"mapping", Json::object()}});
  EXPECT_EQ(third["skipped_duplicates"], repeated);
  ASSERT_EQ(third["imported"].size(), size_t(kRows / 2 / 4));
  for (const Json& t : third["imported"])
    EXPECT_TRUE(t["description"].get<std::string>().starts_with("NEW ")) << t["description"];

  // The larger page cache was for the import only.
  EXPECT_EQ(cache_size(), usual_cache);
}

}  // namespace
}  // namespace vk::commands::testing
