// A restore through the built headless driver: a backup with the faults an
// older program or a hand could leave in it, restored on the program's
// road and read back on both roads (the local commands and the boundary).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "support/invoke_session.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::json;
using Session = vk::testing::InvokeSession;
using DataFolder = vk::testing::TempDir;

Json row(const std::string& id, const std::string& account, const char* type, const char* amount,
         const std::string& description, const char* date = "2024-03-01") {
  return {{"id", id},
          {"account_id", account},
          {"transaction_type", type},
          {"amount", amount},
          {"date", date},
          {"description", description},
          {"status", "cleared"},
          {"is_split", false},
          {"created_at", "2024-03-01T00:00:00Z"},
          {"updated_at", "2024-03-01T00:00:00Z"}};
}

Json balances(Session& vk) {
  Json out = Json::object();
  for (const auto& a : vk.value("get_accounts", Json::object())) out[a["name"]] = a["balance"];
  return out;
}

// The drivers started while it lives see `home` as the user's home, where
// the path guard lets backups be written and read.
class HomeFor {
 public:
  explicit HomeFor(const std::filesystem::path& home) {
    if (const char* was = std::getenv("HOME")) was_ = was;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeFor() {
    if (was_)
      ::setenv("HOME", was_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }

 private:
  std::optional<std::string> was_;
};

TEST(RestoreEndToEnd, KeepsWhatItCanSaysWhatItChangedAndBacksUpToTheSameRecords) {
  DataFolder folder;
  const HomeFor home(folder.path());
  const std::filesystem::path file = folder / "backup.json";
  {
    Session vk(folder / "source");
    vk.ok("init_app");
    ASSERT_TRUE(vk.ok("export_backup", {{"path", file.string()}}).is_object());
  }
  Json doc = Json::parse(std::ifstream(file));
  auto account = [](const std::string& id, const std::string& name) {
    return Json{{"id", id},
                {"name", name},
                {"account_type", "checking"},
                {"starting_balance", "100"},
                {"currency", "USD"},
                {"is_active", true},
                {"created_at", "2024-01-01T00:00:00Z"},
                {"updated_at", "2024-01-01T00:00:00Z"}};
  };
  Json flagged = account("acct-a", "A");
  flagged["is_active"] = "yes";  // one bad member
  doc["accounts"] = {flagged, account("acct-b", "B"), account("acct-e", "Edges")};
  Json in_missing = row("t-cat", "acct-a", "expense", "1.00", "Groceries");
  in_missing["category_id"] = "no-such-category";
  auto leg = [](const std::string& id, const std::string& on, const std::string& other,
                const std::string& pair, const std::string& text) {
    Json t = row(id, on, "transfer", "5.00", text);
    t["transfer_account_id"] = other;
    t["transfer_pair_id"] = pair;
    return t;
  };
  Json duplicate = row("t-plain", "acct-b", "income", "7.00", "Again");
  Json long_link = row("t-long", "acct-b", "income", "1.00", "Imported");
  long_link["imported_id"] = std::string(300000, 'i');
  const std::string large(28, '9');
  doc["transactions"] = {
      row("t-plain", "acct-a", "expense", "2.00", "Coffee"),
      in_missing,
      leg("t-half", "acct-a", "acct-b", "pair-half", "Transfer to B"),
      duplicate,
      long_link,
      row("t-lost", "acct-gone", "expense", "1.00", "Nowhere"),
      // In this order every running balance fits; a backup writes them
      // newest first, where one does not.
      row("t-e1", "acct-e", "income", large.c_str(), "Large in", "2024-01-01"),
      row("t-e2", "acct-e", "expense", large.c_str(), "Large out", "2024-01-02"),
      row("t-e3", "acct-e", "income", "0.000000000000000001", "Tiny", "2024-01-03"),
  };
  std::ofstream(file) << doc.dump(2);

  Session vk(folder / "target");
  vk.ok("init_app");
  // One record cannot be placed (its account is not in the file): the
  // restore says which, and fails for it; everything else is stored.
  const Json refused = vk.ask("import_backup", {{"path", file.string()}});
  ASSERT_TRUE(refused.contains("err")) << refused.dump();
  EXPECT_EQ(refused["err"],
            "Database error: Invalid data: Backup imported with 6 errors: Account 'A' (item 1 of "
            "accounts): restored with its is_active at its default: invalid type: string \"yes\", "
            "expected a boolean; Transaction 'Again' (item 4 of transactions): not restored, as "
            "item 1 of transactions has the same id; Transaction 'Groceries' (item 2 of "
            "transactions): restored without its category, which is missing; Transaction "
            "'Transfer to B' (item 3 of transactions): restored as an expense of its account, as "
            "the other half of its transfer is missing; Transaction 'Imported' (item 5 of "
            "transactions): restored with a new import key, as its own was longer than 200 "
            "characters; Transaction 'Nowhere' (item 6 of transactions): not restored, as its "
            "account is missing");
  // A is 100 - 1 - 2 - 5; B got nothing of the half transfer.
  EXPECT_EQ(balances(vk),
            (Json{{"A", "92.00"}, {"B", "101.00"}, {"Edges", "100.000000000000000001"}}));
  EXPECT_EQ(vk.ok("get_account", {{"id", "acct-a"}})["is_active"], true);

  // The restored budget backs up and restores to the same records, with
  // nothing to repair: the restore answers ok with no changes.
  const std::filesystem::path again = folder / "again.json";
  ASSERT_TRUE(vk.ok("export_backup", {{"path", again.string()}}).is_object());
  Session copy(folder / "copy");
  copy.ok("init_app");
  const Json report = copy.ok("import_backup", {{"path", again.string()}});
  EXPECT_EQ(report["changes"], Json::array());
  EXPECT_EQ(report["transaction_count"], 7);
  EXPECT_EQ(balances(copy), balances(vk));
  auto rows = [](Session& s) {
    Json out = Json::object();
    for (Json t : s.ok("get_transactions", {{"filter", Json::object()}})) {
      t.erase("row_version");
      out[t["id"].get<std::string>()] = t;
    }
    return out;
  };
  EXPECT_EQ(rows(copy), rows(vk));
}

}  // namespace
