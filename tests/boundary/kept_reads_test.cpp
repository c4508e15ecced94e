// Kept reads: the listing of every transaction handed out again while
// nothing has been written, never after a write of any kind, made ahead on a
// reader of its own and waited for by a call that finds it being made, and
// made ahead by the application's thread once the boundary is quiet.
#include "boundary/kept_reads.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "base/environment.h"
#include "boundary/call_activity.h"
#include "boundary/data_operations.h"
#include "boundary/local_boundary.h"
#include "commands/app_state.h"
#include "database/repository/transactions_store.h"
#include "models/transaction.h"
#include "models/written_json.h"
#include "registry_support.h"

using namespace vk::boundary;
using vk::database::Connection;
using vk::models::Json;
using vk::models::OrderedJson;
using vk::models::WrittenForms;

namespace {

using namespace std::chrono_literals;

const vk::commands::Operation& listing_operation() {
  for (const auto& op : vk::commands::kOperations)
    if (op.row.name == "get_transactions") return op;
  throw std::logic_error("no get_transactions");
}

const Json kEverything = {{"filter", Json::object()}};

// The texts of a written reply value, plain and packed.
std::string texts(const OrderedJson& v) {
  return std::string(vk::models::written_plain(v)) + "|" +
         std::string(vk::models::written_packed(v));
}

// Enough transactions, with texts of their own, that the listing is kept
// in either form.
void add_transactions(vk::database::Database& db, const std::string& account, int count) {
  db.with_connection([&](Connection& c) {
    c.execute_batch("BEGIN");
    for (int i = 0; i < count; ++i) {
      auto t = vk::models::Transaction::create(
          account, vk::models::TransactionType::Expense, *vk::models::Decimal::parse("12.34"),
          *vk::models::Date::parse("2025-01-15"),
          "Row " + std::to_string(i) + " " + std::string(400, static_cast<char>('a' + i % 26)));
      t.notes =
          "Note " + std::to_string(i) + " " + std::string(1800, static_cast<char>('a' + i % 26));
      vk::database::repository::create_transaction(c, t);
    }
    c.execute_batch("COMMIT");
  });
}

struct KeptReads : vk::boundary::testing::CheckedOperations {
  std::string account;

  void SetUp() override {
    account = ok(local, "create_account",
                 {{"request", {{"name", "Main"}, {"account_type", "checking"}}}})["id"];
    add_transactions(budget.db, account, 2500);
  }

  OrderedJson listing(const Json& args = kEverything, WrittenForms forms = WrittenForms::Plain) {
    Response r = budget.call(registry, local, "get_transactions", args, forms);
    EXPECT_TRUE(r.is_ok()) << r.sentence();
    return r.ordered_value();
  }
  bool kept_now(WrittenForms forms = WrittenForms::Plain) {
    return budget.db.with_connection([&](Connection& c) {
      const auto stamp = c.change_stamp();
      return stamp && kept_reply(c, {"get_transactions", kEverything, forms}, *stamp) != nullptr;
    });
  }
  // The description of the listing's first row with this prefix, read from
  // the reply's tree.
  static std::string description_of(const OrderedJson& v, const std::string& id) {
    for (const auto& row : vk::models::tree_of(v))
      if (row["id"] == id) return row["description"];
    return "(missing)";
  }
  // A write that leaves every transaction as it was.
  void touch_elsewhere() {
    budget.db.with_connection([](Connection& c) {
      c.execute_batch(
          "CREATE TEMP TABLE IF NOT EXISTS scratch (x); INSERT INTO scratch VALUES (1);");
    });
  }
  std::string some_id() {
    return budget.db.with_connection([](Connection& c) {
      auto st = c.prepare("SELECT id FROM transactions ORDER BY rowid LIMIT 1");
      st.step();
      return st.column_text(0);
    });
  }
};

}  // namespace

TEST_F(KeptReads, TheSameListingIsHandedOutUntilAnyWrite) {
  const OrderedJson first = listing();
  ASSERT_TRUE(kept_now());
  EXPECT_TRUE(texts(listing()) == texts(first));
  const std::string id = some_id();

  // Each road by which a row can change makes the kept listing stale.
  struct Write {
    const char* road;
    std::function<void()> run;
  } writes[] = {
      {"through the boundary",
       [&] {
         ok(local, "update_transaction",
            {{"request", {{"id", id}, {"description", "through the boundary"}}}});
       }},
      {"on the connection itself",
       [&] {
         budget.db.with_connection([&](Connection& c) {
           c.execute_batch(
               "UPDATE transactions SET description = 'on the connection itself' "
               "WHERE id = '" +
               id + "'");
         });
       }},
      {"by another connection",
       [&] {
         sqlite3* other = nullptr;
         ASSERT_EQ(sqlite3_open(budget.db.path().c_str(), &other), SQLITE_OK);
         const std::string sql =
             "UPDATE transactions SET description = 'by another connection' WHERE id = '" + id +
             "'";
         EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_close(other);
       }},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.road);
    listing();  // kept at the stamp before the write
    w.run();
    EXPECT_FALSE(kept_now());
    EXPECT_EQ(description_of(listing(), id), w.road);
    EXPECT_TRUE(kept_now());
  }
}

TEST_F(KeptReads, OnlyTheSameArgumentsAndFormsShareAReply) {
  const OrderedJson plain = listing();
  const OrderedJson packed = listing(kEverything, WrittenForms::Packed);
  EXPECT_TRUE(kept_now(WrittenForms::Packed));
  EXPECT_TRUE(vk::models::written_plain(packed).empty());
  EXPECT_FALSE(vk::models::written_packed(packed).empty());
  EXPECT_TRUE(vk::models::tree_of(packed) == vk::models::tree_of(plain));
  EXPECT_TRUE(texts(listing()) == texts(plain));  // the plain one is still kept beside it

  const Json narrowed = {{"filter", {{"search_text", "Row 7 "}}}};
  const Json rows = vk::models::tree_of(listing(narrowed));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["description"].get<std::string>().rfind("Row 7 ", 0), 0u);
  EXPECT_TRUE(texts(listing()) == texts(plain));
}

// Kept from a few megabytes up to the window's whole listing of a million
// transactions (169 MB packed); not the quick small ones nor one past that.
TEST(KeptReadsSize, RepliesFromFourMegabytesToAMillionRowsListingAreKept) {
  const struct {
    size_t plain, packed;
    bool kept;
  } cases[] = {
      {(size_t{4} << 20) - 1, 0, false},
      {size_t{2} << 20, size_t{2} << 20, true},
      {0, size_t{169} * 1000 * 1000, true},
      {0, (size_t{256} << 20) + 1, false},
  };
  for (const auto& c : cases) {
    const OrderedJson value =
        vk::models::written_json(std::string(c.plain, 'p'), std::string(c.packed, 'k'));
    EXPECT_EQ(worth_keeping(value), c.kept) << c.plain << " + " << c.packed;
  }
}

TEST_F(KeptReads, MadeAheadOnAReaderItIsWhatTheCallWouldMake) {
  const OrderedJson made_by_call = listing();
  // A write that leaves every transaction as it was still makes the kept
  // one stale.
  touch_elsewhere();
  ASSERT_FALSE(kept_now());

  EXPECT_TRUE(prepare_kept_read(listing_operation(), budget.db, kEverything, WrittenForms::Plain));
  EXPECT_TRUE(kept_now());
  EXPECT_FALSE(prepare_kept_read(listing_operation(), budget.db, kEverything, WrittenForms::Plain))
      << "nothing to make while the kept one is fresh";
  EXPECT_TRUE(texts(listing()) == texts(made_by_call));

  // Made ahead, then written over: the call reads the write.
  touch_elsewhere();
  EXPECT_TRUE(prepare_kept_read(listing_operation(), budget.db, kEverything, WrittenForms::Plain));
  const std::string id = some_id();
  ok(local, "update_transaction", {{"request", {{"id", id}, {"description", "later"}}}});
  EXPECT_EQ(description_of(listing(), id), "later");
}

// A reply too small to keep is made ahead once per state of the store, not
// again after every call while nothing is written.
TEST_F(KeptReads, AReplyNotWorthKeepingIsMadeAheadOnceUntilAWrite) {
  const Json narrowed = {{"filter", {{"search_text", "Row 7 "}}}};
  const auto make = [&] {
    return prepare_kept_read(listing_operation(), budget.db, narrowed, WrittenForms::Packed);
  };
  EXPECT_TRUE(make());
  EXPECT_FALSE(make()) << "made again at the same stamp";
  EXPECT_EQ(vk::models::tree_of(listing(narrowed, WrittenForms::Packed)).size(), 1u);
  touch_elsewhere();
  EXPECT_TRUE(make()) << "a write makes it due again";
  EXPECT_FALSE(make());
  // The whole listing, which is kept, is not held back by the narrowed one.
  touch_elsewhere();
  EXPECT_TRUE(prepare_kept_read(listing_operation(), budget.db, kEverything, WrittenForms::Packed));
  EXPECT_TRUE(kept_now(WrittenForms::Packed));
}

TEST_F(KeptReads, ACallWaitsForTheReplyBeingMadeAndMakesItWhenThatFails) {
  const OrderedJson expected = listing();
  touch_elsewhere();

  for (const bool finished : {true, false}) {
    SCOPED_TRACE(finished ? "finished" : "dropped");
    touch_elsewhere();
    auto making = budget.db.with_connection([&](Connection& c) {
      return std::make_unique<MakingAhead>(
          budget.db, c, KeptReadKey{"get_transactions", kEverything, WrittenForms::Plain},
          *c.change_stamp());
    });
    auto waiting = std::async(std::launch::async, [&] { return texts(listing()); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    if (finished) {
      // What the waiting call gets is the reply handed over, not one of its own.
      const OrderedJson handed = vk::models::written_json("[]", "");
      making->finish(std::make_shared<const OrderedJson>(handed));
      EXPECT_TRUE(waiting.get() == texts(handed));
    } else {
      making.reset();
      EXPECT_TRUE(waiting.get() == texts(expected));
    }
  }
}

TEST(KeptReadsMadeAhead, TheApplicationsThreadMakesTheListingOnceTheBoundaryIsQuiet) {
  vk::testing::TempDir dir;
  vk::commands::AppState state(
      vk::base::fixed_environment({{"VORNKETTLE_DATA_DIR", dir.path().string()}}));
  state.init_database();
  auto db = state.database();
  LocalBoundary& boundary = local_boundary(state);
  const Actor owner = Actor::local_owner();
  HandlerContext ctx{*db, owner, *boundary.shared_state};
  auto call = [&](const char* command, Json args) {
    Response r = dispatch(*boundary.registry, ctx, Request{command, std::move(args)});
    EXPECT_TRUE(r.is_ok()) << r.sentence();
    return r.value();
  };
  const Json account =
      call("create_account", {{"request", {{"name", "Main"}, {"account_type", "checking"}}}});
  add_transactions(*db, account["id"], 2500);

  auto kept = [&](WrittenForms forms = WrittenForms::Packed) {
    return db->with_connection([&](Connection& c) {
      const auto stamp = c.change_stamp();
      return kept_reply(c, {"get_transactions", kEverything, forms}, *stamp) != nullptr;
    });
  };
  EXPECT_FALSE(kept());
  keep_ready_when_quiet(state, "get_transactions", kEverything, WrittenForms::Packed, 20ms);
  call("get_accounts", Json::object());  // one call, then quiet
  auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!kept() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(kept());

  // A second reply made ahead beside the first (the plain one a hosting
  // computer keeps for others), until it is no longer wanted.
  EXPECT_FALSE(kept(WrittenForms::Plain));
  keep_ready_when_quiet(state, "get_transactions", kEverything, WrittenForms::Plain, 20ms);
  call("get_accounts", Json::object());
  give_up = std::chrono::steady_clock::now() + 10s;
  while (!kept(WrittenForms::Plain) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(kept(WrittenForms::Plain));
  EXPECT_TRUE(kept());

  stop_keeping_ready(state, "get_transactions", kEverything, WrittenForms::Plain);
  call("create_category", {{"request",
                            {{"name", "Written"},
                             {"category_type", "expense"},
                             {"color", "#336699"},
                             {"icon", nullptr},
                             {"parent_id", nullptr}}}});
  give_up = std::chrono::steady_clock::now() + 10s;
  while (!kept() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(kept()) << "the window's own listing was not made again after the write";
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(kept(WrittenForms::Plain)) << "a reply no longer wanted was made ahead";
}

TEST(CallActivity, QuietComesOnlyAfterACallHasEndedAndNoneRuns) {
  CallActivity activity;
  uint64_t seen = 0;
  auto quiet = [&] {
    return std::async(std::launch::async, [&] { return activity.wait_for_quiet(seen, 30ms); });
  };

  auto first = quiet();
  EXPECT_EQ(first.wait_for(100ms), std::future_status::timeout) << "no call has ended yet";
  { CallActivity::Scope call(activity); }
  EXPECT_TRUE(first.get());
  EXPECT_EQ(seen, 1u);

  auto second = quiet();
  {
    CallActivity::Scope running(activity);
    { CallActivity::Scope other(activity); }
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout) << "a call is still running";
  }
  EXPECT_TRUE(second.get());
  EXPECT_EQ(seen, 3u);

  auto third = quiet();
  activity.stop();
  EXPECT_FALSE(third.get());
}
