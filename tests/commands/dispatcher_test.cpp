// The dispatcher: name matching, argument decoding by kind, the reply forms
// and the local-command frame around database work.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <vector>

#include "commands/command_error.h"
#include "commands/init_error.h"
#include "commands/local_frame.h"
#include "commands_support.h"
#include "database/database_error.h"
#include "models/date.h"
#include "models/decimal.h"

namespace vk::commands {
namespace {

using testing::App;
using testing::Json;
using testing::OrderedJson;
using testing::TempDir;

// Dispatching returns whether the name is known, and the callback fires only for an answered call.
// Both are checked, since a near miss must be refused and also stay silent. The names vary the
// case, add whitespace at either end, cut the name short, add a character or leave it empty, so
// trimming, folding case or matching a prefix would each be caught.
TEST(DispatcherNames, OnlyTheExactNameIsACommand) {
  TempDir dir;
  App app(dir.path());
  for (const char* name : {"Init_app", "INIT_APP", "init_app ", " init_app", "init_app\n", "init",
                           "init_app_", "get_setting\t", ""}) {
    bool answered = false;
    bool known =
        app.dispatcher().dispatch(app.handle(), name, Payload(), [&](Reply) { answered = true; });
    EXPECT_FALSE(known) << '"' << name << '"';
    EXPECT_FALSE(answered) << '"' << name << '"';
  }
  // The same table does know the exact name, so the refusals above come from the spelling and not
  // from a missing command.
  EXPECT_TRUE(app.call("init_app").ok);
}

// Argument errors of real commands: the text names the key and the command,
// and the command does not run (no database work, so no checkpoint).
TEST(DispatcherArguments, BadArgumentsAreRefusedBeforeTheCommandRuns) {
  struct Case {
    const char* command;
    Payload payload;
    const char* error;
  };
  // A missing key, a null and a wrong type are told apart in the text: an absent `key` is "missing
  // required key", while an explicit null is "invalid type: null". An array has no named keys, so
  // it reads like an empty object, and raw bytes are refused as a whole under the first argument's
  // name.
  const std::vector<Case> cases = {
      {"get_setting", Payload::json(Json::object()),
       "invalid args `key` for command `get_setting`: command get_setting missing required key "
       "key"},
      {"get_setting", Payload::json(Json::array({"k"})),
       "invalid args `key` for command `get_setting`: command get_setting missing required key "
       "key"},
      {"get_setting", Payload::json({{"key", nullptr}}),
       "invalid args `key` for command `get_setting`: invalid type: null, expected a string"},
      {"get_setting", Payload::json({{"key", 5}}),
       "invalid args `key` for command `get_setting`: invalid type: integer `5`, expected a "
       "string"},
      {"get_setting", Payload::raw(),
       "invalid args `key` for command `get_setting`: expected a JSON object of arguments, found "
       "raw bytes"},
      // Two bad arguments: the first in the table's order is reported.
      {"set_setting", Payload::json({{"value", 2}, {"key", 1}}),
       "invalid args `key` for command `set_setting`: invalid type: integer `1`, expected a "
       "string"},
      {"set_setting", Payload::json({{"value", 2}}),
       "invalid args `key` for command `set_setting`: command set_setting missing required key "
       "key"},
      {"set_setting", Payload::json({{"key", "k"}, {"value", true}}),
       "invalid args `value` for command `set_setting`: invalid type: boolean `true`, expected a "
       "string"},
  };
  TempDir dir;
  App app(dir.path());
  // The table runs twice, first with no open database and then with one. In the first pass the
  // argument error must win over "Database not initialized"; in the second the command could
  // really run, so the unchanged checkpoint count has something to prove.
  for (bool open : {false, true}) {
    if (open) app.ok("init_app");
    for (const auto& c : cases) {
      // The counter does not belong to this App, so the difference is compared and not an absolute
      // number.
      uint64_t before = frame_checkpoints();
      auto reply = app.dispatcher().invoke(app.handle(), c.command, c.payload);
      // The reply is dereferenced next, so an unknown name has to stop the test here.
      ASSERT_TRUE(reply);
      EXPECT_FALSE(reply->ok);
      EXPECT_EQ(reply->value, c.error) << c.command << (open ? " (open)" : " (not open)");
      EXPECT_EQ(frame_checkpoints(), before);
    }
  }
  // Nothing was written by the refused set_setting calls.
  EXPECT_EQ(app.ok("get_setting", {{"key", "k"}}), nullptr);
}

// The surplus keys include ones that mean something elsewhere: `value` belongs to set_setting, but
// get_setting does not name it. The read therefore still returns the stored "v" and not "ignored".
TEST(DispatcherArguments, KeysTheCommandDoesNotNameAreIgnored) {
  TempDir dir;
  App app(dir.path());
  app.ok("init_app", {{"expected_row_version", 3}, {"path", "/elsewhere"}});
  app.ok("set_setting", {{"key", "k"}, {"value", "v"}, {"expected_row_version", 3}});
  EXPECT_EQ(app.ok("get_setting", {{"key", "k"}, {"value", "ignored"}}), "v");
}

// Decoding by kind, on a table of commands that echo their argument.
int32_t echo_int(int32_t n) { return n; }
// An optional parameter makes its key optional too: a missing key and an explicit null both arrive
// as an empty optional, which is echoed as null.
std::optional<int32_t> echo_opt_int(std::optional<int32_t> n) { return n; }
// Raw JSON accepts null as a value, but unlike an optional it still needs its key to be present.
models::Json echo_any(models::Json v) { return v; }
models::Date echo_date(models::Date d) { return d; }
std::optional<models::Date> echo_opt_date(std::optional<models::Date> d) { return d; }
models::Decimal echo_amount(models::Decimal d) { return d; }
bool echo_flag(bool b) { return b; }
// Only `tag` is named when this command is registered; the state and the handle come from the
// dispatcher. Comparing addresses shows that the command gets the very state the handle points to,
// even if the payload has keys called "state" and "app".
std::string supplied_first(AppState& state, const AppHandle& app, std::string tag) {
  return (&state == app.state ? "same state " : "other state ") + tag;
}

// The table is built here from plain functions, so each parameter type can be tried without a
// database command behind it. The function's signature picks the decoding, and the strings after
// the command name give the argument keys.
TEST(DispatcherArguments, EachKindAcceptsItsValuesAndRefusesOthers) {
  Dispatcher d({
      sync_command<&echo_int>("int", "n"),
      sync_command<&echo_opt_int>("opt_int", "n"),
      sync_command<&echo_any>("any", "v"),
      sync_command<&echo_date>("date", "d"),
      sync_command<&echo_opt_date>("opt_date", "d"),
      sync_command<&echo_amount>("amount", "d"),
      sync_command<&echo_flag>("flag", "b"),
      sync_command<&supplied_first>("supplied", "tag"),
  });
  TempDir dir;
  // This state is never opened. It exists so that the handle has a real address for supplied_first
  // to compare.
  AppState state(testing::data_dir_env(dir.path()));
  AppHandle app{&state, {}};
  struct Case {
    const char* command;
    // The arguments are kept as text and parsed at the call, so the decoder sees the number kinds
    // that a JSON parser produces, such as an integer too wide for 32 bits.
    const char* args;
    bool ok;
    const char* reply;  // the reply, dumped
  };
  // The integer rows sit on the edges of int32_t: 2147483647 is accepted and 2147483648, one more,
  // is an "invalid value". A fraction or a string is an "invalid type" instead, even the string
  // "1". The optional integer keeps the same range, so -2147483649 is refused and not turned into
  // null. The object given to `any` comes back with its keys sorted, b and a in, a and b out.
  const std::vector<Case> cases = {
      {"int", R"({"n": -2147483648})", true, "-2147483648"},
      {"int", R"({"n": 2147483647})", true, "2147483647"},
      {"int", R"({"n": 2147483648})", false,
       R"("invalid args `n` for command `int`: invalid value: integer `2147483648`, expected i32")"},
      {"int", R"({"n": 2.5})", false,
       R"("invalid args `n` for command `int`: invalid type: floating point `2.5`, expected i32")"},
      {"int", R"({"n": "1"})", false,
       R"("invalid args `n` for command `int`: invalid type: string \"1\", expected i32")"},
      {"opt_int", R"({})", true, "null"},
      {"opt_int", R"({"n": null})", true, "null"},
      {"opt_int", R"({"n": 7})", true, "7"},
      {"opt_int", R"({"n": -2147483649})", false,
       R"("invalid args `n` for command `opt_int`: invalid value: integer `-2147483649`, expected i32")"},
      {"any", R"({"v": null})", true, "null"},
      {"any", R"({"v": {"b": [1, "x"], "a": true}})", true, R"({"a":true,"b":[1,"x"]})"},
      {"any", R"({})", false,
       R"("invalid args `v` for command `any`: command any missing required key v")"},
      {"date", R"({"d": "2024-02-29"})", true, R"("2024-02-29")"},
      {"opt_date", R"({"d": null})", true, "null"},
      {"amount", R"({"d": "12.50"})", true, R"("12.50")"},
      {"amount", R"({"d": 3})", true, R"("3")"},
      {"flag", R"({"b": false})", true, "false"},
      {"flag", R"({"b": 0})", false,
       R"("invalid args `b` for command `flag`: invalid type: integer `0`, expected a boolean")"},
      {"supplied", R"({"tag": "x", "state": 1, "app": 2})", true, R"("same state x")"},
  };
  for (const auto& c : cases) {
    auto reply = d.invoke(app, c.command, Payload::json(Json::parse(c.args)));
    ASSERT_TRUE(reply) << c.command;
    EXPECT_EQ(reply->ok, c.ok) << c.command << ' ' << c.args;
    // Comparing the dumped text keeps strings and numbers apart: the amount 3 must come back as
    // the string "3", quotes included, and a numeric 3 would fail.
    EXPECT_EQ(reply->value.dump(), c.reply) << c.command << ' ' << c.args;
  }
  // Calendar and money kinds refuse what is not a date or an amount.
  for (const char* args :
       {R"({"d": "2024-02-30"})", R"({"d": "29.02.2024"})", R"({"d": 20240229})", R"({})"}) {
    auto reply = d.invoke(app, "date", Payload::json(Json::parse(args)));
    EXPECT_FALSE(reply->ok) << args;
    // rfind with position 0 is a starts-with test. The prefix naming the argument and command is
    // fixed, while the reason after it is left free. The inputs are a day that does not exist, a
    // day-first text, a bare number and a missing key.
    EXPECT_EQ(reply->value.get<std::string>().rfind("invalid args `d` for command `date`: ", 0), 0u)
        << reply->value.dump();
  }
  // Only the refusal counts here; the wording is not pinned.
  for (const char* args : {R"({"d": "abc"})", R"({"d": null})", R"({"d": true})"}) {
    auto reply = d.invoke(app, "amount", Payload::json(Json::parse(args)));
    EXPECT_FALSE(reply->ok) << args;
  }
}

// What a command throws decides its reply.
void throws_plain() { throw std::runtime_error("boom"); }
void throws_store() { throw database::DatabaseError::not_found(); }
// A reader's message is an Error's text, but no sentence for the person.
void throws_reader() { throw models::DecodeError("invalid length 3, expected 2 elements"); }
void throws_init() { throw InitError::failed("IO error: Permission denied (os error 13)"); }
// An int is not a std::exception, so only a catch-all handler can turn it into a reply.
void throws_nothing_known() { throw 42; }

// Each command throws a different type, and the type decides the reply. The store's message stands
// alone as a string, the opening error becomes an object with kind and message, and the rest get
// the internal-error sentence in front.
TEST(DispatcherReplies, FailuresBecomeTheirErrorValueAndNothingEscapes) {
  Dispatcher d({
      sync_command<&throws_plain>("plain"),
      sync_command<&throws_store>("store"),
      sync_command<&throws_reader>("reader"),
      sync_command<&throws_init>("init"),
      sync_command<&throws_nothing_known>("odd"),
  });
  // The handle has no state. That is enough, because these commands take no parameters and so
  // never ask for one.
  AppHandle app{};
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"plain", R"("vornKettle hit an internal error: boom")"},
      {"store", R"("Record not found")"},
      {"reader", R"("vornKettle hit an internal error: invalid length 3, expected 2 elements")"},
      {"init", R"j({"kind":"failed","message":"IO error: Permission denied (os error 13)"})j"},
      {"odd", R"("vornKettle hit an internal error: unknown failure")"},
  };
  for (const auto& [name, error] : cases) {
    // Answers are counted and not just flagged, so a failure that was reported twice would show up
    // as 2.
    int answers = 0;
    Reply got;
    // A synchronous command answers before dispatch returns, which is why the locals captured by
    // reference can be read straight afterwards.
    ASSERT_TRUE(d.dispatch(app, name, Payload(), [&](Reply r) {
      ++answers;
      got = std::move(r);
    }));
    EXPECT_EQ(answers, 1) << name;
    EXPECT_FALSE(got.ok) << name;
    EXPECT_EQ(got.value.dump(), error);
  }
}

std::string slow_echo(std::string text) { return "echo " + text; }

TEST(DispatcherReplies, AnAsynchronousCommandIsAnsweredByItsTask) {
  // The second constructor argument replaces the way tasks are started. Here it only collects
  // them, so the test decides when each one runs and can look at the time in between.
  std::vector<std::function<void()>> tasks;
  Dispatcher d({async_command<&slow_echo>("echo", "text")},
               [&](std::function<void()> task) { tasks.push_back(std::move(task)); });
  AppHandle app{};
  std::vector<Reply> replies;
  ASSERT_TRUE(d.dispatch(app, "echo", Payload::json({{"text", "hi"}}),
                         [&](Reply r) { replies.push_back(std::move(r)); }));
  // The argument is of the wrong type, yet dispatch still returns true: the return value tells
  // only that the name is known. The error comes later, through the callback.
  ASSERT_TRUE(d.dispatch(app, "echo", Payload::json({{"text", 1}}),
                         [&](Reply r) { replies.push_back(std::move(r)); }));
  EXPECT_TRUE(replies.empty());  // started, not yet answered
  // Both calls became tasks, the bad one included, so its argument error is also delivered by the
  // task and not during dispatch.
  ASSERT_EQ(tasks.size(), 2u);
  // Running the tasks in the order they were queued fixes the order of the replies checked below.
  for (auto& t : tasks) t();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].value, "echo hi");
  EXPECT_EQ(replies[1].value,
            "invalid args `text` for command `echo`: invalid type: integer `1`, expected a string");

  // With the default spawner the task runs on a thread of its own.
  Dispatcher threaded({async_command<&slow_echo>("echo", "text")});
  // invoke hands back the finished reply, so it waits for the other thread and no further
  // synchronisation is needed here.
  auto reply = threaded.invoke(app, "echo", Payload::json({{"text", "there"}}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->value, "echo there");
}

// Commands are registered as function pointers and cannot capture anything, so what the waiting
// and the releasing command share has to live at namespace scope.
std::promise<void> released;
std::string wait_for_release(std::string) {
  // get_future may be called only once for a promise, so the static keeps the one shared future.
  // It does not matter which command gets there first: a promise that is already set gives a
  // future that is ready at once.
  static std::shared_future<void> release = released.get_future().share();
  // The limit of 20 seconds turns a blocked dispatcher into the reply "held up" and a failed
  // comparison instead of a test that hangs.
  return release.wait_for(std::chrono::seconds(20)) == std::future_status::ready ? "released"
                                                                                 : "held up";
}
std::string release(std::string) {
  // A promise can be set once, so this command may run once per process.
  released.set_value();
  return "done";
}

TEST(DispatcherReplies, AWaitingCommandNeverHoldsUpAnother) {
  // A thread left waiting by a finished command takes the first task; the
  // task that releases it must still start on another thread at once.
  Dispatcher d({async_command<&slow_echo>("echo", "text"),
                async_command<&wait_for_release>("wait", "text"),
                async_command<&release>("release", "text")});
  AppHandle app{};
  // This first call is there to leave a finished worker behind, which is the situation described
  // above.
  ASSERT_TRUE(d.invoke(app, "echo", Payload::json({{"text", "warm"}})));
  // The reply arrives on another thread, and the promise carries it over to this one. It is
  // captured by reference, so the final get() also keeps it alive until the callback has used it.
  std::promise<Reply> waited;
  ASSERT_TRUE(d.dispatch(app, "wait", Payload::json({{"text", ""}}),
                         [&](Reply r) { waited.set_value(std::move(r)); }));
  // If this task were queued behind the waiting one, it would start only after the 20 seconds had
  // run out. It would still answer "done", but the other reply would then be "held up", so the
  // last check is the one that detects it.
  const auto done = d.invoke(app, "release", Payload::json({{"text", ""}}));
  ASSERT_TRUE(done);
  EXPECT_EQ(done->value, "done");
  EXPECT_EQ(waited.get_future().get().value, "released");
}

// The frame: no database, no work and no checkpoint; otherwise a checkpoint
// after the work, whether it succeeded or failed.
TEST(LocalFrame, NoOpenDatabaseAnswersNotInitializedWithoutACheckpoint) {
  TempDir dir;
  App app(dir.path());
  for (auto [name, args] :
       std::vector<std::pair<const char*, Json>>{{"get_setting", {{"key", "k"}}},
                                                 {"set_setting", {{"key", "k"}, {"value", "v"}}},
                                                 {"delete_setting", {{"key", "k"}}}}) {
    // Read afresh for every command, so a checkpoint is blamed on the command that took it.
    uint64_t before = frame_checkpoints();
    EXPECT_EQ(app.err(name, args), "Database not initialized") << name;
    EXPECT_EQ(frame_checkpoints(), before) << name;
  }
  // Commands that need no database already answer.
  EXPECT_EQ(app.ok("get_database_path"), (dir / "vornkettle.db").string());
  // Null is the answer when there is no warning to show.
  EXPECT_EQ(app.ok("get_location_warning"), nullptr);
  // Asking for the path must only name the file, not create it.
  EXPECT_FALSE(std::filesystem::exists(dir / "vornkettle.db"));
}

TEST(LocalFrame, EveryDatabaseCommandEndsWithACheckpointEvenWhenItFails) {
  TempDir dir;
  App app(dir.path());
  // All later expectations count from this value: one more for each framed command, whatever its
  // outcome.
  uint64_t before = frame_checkpoints();
  app.ok("init_app");
  app.ok("get_location_warning");
  app.ok("dismiss_location_warning");
  EXPECT_EQ(frame_checkpoints(), before);  // these three take none

  app.ok("set_setting", {{"key", "k"}, {"value", "v"}});
  EXPECT_EQ(frame_checkpoints(), before + 1);
  // An absent key is a successful read, and it is still followed by a checkpoint.
  app.ok("get_setting", {{"key", "absent"}});
  EXPECT_EQ(frame_checkpoints(), before + 2);

  // A stored value that is not text (a blob) makes the read fail in the store.
  app.state().database()->with_connection([](database::Connection& c) {
    // This write goes straight to the connection and not through a command, so it adds nothing to
    // the count. That is why the failing read below brings it to 3 and not 4.
    c.execute_batch(
        "INSERT INTO app_settings (key, value, updated_at) VALUES ('bad', X'00', '2024-01-01')");
  });
  OrderedJson error = app.err("get_setting", {{"key", "bad"}});
  // Only the prefix is compared; what follows is the store's own wording.
  EXPECT_EQ(error.get<std::string>().rfind("SQLite error: ", 0), 0u) << error.dump();
  EXPECT_EQ(frame_checkpoints(), before + 3);
  // The failed command left the slot and the connection usable.
  EXPECT_EQ(app.ok("get_setting", {{"key", "k"}}), "v");
}

TEST(LocalFrame, WorkRunsUnderTheSlotAndItsResultOrErrorPassesThrough) {
  TempDir dir;
  AppState state(testing::data_dir_env(dir.path()));
  // Opened directly on the state, with no dispatcher, so that the frame is tested by itself.
  state.init_database();
  EXPECT_EQ(run_local(state,
                      [](database::Connection& c) {
                        database::Statement s = c.prepare("SELECT 40 + 2");
                        s.step();
                        return s.column_int64(0);
                      }),
            42);
  // The two-step form: the first callable gets no connection, and what it returns is handed to the
  // second by reference together with the connection.
  EXPECT_EQ(run_local(
                state, [] { return std::string("prepared"); },
                [](database::Connection&, std::string& input) { return input + " then run"; }),
            "prepared then run");
  // The error must leave run_local with its own type, not wrapped. The lambda spells out its int
  // result because a body that only throws would otherwise be deduced as void.
  EXPECT_THROW(
      run_local(state,
                [](database::Connection&) -> int { throw database::DatabaseError::not_found(); }),
      database::DatabaseError);
  // The slot was released on the way out.
  EXPECT_NE(state.database(), nullptr);
}

}  // namespace
}  // namespace vk::commands
