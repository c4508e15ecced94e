// A joined computer whose host is killed while a write is on its way, both
// computers real instances of the headless driver on 127.0.0.1: whatever
// the host managed before it died, the joined computer never says the
// write failed when it may have been saved, and a person who does what it
// says (sign in again, look, enter it again only when it is not there)
// makes no duplicate.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/invoke_session.h"
#include "support/loopback_port.h"
#include "support/temp_dir.h"

namespace {

using vk::testing::InvokeSession;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kMayHaveBeenSaved =
    "The connection to the computer hosting the budget ended before it confirmed this change, so "
    "it may have been saved. Sign in again from Sharing and check whether it is there before "
    "entering it again.";

Json spending(const std::string& account, const std::string& description) {
  return {{"request",
           {{"account_id", account},
            {"transaction_type", "expense"},
            {"amount", "4.25"},
            {"date", "2024-03-05"},
            {"description", description}}}};
}

class KilledHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VORNKETTLE_NO_KEYCHAIN", "1", 1);
    ::setenv("VK_TEST_SHARING_LOOPBACK", "1", 1);
  }

  // The host started again on its budget (a new identity each run: its key
  // is kept in memory), the joined computer paired with it and signed in.
  std::unique_ptr<InvokeSession> host_again(InvokeSession& joiner) {
    auto host = std::make_unique<InvokeSession>(folder / "host");
    host->ok("init_app");
    const uint16_t port = vk::testing::free_loopback_port();
    host->ok("start_hosting", {{"port", port}});
    const std::string code = host->ok("open_pairing").get<std::string>();
    joiner.ask("forget_saved_host");
    joiner.ok(
        "pair_with_host",
        {{"request",
          {{"address", "127.0.0.1:" + std::to_string(port)}, {"code", code}, {"label", "Den"}}}});
    joiner.ok("connect_to_host", {{"request", {{"login", "ann"}, {"password", "Secret123"}}}});
    return host;
  }

  // How many of the host's transactions carry description, read on the
  // joined computer after signing in again.
  static int listed(InvokeSession& joiner, const std::string& description) {
    const Json rows = joiner.value("get_transactions", {{"filter", Json::object()}});
    int n = 0;
    for (const Json& r : rows) n += r["description"] == description;
    return n;
  }

  vk::testing::TempDir folder;
};

TEST_F(KilledHost,
       AWriteCutOffByTheHostsDeathIsNeverSaidToHaveFailedAndFollowingItMakesNoDuplicate) {
  {
    InvokeSession setup(folder / "host");
    setup.ok("init_app");
    setup.value("create_user", {{"login", "ann"},
                                {"displayName", "Ann"},
                                {"password", "Secret123"},
                                {"isOwner", false},
                                {"grants", {{"money", "write"}}}});
    setup.value("create_account", {{"request",
                                    {{"name", "Everyday"},
                                     {"account_type", "checking"},
                                     {"starting_balance", "0"},
                                     {"currency", "USD"}}}});
  }
  InvokeSession joiner(folder / "joiner");
  joiner.ok("init_app");
  auto host = host_again(joiner);
  const Json accounts = joiner.value("get_accounts", Json::object());
  ASSERT_EQ(accounts.size(), 1u);
  const std::string account = accounts[0]["id"];

  constexpr int kTries = 18;
  int answered = 0, said_maybe_and_saved = 0, said_maybe_and_not_saved = 0, said_failed = 0;
  for (int i = 0; i < kTries; ++i) {
    SCOPED_TRACE("try " + std::to_string(i));
    const std::string description = "Try " + std::to_string(i);
    joiner.write_line(Json{
        {"command", "boundary_invoke"},
        {"args", {{"command", "create_transaction"}, {"args", spending(account, description)}}}}
                          .dump());
    // 0 to 50 ms after it was sent.
    std::this_thread::sleep_for(std::chrono::microseconds(i * 50'000 / (kTries - 1)));
    host->kill();
    const Json reply = Json::parse(joiner.read_line());

    host = host_again(joiner);
    const int found = listed(joiner, description);
    ASSERT_LE(found, 1);
    if (reply.contains("ok")) {
      EXPECT_EQ(reply["ok"]["status"], "ok") << reply.dump();
      EXPECT_EQ(found, 1) << "answered as saved";
      ++answered;
      continue;
    }
    // Either it may have been saved, and says so, or it never left this
    // computer (the host was gone before it was written) and says how the
    // connection ended: never that for a write that was saved.
    if (reply["err"] == kMayHaveBeenSaved) {
      (found ? said_maybe_and_saved : said_maybe_and_not_saved)++;
    } else {
      EXPECT_EQ(found, 0) << "said to have failed, and saved: " << reply.dump();
      ++said_failed;
    }
    // The person looked (the fresh list above) and enters it again only
    // when it is not there.
    if (found == 0) joiner.value("create_transaction", spending(account, description));
    EXPECT_EQ(listed(joiner, description), 1) << "one of each, none twice";
  }
  RecordProperty("answered", answered);
  RecordProperty("said_maybe_and_saved", said_maybe_and_saved);
  RecordProperty("said_maybe_and_not_saved", said_maybe_and_not_saved);
  RecordProperty("said_failed_not_saved", said_failed);
  std::printf(
      "killed host: %d answered and saved; said it may have been saved: %d saved, %d not; said it "
      "failed: %d, none saved\n",
      answered, said_maybe_and_saved, said_maybe_and_not_saved, said_failed);
  EXPECT_EQ(answered + said_maybe_and_saved + said_maybe_and_not_saved + said_failed, kTries);
}

}  // namespace
