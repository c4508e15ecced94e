/*
 * Pins the JSON text of the client and server messages: what encode writes, that decoding and
 * encoding again gives the same text, and the wording and position of each fault listed. Tables of
 * cases run through encode, decode_client and decode_server, and a bad text is expected to end in
 * a DecodeError. One test reads the same replies as kept text and as a tree, from plain strings
 * and from a Message, and requires the results to agree. The last test checks that descriptions
 * hide tokens and tickets.
 */
#include "net/protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"
#include "models/written_json.h"

namespace vk::net::protocol {
namespace {

using models::DecodeError;

boundary::Request request(std::string command, models::Json args) {
  return {std::move(command), std::move(args)};
}

template <class Message>
struct Wire {
  const char* name;
  Message message;
  std::string text;
};

TEST(ClientMessages, EncodeInTheFixedMemberOrderAndReadBack) {
  // Optional members leave no trace when not given: no replaces when it is nullopt, no
  // long_replies unless it is set to true. Null args are still written, as null.
  const Wire<ClientMessage> cases[] = {
      {"pair", Pair{"p", "Kitchen", std::nullopt},
       R"({"type":"pair","proof":"p","label":"Kitchen"})"},
      {"pair again", Pair{"p", "K", "old"},
       R"({"type":"pair","proof":"p","label":"K","replaces":"old"})"},
      {"authenticate", Authenticate{"tok", "ann", "pw"},
       R"({"type":"authenticate","device_token":"tok","login":"ann","password":"pw"})"},
      {"authenticate, reading replies in pieces", Authenticate{"tok", "ann", "pw", true},
       R"({"type":"authenticate","device_token":"tok","login":"ann","password":"pw","long_replies":true})"},
      {"invoke", Invoke{request("get_accounts", nullptr)},
       R"({"type":"invoke","request":{"command":"get_accounts","args":null}})"},
      {"invoke with args", Invoke{request("get_goal", {{"id", "g"}})},
       R"({"type":"invoke","request":{"command":"get_goal","args":{"id":"g"}}})"},
      {"watch", Watch{"ticket"}, R"({"type":"watch","ticket":"ticket"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode(c.message), c.text);
    EXPECT_EQ(encode(decode_client(c.text)), c.text);
  }
}

TEST(ServerMessages, EncodeInTheFixedMemberOrderAndReadBack) {
  // Absent optionals are not treated alike: host_proof, watch_ticket and host_computer vanish from
  // the text, but retry_after_secs is written as null. The nudge carries 2^64 - 1, the largest
  // unsigned 64-bit value, which a reader going through a double would round. The ok reply has z
  // before a, so sorting its members would fail the case.
  const Wire<ServerMessage> cases[] = {
      {"paired", Paired{"tok", std::nullopt}, R"({"type":"paired","device_token":"tok"})"},
      {"paired with the host's proof", Paired{"tok", "hp"},
       R"({"type":"paired","device_token":"tok","host_proof":"hp"})"},
      {"authenticated, both optional members", Authenticated{"Ann", true, "wt", "Den"},
       R"({"type":"authenticated","display_name":"Ann","is_owner":true,"watch_ticket":"wt","host_computer":"Den"})"},
      {"authenticated, neither", Authenticated{"Bo", false, std::nullopt, std::nullopt},
       R"({"type":"authenticated","display_name":"Bo","is_owner":false})"},
      {"authenticated, sending replies in pieces",
       Authenticated{"Bo", false, std::nullopt, std::nullopt, true},
       R"({"type":"authenticated","display_name":"Bo","is_owner":false,"long_replies":true})"},
      {"watching", Watching{}, R"({"type":"watching"})"},
      {"nudge", Nudge{{"run-1", 18446744073709551615ull}},
       R"({"type":"nudge","mark":{"run":"run-1","seq":18446744073709551615}})"},
      {"reply ok keeps the value's order",
       Reply{boundary::Response::ok(models::OrderedJson::parse(R"({"z":1,"a":[true]})"))},
       R"({"type":"reply","response":{"status":"ok","value":{"z":1,"a":[true]}}})"},
      {"reply err", Reply{boundary::Response::err(boundary::BoundaryError::invalid("No."))},
       R"({"type":"reply","response":{"status":"err","error":{"kind":"invalid","message":"No."},"sentence":"No."}})"},
      {"refused with a wait", Refused{"Wait.", 4},
       R"({"type":"refused","sentence":"Wait.","retry_after_secs":4})"},
      {"refused without", Refused{"No.", std::nullopt},
       R"({"type":"refused","sentence":"No.","retry_after_secs":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode(c.message), c.text);
    EXPECT_EQ(encode(decode_server(c.text)), c.text);
  }
}

TEST(Decoding, ReadsMembersInAnyOrderIgnoresUnknownOnesAndTakesNullOptionalsAsAbsent) {
  // type comes last here, so the members before it have to be held until the message kind is
  // known.
  auto pair = std::get<Pair>(
      decode_client(R"({"label":"L","replaces":null,"proof":"P","x":[1],"type":"pair"})"));
  EXPECT_EQ(pair, (Pair{"P", "L", std::nullopt}));
  EXPECT_EQ(encode(ClientMessage(pair)), R"({"type":"pair","proof":"P","label":"L"})");

  EXPECT_TRUE(std::holds_alternative<Watching>(
      decode_server(R"({"type":"watching","device_token":"x","n":1})")));
  EXPECT_EQ(std::get<Refused>(decode_server(R"({"sentence":"S","type":"refused"})")),
            (Refused{"S", std::nullopt}));
  EXPECT_EQ(
      std::get<Authenticated>(decode_server(
          R"({"type":"authenticated","display_name":"A","is_owner":false,"watch_ticket":null})")),
      (Authenticated{"A", false, std::nullopt, std::nullopt}));

  // Spaces, tabs and line ends may surround a message, unlike other trailing characters, and a
  // request without args gets null instead of a fault.
  auto invoke = std::get<Invoke>(
      decode_client(" \t\r\n{\"type\":\"invoke\",\"request\":{\"command\":\"c\"}}\n "));
  EXPECT_EQ(invoke.request.command, "c");
  EXPECT_TRUE(invoke.request.args.is_null());
}

// Holds bare pointers, so a text built at run time must stay in a named string for as long as the
// table is used.
struct Refusal {
  const char* text;
  const char* error;
};

void expect_errors(const Refusal* begin, const Refusal* end, bool client) {
  for (auto* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->text);
    try {
      if (client)
        decode_client(c->text);
      else
        decode_server(c->text);
      ADD_FAILURE() << "decoded";
    } catch (const DecodeError& e) {
      EXPECT_STREQ(e.what(), c->error);
    }
  }
}

TEST(Decoding, RefusesWithTheReadersTextsAndThePositionOfTheFault) {
  // Columns count from 1 and mark where the fault was noticed. A missing member shows at the
  // closing brace, column 25 in the first case; a duplicate shows at the closing quote of the
  // second name, column 21 in the next. In an empty text nothing has been read, so the column is
  // 0.
  const Refusal client[] = {
      {R"({"proof":"p","label":"l"})", "missing field `type` at line 1 column 25"},
      {R"({"type":"pair","type":"pair"})", "duplicate field `type` at line 1 column 21"},
      {R"({"type":"Pair"})",
       "unknown variant `Pair`, expected one of `pair`, `authenticate`, `invoke`, `watch` at line "
       "1 column 14"},
      {R"({"type":"pair","label":"l"})", "missing field `proof` at line 1 column 27"},
      {R"({"type":"pair","proof":5,"label":"l"})",
       "invalid type: integer `5`, expected a string at line 1 column 24"},
      {R"({"type":"pair","proof":"a","proof":"b","label":"l"})",
       "duplicate field `proof` at line 1 column 34"},
      {R"({"type":"invoke","request":{"args":1}})", "missing field `command` at line 1 column 37"},
      {R"({"type":7})",
       "invalid type: integer `7`, expected variant identifier at line 1 column 9"},
      {R"({"type":"watch","ticket":"t"} x)", "trailing characters at line 1 column 31"},
      {R"("pair")",
       "invalid type: string \"pair\", expected internally tagged enum ClientMessage at line 1 "
       "column 6"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"type":"watch","ticket":"t")", "EOF while parsing an object at line 1 column 28"},
  };
  expect_errors(std::begin(client), std::end(client), true);

  // Brackets may nest 128 deep. The 129th opening one is refused on the spot, at column 129, while
  // the text 128 deep is read to its end, column 256, and then refused for being an array.
  const std::string deep_ok = std::string(128, '[') + std::string(128, ']');
  const std::string too_deep = std::string(129, '[') + std::string(129, ']');
  const std::string multi_line = "{\n  \"type\": \"nope\"\n}";
  const Refusal server[] = {
      {R"({"type":"authenticated","display_name":"A"})",
       "missing field `is_owner` at line 1 column 43"},
      {R"({"type":"watching"}{"type":"watching"})", "trailing characters at line 1 column 20"},
      {too_deep.c_str(), "recursion limit exceeded at line 1 column 129"},
      {deep_ok.c_str(),
       "invalid type: sequence, expected internally tagged enum ServerMessage at line 1 column "
       "256"},
      {multi_line.c_str(),
       "unknown variant `nope`, expected one of `paired`, `authenticated`, `watching`, `nudge`, "
       "`reply`, "
       "`refused` at line 2 column 16"},
      {R"({"type":"refused","sentence":"s","retry_after_secs":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 54"},
  };
  expect_errors(std::begin(server), std::end(server), false);
}

// A reply whose value is one object of n members "k0".."k{n-1}", with the
// member named dup written again right after the last one.
std::string reply_with_members(int n, int dup) {
  std::string text = R"({"type":"reply","response":{"status":"ok","value":{)";
  for (int i = 0; i < n; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // Without a repeat the comma after the last member has to go; with one, that comma separates the
  // two, so n = 1 and dup = 0 give {"k0":0,"k0":0}. When dup is negative n must be at least 1, or
  // the opening brace would be removed instead.
  if (dup < 0) text.pop_back();
  if (dup >= 0) text += "\"k" + std::to_string(dup) + "\":0";
  return text + "}}}";
}

TEST(Decoding, ADuplicateMemberIsFoundInSmallAndLargeObjects) {
  struct Case {
    int members;
    int dup;  // -1: none
  };
  // Small objects are searched along their members, large ones through a
  // set that also holds the members read after it was made.
  const Case cases[] = {{1, 0},   {31, 0},  {31, 30}, {32, 0},  {32, 31}, {40, 3},
                        {40, 35}, {40, 39}, {31, -1}, {32, -1}, {200, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.members) + " members, again " + std::to_string(c.dup));
    const std::string text = reply_with_members(c.members, c.dup);
    // Guards against false alarms: names that share a start, such as k1 and k10, must not count as
    // duplicates.
    if (c.dup < 0) {
      auto reply = std::get<Reply>(decode_server(text));
      EXPECT_EQ(models::tree_of(reply.response.ordered_value()).size(),
                static_cast<size_t>(c.members));
      EXPECT_EQ(encode(ServerMessage(reply)), text);
      continue;
    }
    try {
      decode_server(text);
      ADD_FAILURE() << "decoded";
    } catch (const DecodeError& e) {
      const std::string key = "k" + std::to_string(c.dup);
      // rfind lands on the repeat, and the quotes in the pattern keep k3 from matching k35. The
      // zero-based offset plus the key and its two quotes is the one-based column of the closing
      // quote: with one member and dup 0 that is 58 + 2 + 2 = 62.
      const size_t column = text.rfind("\"" + key + "\"") + key.size() + 2;
      EXPECT_EQ(e.what(),
                "duplicate field `" + key + "` at line 1 column " + std::to_string(column));
    }
  }
}

// The value of an ok reply as the host writes it is kept as the host's text
// once found well formed; the window's process reads it into a tree as
// before. Both must agree on every text: the same value, or the same fault
// in the same words.
TEST(Decoding, AnOkReplysValueIsKeptAsTheHostsTextOnlyWhenTheFullReaderWouldReadIt) {
  struct Case {
    std::string value;
    // Kept means the value is held as the text that came, ReadInFull that it is accepted but built
    // into a tree, Refused that both ways of reading report the same fault.
    enum { Kept, ReadInFull, Refused } outcome;
  };
  // The message and its response already take two levels, so under the limit of 128 the value may
  // add 126: nested(126) is accepted and nested(127) is not.
  auto nested = [](int levels) {
    return std::string(levels, '[') + "1" + std::string(levels, ']');
  };
  std::string forty = "{";
  for (int i = 0; i < 40; ++i) forty += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  const std::string forty_again = forty + "\"k35\":0}";
  // Has to follow the making of forty_again, which needs the trailing comma before its second k35;
  // here that comma becomes the closing brace.
  forty.back() = '}';
  // Long strings are looked through a block at a time: a special byte at
  // each place of a block.
  const std::string run(37, 'x');
  const Case cases[] = {
      {"[\"" + run + "\\\"" + run + "\\u00e9" + run + "\xC3\xA9" + run + "\\n\"]", Case::Kept},
      {"[\"" + run + "\t" + run + "\"]", Case::Refused},
      {"[\"" + run + "\xFF" + run + "\"]", Case::Refused},
      {"[\"" + run + "\"]", Case::Kept},
      {"[]", Case::Kept},
      {"{}", Case::Kept},
      {"null", Case::Kept},
      {R"([{"a":1,"b":"x","c":[{"d":true}]},{"a":2,"b":"y","c":[]},{},{"a":3}])", Case::Kept},
      {R"([{"a":1,"b":2},{"b":1,"a":2},{"a":1,"c":2,"b":3}])", Case::Kept},
      {R"(["a\"b\\c\/\b\f\n\r\t\u00e9\ud83d\ude00", "Zürich 😀"])", Case::ReadInFull},
      {R"(["a\"b\\c\/\b\f\n\r\t\u00e9\ud83d\ude00","Zürich 😀"])", Case::Kept},
      {"[-0,0.5,-1.5e-3,1E+2,18446744073709551615,-9223372036854775808]", Case::Kept},
      {"[123456789012345678901234567890,1.7976931348623157e308]", Case::Kept},
      {forty, Case::Kept},
      {nested(126), Case::Kept},
      {"[ 1 ]", Case::ReadInFull},
      {R"({"\u0061":1,"b":2})", Case::ReadInFull},
      {nested(127), Case::Refused},
      {R"([{"a":1,"b":2},{"a":1,"a":2}])", Case::Refused},
      {R"([{"a":1,"b":2},{"b":1,"b":2}])", Case::Refused},
      {R"({"a":1,"\u0061":2})", Case::Refused},
      {forty_again, Case::Refused},
      {"[1,]", Case::Refused},
      {"[01]", Case::Refused},
      {"[1e400]", Case::Refused},
      {"[1e-400]", Case::Refused},
      {"-", Case::Refused},
      {R"(["\ud800"])", Case::Refused},
      {R"(["\udc00x"])", Case::Refused},
      {R"(["\ud800\u0041"])", Case::Refused},
      {R"(["\x"])", Case::Refused},
      {"[\"a\tb\"]", Case::Refused},
      {"[\"\xff\"]", Case::Refused},
      {"[\"\xC3\"]", Case::Refused},
      {"tru", Case::Refused},
      {"[1 2]", Case::Refused},
      {R"({"a" 1})", Case::Refused},
      {R"({"a":1)", Case::Refused},
      {"[1]]", Case::Refused},
      {"\"open", Case::Refused},
  };
  struct Outcome {
    std::optional<models::OrderedJson> value;
    std::string fault;
    bool written = false;
  };
  const std::string head = R"({"type":"reply","response":{"status":"ok","value":)";
  // As text, or as the message the client reads (frame.h), which checks
  // the text as UTF-8 itself.
  auto read = [&](const std::string& text, bool packed_wanted, bool as_message = false) {
    const models::WrittenForms forms =
        packed_wanted ? models::WrittenForms::Packed : models::WrittenForms::Plain;
    Outcome o;
    try {
      auto reply = std::get<Reply>(as_message ? decode_server(Message(text), forms)
                                              : decode_server(text, forms));
      EXPECT_TRUE(reply.response.is_ok());
      o.written = models::is_written(reply.response.ordered_value());
      // A kept value must dump as exactly the bytes between head and the two closing braces, hence
      // the 2 taken off.
      if (o.written)
        EXPECT_EQ(models::dump_json(reply.response.ordered_value()),
                  text.substr(head.size(), text.size() - head.size() - 2));
      // Brings a kept text and a built value to the same form, so the comparisons below are about
      // contents and not about how they are held.
      o.value = models::tree_of(reply.response.ordered_value());
    } catch (const DecodeError& e) {
      o.fault = e.what();
    } catch (const FrameError& e) {
      // A read from a plain string must not end here. The fixed marker stands in for the reader's
      // words, which this exception doesn't carry.
      EXPECT_TRUE(as_message);
      EXPECT_EQ(e.kind(), FrameError::Kind::NotText);
      o.fault = "not text";
    }
    return o;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string text = head + c.value + "}}";
    const Outcome kept = read(text, false), full = read(text, true);
    EXPECT_FALSE(full.written);
    EXPECT_EQ(kept.value, full.value);
    EXPECT_EQ(kept.fault, full.fault);
    EXPECT_EQ(kept.written, c.outcome == Case::Kept);
    EXPECT_EQ(full.value.has_value(), c.outcome != Case::Refused) << full.fault;
    for (bool packed_wanted : {false, true}) {
      const Outcome arrived = read(text, packed_wanted, true);
      const Outcome& same = packed_wanted ? full : kept;
      // For invalid UTF-8 the two routes fail with different exceptions, so the fault of a Message
      // can't be compared with that of the plain string.
      if (!base::is_valid_utf8(text)) {
        EXPECT_EQ(arrived.fault, "not text");
        continue;
      }
      EXPECT_EQ(arrived.value, same.value);
      EXPECT_EQ(arrived.fault, same.fault);
      EXPECT_EQ(arrived.written, same.written);
    }
  }
  // Two of the faults in full: the nesting counted from the message's top,
  // and a name given twice in a record that began like the one before it.
  EXPECT_EQ(read(head + nested(127) + "}}", false).fault,
            "recursion limit exceeded at line 1 column 177");
  // head is 50 characters long. The 127th bracket above is therefore at column 177, and the
  // closing quote of the repeated a, the 25th character of this value, is at column 75.
  EXPECT_EQ(read(head + R"([{"a":1,"b":2},{"a":1,"a":2}]}})", false).fault,
            "duplicate field `a` at line 1 column 75");
}

TEST(Decoding, StringsWithRunsOfPlainTextBetweenEscapesAndWideCharactersReadWhole) {
  const std::string text = R"({"type":"refused","sentence":"ab\"cd\\ef\u00e9gh\n)"
                           "\xC3\xA9"
                           R"(ij\ud83d\ude00kl"})";
  EXPECT_EQ(std::get<Refused>(decode_server(text)).sentence,
            "ab\"cd\\ef\xC3\xA9gh\n\xC3\xA9ij\xF0\x9F\x98\x80kl");
  try {
    // In this ordinary literal \t is a real tab byte, not a JSON escape. The sentence's opening
    // quote is at column 30 and abc fills 31 to 33, which puts the tab at 34.
    decode_server("{\"type\":\"refused\",\"sentence\":\"abc\tdef\"}");
    ADD_FAILURE() << "decoded";
  } catch (const DecodeError& e) {
    EXPECT_STREQ(e.what(),
                 "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                 "column 34");
  }
}

TEST(Describing, NamesTheKindAndMembersButNeverShowsATokenOrTicket) {
  EXPECT_EQ(describe(Paired{"0123abcd", std::nullopt}),
            "Paired { device_token: <hidden>, host_proof: None }");
  // A hidden optional still shows whether it is there, as Some(<hidden>) or None. Quotes inside a
  // name are escaped, so they can't be taken for the end of the field.
  EXPECT_EQ(
      describe(Authenticated{"Ann \"A\"", true, "feedface", std::nullopt}),
      R"(Authenticated { display_name: "Ann \"A\"", is_owner: true, watch_ticket: Some(<hidden>), host_computer: None })");
  EXPECT_EQ(describe(Watching{}), "Watching");
  EXPECT_EQ(describe(Nudge{{"r", 3}}), R"(Nudge { mark: Mark { run: "r", seq: 3 } })");
  EXPECT_EQ(describe(Refused{"No.", 2}),
            R"(Refused { sentence: "No.", retry_after_secs: Some(2) })");
  EXPECT_EQ(describe(Refused{"No.", std::nullopt}),
            R"(Refused { sentence: "No.", retry_after_secs: None })");
  EXPECT_EQ(describe(Reply{boundary::Response::ok(models::OrderedJson::array())}),
            "Reply { response: Ok { value: [] } }");
}

}  // namespace
}  // namespace vk::net::protocol
