/*
 * Pins the exact JSON text, the sentences and the reader's messages of the values exchanged at the
 * boundary: refusals, responses, requests, actors and grants. Values are built in code and
 * compared with literal text, and literal text is read back and compared with values, so the order
 * of members counts when writing but not when reading. Failed reads go through one helper that
 * turns the exception into its message. The tests share no state and open no budget, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "boundary/actor.h"
#include "boundary/boundary_error.h"
#include "boundary/request.h"
#include "boundary/response.h"

using namespace vk::boundary;
using vk::models::DecodeError;
using vk::models::Json;

namespace {

// Turns a read into a string that can be compared: the message of the DecodeError, or "(read)"
// when nothing was thrown. Another type of exception is not caught here and fails the test that
// called it. Where the wording is not fixed, a test just checks that the result differs from
// "(read)".
std::string read_error(const std::function<void()>& read) {
  try {
    read();
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "(read)";
}

}  // namespace

// Builds a refusal with each factory and checks its kind, sentence and JSON. The factories
// malformed, unprepared, unrecorded and deleted have no kind of their own: they put a finished
// sentence into the message of an Invalid or Internal refusal, which is why reading the JSON back
// still gives an equal value.
TEST(BoundaryError, EveryKindHasItsSentenceAndJson) {
  // An area is capitalised in the sentence but lower case in the JSON, and holding nothing reads
  // "no access" while holding read access reads "read". An unknown command is quoted exactly as it
  // came, leading space included. The largest 64-bit version must come out digit for digit, which
  // a trip through a double would not manage.
  struct Case {
    BoundaryError error;
    ErrorKind kind;
    const char* sentence;
    // Serves both ways: as the text expected from writing and as the input for reading back.
    const char* json;
  } cases[] = {
      {BoundaryError::unknown_command(" Get_Accounts"), ErrorKind::UnknownCommand,
       "\" Get_Accounts\" can only be run on the computer hosting this budget.",
       R"({"kind":"unknown_command","command":" Get_Accounts"})"},
      {BoundaryError::denied("Ana", Area::Money, Access::Write, Access::None), ErrorKind::Denied,
       "Ana needs write access to Money to do that, but currently has no access.",
       R"({"kind":"denied","actor":"Ana","area":"money","needed":"write","held":"none"})"},
      {BoundaryError::denied("Bo", Area::Admin, Access::Read, Access::None), ErrorKind::Denied,
       "Bo needs read access to Admin to do that, but currently has no access.",
       R"({"kind":"denied","actor":"Bo","area":"admin","needed":"read","held":"none"})"},
      {BoundaryError::denied("Bo", Area::Structure, Access::Write, Access::Read), ErrorKind::Denied,
       "Bo needs write access to Structure to do that, but currently has read.",
       R"({"kind":"denied","actor":"Bo","area":"structure","needed":"write","held":"read"})"},
      {BoundaryError::stale("budget", 3, 5), ErrorKind::Stale,
       "This budget was changed by someone else while you were editing it (you started from "
       "version 3, it is now version 5). Reopen it to see their changes.",
       R"({"kind":"stale","record":"budget","expected":3,"actual":5})"},
      {BoundaryError::stale("recurring payment", -2, std::numeric_limits<int64_t>::max()),
       ErrorKind::Stale,
       "This recurring payment was changed by someone else while you were editing it (you "
       "started from version -2, it is now version 9223372036854775807). Reopen it to see their "
       "changes.",
       R"({"kind":"stale","record":"recurring payment","expected":-2,"actual":9223372036854775807})"},
      {BoundaryError::busy("goal", "Cleo"), ErrorKind::Busy, "Cleo is editing this goal right now.",
       R"({"kind":"busy","record":"goal","holder":"Cleo"})"},
      {BoundaryError::maintenance("This computer"), ErrorKind::Maintenance,
       "This computer has closed this budget for maintenance. You can still look at it, but "
       "changes are paused.",
       R"({"kind":"maintenance","closed_by":"This computer"})"},
      {BoundaryError::invalid("Cannot transfer to the same account"), ErrorKind::Invalid,
       "Cannot transfer to the same account",
       R"({"kind":"invalid","message":"Cannot transfer to the same account"})"},
      {BoundaryError::internal("Record not found"), ErrorKind::Internal, "Record not found",
       R"({"kind":"internal","message":"Record not found"})"},
      {BoundaryError::malformed("missing field `id`"), ErrorKind::Invalid,
       "Those details were not in the expected form: missing field `id`",
       R"({"kind":"invalid","message":"Those details were not in the expected form: missing field `id`"})"},
      {BoundaryError::unprepared("bad"), ErrorKind::Internal, "Could not prepare the response: bad",
       R"({"kind":"internal","message":"Could not prepare the response: bad"})"},
      {BoundaryError::unrecorded("database is locked"), ErrorKind::Internal,
       "Could not record who made that change: database is locked",
       R"({"kind":"internal","message":"Could not record who made that change: database is locked"})"},
      {BoundaryError::deleted("recurring payment"), ErrorKind::Invalid,
       "That recurring payment has been deleted.",
       R"({"kind":"invalid","message":"That recurring payment has been deleted."})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind) << c.json;
    EXPECT_EQ(c.error.sentence(), c.sentence);
    EXPECT_STREQ(c.error.what(), c.sentence);
    // Comparing the dumped text fixes the order of members too. A denial is written kind, actor,
    // area, needed, held, where sorting by name would put actor first and kind after held.
    EXPECT_EQ(c.error.to_json().dump(), c.json);
    // What one side writes the other reads back to the same refusal.
    EXPECT_EQ(BoundaryError::from_json(Json::parse(c.json)), c.error) << c.json;
  }
}

// The envelope starts with its status, while the members of the value come out sorted: name,
// balance, id is written as balance, id, name. In the last case the byte FF cannot occur in UTF-8,
// so it is replaced by U+FFFD, the bytes EF BF BD, in the command as well as in the sentence.
TEST(Response, EnvelopeText) {
  EXPECT_EQ(Response::ok(Json{{"name", "Cash"}, {"balance", "1.50"}, {"id", 7}}).to_text(),
            R"({"status":"ok","value":{"balance":"1.50","id":7,"name":"Cash"}})");
  // A null value is still written out, because the reader refuses an ok response that has no value
  // member.
  EXPECT_EQ(Response::ok(nullptr).to_text(), R"({"status":"ok","value":null})");
  EXPECT_EQ(Response::err(BoundaryError::busy("account", "Ana")).to_text(),
            R"({"status":"err","error":{"kind":"busy","record":"account","holder":"Ana"},)"
            R"("sentence":"Ana is editing this account right now."})");
  // Writing never fails, even on a text that is not UTF-8.
  EXPECT_EQ(
      Response::err(BoundaryError::unknown_command("a\xff")).to_text(),
      "{\"status\":\"err\",\"error\":{\"kind\":\"unknown_command\",\"command\":\"a\xEF\xBF\xBD\"},"
      "\"sentence\":\"\\\"a\xEF\xBF\xBD\\\" can only be run on the computer hosting this "
      "budget.\"}");
}

TEST(Response, ReaderTakesMembersInAnyOrderAndKeepsTheSentence) {
  // Members with unknown names, here "extra" and "x", are skipped at both levels, and the status
  // may come last although it decides how the rest is understood.
  auto r = Response::from_text(
      R"({"sentence":"As sent.","extra":1,"error":{"held":"read","x":0,"area":"planning","kind":"denied","needed":"write","actor":"Di"},"status":"err"})");
  ASSERT_FALSE(r.is_ok());
  // The sentence that was sent wins over the one the refusal would produce itself, which would
  // begin "Di needs write access to Planning".
  EXPECT_EQ(r.sentence(), "As sent.");
  EXPECT_EQ(*r.error(), BoundaryError::denied("Di", Area::Planning, Access::Write, Access::Read));

  auto ok = Response::from_text(R"({"value":null,"status":"ok"})");
  EXPECT_TRUE(ok.is_ok());
  EXPECT_TRUE(ok.value().is_null());
}

TEST(Response, ReaderRefusals) {
  // Names of kinds and areas must match in case, so "Money" is refused where "money" is expected.
  // Versions must be written as integers: 3.0 fails despite being whole, and 9223372036854775808
  // fails for being one more than a signed 64-bit number can hold. A repeated member is refused at
  // the top level and inside the error, not settled by letting the last one win.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"status":"ok"})", "missing field `value`"},
      {R"({"value":1})", "missing field `status`"},
      {R"({"status":"maybe","value":1})", "unknown variant `maybe`, expected `ok` or `err`"},
      {R"({"status":"err","error":{"kind":"busy","record":"goal","holder":"A"}})",
       "missing field `sentence`"},
      {R"({"status":"err","sentence":"s","error":{"kind":"busy","record":"goal"}})",
       "missing field `holder`"},
      {R"({"status":"err","sentence":"s","error":{"kind":"sad","message":"m"}})",
       "unknown variant `sad`, expected one of `unknown_command`, `denied`, `stale`, `busy`, "
       "`maintenance`, `invalid`, `internal`"},
      {R"({"status":"err","sentence":"s","error":{"kind":"denied","actor":"A","area":"Money","needed":"write","held":"none"}})",
       "unknown variant `Money`, expected one of `money`, `planning`, `structure`, `reports`, "
       "`admin`"},
      {R"({"status":"err","sentence":"s","error":{"kind":"stale","record":"r","expected":3.0,"actual":5}})",
       "invalid type: floating point `3.0`, expected i64"},
      {R"({"status":"err","sentence":"s","error":{"kind":"stale","record":"r","expected":3,"actual":9223372036854775808}})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"status":"ok","value":1,"status":"ok"})", "duplicate field `status`"},
      {R"({"status":"err","sentence":"s","error":{"kind":"invalid","message":"a","message":"b"}})",
       "duplicate field `message`"},
      {R"(["ok",1])", "invalid type: sequence, expected internally tagged enum Response"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_error([&] { Response::from_text(c.text); }), c.error) << c.text;
  // The object is complete, but the text goes on after it, and the whole text has to be JSON. Just
  // the failure is checked here, since these messages are not pinned.
  EXPECT_NE(read_error([] { Response::from_text(R"({"status":"ok","value":1} x)"); }), "(read)");
  EXPECT_NE(read_error([] { Response::from_text(""); }), "(read)");
}

TEST(Request, WrittenInOrderAndReadWithDefaultArgs) {
  // The command is written before the args, although sorting by name would reverse them.
  Request req{"get_account", Json{{"id", "a1"}}};
  EXPECT_EQ(req.to_text(), R"({"command":"get_account","args":{"id":"a1"}})");
  // Null arguments are written as null, not left out, even though the reader takes a missing args
  // member as null too.
  Request bare_request{"get_accounts", nullptr};
  EXPECT_EQ(bare_request.to_text(), R"({"command":"get_accounts","args":null})");

  auto bare = Request::from_text(R"({"other":true,"command":"get_accounts"})");
  EXPECT_EQ(bare.command, "get_accounts");
  EXPECT_TRUE(bare.args.is_null());
  // The arguments can be any JSON value, here a list. Whether their shape suits the command is not
  // judged at this point.
  auto full = Request::from_text(R"({"args":[1,2],"command":"x"})");
  EXPECT_EQ(full.args, Json::parse("[1,2]"));

  EXPECT_EQ(read_error([] { Request::from_text(R"({"args":{}})"); }), "missing field `command`");
  // A number is not converted to text, so a command of 5 is a type error and not the command "5".
  EXPECT_EQ(read_error([] { Request::from_text(R"({"command":5})"); }),
            "invalid type: integer `5`, expected a string");
  EXPECT_EQ(read_error([] { Request::from_text(R"({"command":"a","command":"b"})"); }),
            "duplicate field `command`");
}

TEST(Actor, OwnerFlagDecidesTheGrants) {
  // Both actors have empty grants, so the owner flag alone explains why one may write each area
  // and the other has no access.
  Actor owner("u1", "Ana", true, Grants{});
  Actor plain("u2", "Bo", false, Grants{});
  for (Area a : kAllAreas) {
    EXPECT_EQ(owner.access(a), Access::Write);
    EXPECT_EQ(plain.access(a), Access::None);
  }
  Actor local = Actor::local_owner();
  EXPECT_EQ(local.id, "local");
  EXPECT_EQ(local.display_name, "This computer");
  EXPECT_TRUE(local.is_owner);
  // The local owner carries full grants as well as the owner flag, so code that looks at the
  // grants directly sees the same rights as code that calls access().
  EXPECT_EQ(local.grants, Grants::all());
}

TEST(Grants, JsonForm) {
  using vk::models::decode;
  using vk::models::encode_sorted;
  // Given as Money then Admin but written as admin then money, because encode_sorted orders the
  // members by name.
  Grants g{{Area::Money, Access::Write}, {Area::Admin, Access::Read}};
  EXPECT_EQ(encode_sorted(g).dump(), R"({"admin":"read","money":"write"})");
  EXPECT_EQ(encode_sorted(Grants{}).dump(), "{}");

  auto read = decode<Grants>(Json::parse(R"({"planning":"none","reports":"read"})"));
  EXPECT_EQ(read.entries().size(), 2u);               // the explicit none is kept ...
  EXPECT_EQ(read.get(Area::Planning), Access::None);  // ... and looks up as none
  EXPECT_EQ(read.get(Area::Reports), Access::Read);
  // An area that is not mentioned looks up as None, the same as one set to none explicitly. The
  // two still differ in entries().
  EXPECT_EQ(read.get(Area::Money), Access::None);

  // One unknown area refuses the whole map, even though the entry for money before it is well
  // formed.
  EXPECT_EQ(read_error([] { decode<Grants>(Json::parse(R"({"money":"write","people":"read"})")); }),
            "unknown variant `people`, expected one of `money`, `planning`, `structure`, "
            "`reports`, `admin`");
  EXPECT_EQ(read_error([] { decode<Grants>(Json::parse(R"({"money":"all"})")); }),
            "unknown variant `all`, expected one of `none`, `read`, `write`");
  // A list of pairs holds the same information but is not accepted in place of an object.
  EXPECT_EQ(read_error([] { decode<Grants>(Json::parse(R"([["money","write"]])")); }),
            "invalid type: sequence, expected a map");
}

namespace {
// A message of another layer that carries a call and its reply.
struct Carrier {
  Request request;
  Response response;
  // The table that encode and decode work from. It is built once, on first use, and the order of
  // its entries is the order in which the members are written.
  static const vk::models::FieldTable<Carrier>& fields() {
    static const vk::models::FieldTable<Carrier> s(
        "Carrier", {
                       vk::models::field("request", &Carrier::request),
                       vk::models::field("response", &Carrier::response),
                   });
    return s;
  }
};
}  // namespace

TEST(Envelopes, CarriedInsideOtherRecords) {
  Carrier c{Request{"get_goal", Json{{"id", "g1"}}},
            Response::err(BoundaryError::maintenance("Bo"))};
  const char* text =
      R"({"request":{"command":"get_goal","args":{"id":"g1"}},)"
      R"("response":{"status":"err","error":{"kind":"maintenance","closed_by":"Bo"},)"
      R"("sentence":"Bo has closed this budget for maintenance. You can still look at it, but changes are paused."}})";
  // Inside another record both envelopes look just as they do on their own, including the sentence
  // next to the error, and keep their order of members.
  EXPECT_EQ(vk::models::encode(c).dump(), text);
  auto back = vk::models::decode<Carrier>(Json::parse(text));
  EXPECT_EQ(back.request.command, "get_goal");
  EXPECT_EQ(*back.response.error(), BoundaryError::maintenance("Bo"));
  // The failure lies in the nested request, and its message arrives unchanged, without naming the
  // member it came from.
  EXPECT_EQ(read_error([] {
              vk::models::decode<Carrier>(
                  Json::parse(R"({"request":{},"response":{"status":"ok","value":1}})"));
            }),
            "missing field `command`");
}
