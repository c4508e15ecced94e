/*
 * Checks the table-driven record codec through small records that declare their fields in a
 * FieldTable. The same table drives decoding from an object or a positional array, encoding in
 * declared or sorted order, the wording of refusals, and the shape and text-limit descriptions
 * that other code can query. Sample covers the field kinds and options, SampleList adds lists and
 * maps, and Kept covers the declared text lengths. The messages are compared word for word, so a
 * change of wording in the codec shows up here.
 */
#include "models/record_codec.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace vk::models;

namespace {

// A small record exercising each kind of field the codec handles.
struct Sample {
  std::string name;
  Decimal amount;
  std::optional<Date> day;
  TransactionType kind = TransactionType::Expense;
  bool active = true;
  int32_t count = 0;
  std::optional<std::string> note;
  std::optional<Timestamp> at;

  // The order of this list matters: it gives the positions in the array form and the key order of
  // encode. The table is a function-local static, built on the first call and shared afterwards.
  static const FieldTable<Sample>& fields() {
    static const FieldTable<Sample> s("Sample", {
                                                    field("name", &Sample::name),
                                                    field("amount", &Sample::amount),
                                                    field("day", &Sample::day),
                                                    field("kind", &Sample::kind).alias("type"),
                                                    field("active", &Sample::active).def(true),
                                                    field("count", &Sample::count).def(0),
                                                    field("note", &Sample::note).omit_when_absent(),
                                                    field("at", &Sample::at),
                                                });
    return s;
  }
};

// Returns the refusal's message, or a fixed marker when decoding succeeds, so that one table can
// hold both outcomes. Exceptions other than DecodeError pass through, including a syntax error
// from the parse itself.
std::string decode_error(const std::string& text) {
  try {
    decode<Sample>(Json::parse(text));
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

// A quoted amount keeps its scale, so "12.50" stays 12.50, while the bare number 12.50 has gone
// through a double in Json::parse and comes out as 12.5. The last row is the largest unsigned
// 64-bit integer, which would lose digits if it were read as a double.
TEST(RecordCodec, AmountsKeepTheirInputForm) {
  struct Case {
    const char* amount_json;
    const char* written;
  } cases[] = {{"\"12.50\"", "12.50"},
               {"12.50", "12.5"},
               {"7", "7"},
               {"\"1e3\"", "1000"},
               {"0.1", "0.1"},
               {"1e2", "100"},
               {"-3", "-3"},
               {"18446744073709551615", "18446744073709551615"}};
  for (const auto& c : cases) {
    auto s = decode<Sample>(
        Json::parse(std::string(R"({"name":"a","kind":"income","amount":)") + c.amount_json + "}"));
    EXPECT_EQ(s.amount.to_string(), c.written) << c.amount_json;
  }
}

// One wrong thing per row, mostly: where a row has several faults, the expected message shows
// which is found first. An enum may also come as a map with the variant as key and null as value,
// which is why the transfer row succeeds.
TEST(RecordCodec, Messages) {
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"name":"a","kind":"income","amount":"12,50"})",
       "invalid value: string \"12,50\", expected a Decimal type representing a fixed-point "
       "number"},
      {R"({"name":"a","kind":"income","amount":null})",
       "invalid type: null, expected a Decimal type representing a fixed-point number"},
      {R"({"name":"a","kind":"income","amount":true})",
       "invalid type: boolean `true`, expected a Decimal type representing a fixed-point number"},
      {R"({"name":"a","kind":"income","amount":1e30})",
       "invalid value: floating point `1e30`, expected a Decimal type representing a fixed-point "
       "number"},
      {R"({"name":"a","kind":"Income","amount":"1"})",
       "unknown variant `Income`, expected one of `income`, `expense`, `transfer`"},
      {R"({"name":"a","kind":5,"amount":"1"})",
       "invalid type: integer `5`, expected string or map"},
      {R"({"name":"a","kind":{"transfer":null},"amount":"1"})", "(no error)"},
      {R"({"name":"a","kind":"income","amount":"1","day":"2024-02-30"})", "input is out of range"},
      {R"({"name":"a","kind":"income","amount":"1","day":"2024/02/01"})",
       "input contains invalid characters"},
      {R"({"name":"a","kind":"income","amount":"1","day":20240201})",
       "invalid type: integer `20240201`, expected a formatted date string"},
      {R"({"name":"a","kind":"income","amount":"1","at":"x"})",
       "input contains invalid characters"},
      {R"({"name":"a","kind":"income","amount":"1","at":1})",
       "invalid type: integer `1`, expected an RFC 3339 formatted date and time string"},
      {R"({"name":"a","kind":"income","amount":"1","active":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"name":"a","kind":"income","amount":"1","count":1.5})",
       "invalid type: floating point `1.5`, expected i32"},
      {R"({"name":"a","kind":"income","amount":"1","count":3000000000})",
       "invalid value: integer `3000000000`, expected i32"},
      {R"({"name":"a\n\"q\"","kind":"income","amount":"1","note":7})",
       "invalid type: integer `7`, expected a string"},
      {R"({"name":["x"],"kind":"income","amount":"1"})",
       "invalid type: sequence, expected a string"},
      {R"({"name":"a","kind":"income"})", "missing field `amount`"},
      {R"({"kind":"income"})", "missing field `name`"},
      {R"({"name":"a","kind":"income","type":"expense","amount":"1"})", "duplicate field `kind`"},
      // The first bad key in code-point order wins ("amount" < "name"),
      // and a missing key comes only after every present key decoded.
      {R"({"name":5,"amount":"x"})",
       "invalid value: string \"x\", expected a Decimal type representing a fixed-point number"},
      {R"({"name":5})", "invalid type: integer `5`, expected a string"},
      {R"("x")", "invalid type: string \"x\", expected struct Sample"},
      {R"(null)", "invalid type: null, expected struct Sample"},
      {R"(["a"])", "invalid length 1, expected struct Sample with 8 elements"},
      {R"(["a","1",null,"income",true,0,null,null,9])",
       "invalid length 9, expected fewer elements in array"},
  };
  // The JSON text is printed on a failure, since many rows share a similar message.
  for (const auto& c : cases) EXPECT_EQ(decode_error(c.json), c.message) << c.json;
}

TEST(RecordCodec, StringsAreQuotedWithEscapes) {
  // Quotes, backslashes, newlines and tabs come back escaped, which keeps a message on one line
  // whatever the input held.
  EXPECT_EQ(codec::found(Json("a\"b\\c\nd\te")), "string \"a\\\"b\\\\c\\nd\\te\"");
  // A whole double keeps its ".0", so a message tells it apart from an integer.
  EXPECT_EQ(codec::found(Json(1.0)), "floating point `1.0`");
  EXPECT_EQ(codec::found(Json(0.0001)), "floating point `0.0001`");
  EXPECT_EQ(codec::found(Json::object()), "map");
}

TEST(RecordCodec, RepeatedKeyInTextKeepsLastAndUnknownKeysAreSkipped) {
  // Json::parse has already dropped the first name, so the codec sees one key. That differs from
  // sending both kind and type, which are two JSON keys for one field and are refused as a
  // duplicate.
  auto s = decode<Sample>(
      Json::parse(R"({"name":"a","name":"b","kind":"income","amount":"1","zzz":{}})"));
  EXPECT_EQ(s.name, "b");
  auto t = decode<Sample>(Json::parse(R"({"name":"a","type":"transfer","amount":"1"})"));
  EXPECT_EQ(t.kind, TransactionType::Transfer);
}

TEST(RecordCodec, DefaultsAndArrays) {
  // The array form goes by position and has a value for all eight fields. The null in third place
  // reads as an absent day.
  auto s = decode<Sample>(Json::parse(R"(["n","2.50",null,"expense",false,3,null,null])"));
  EXPECT_EQ(s.name, "n");
  EXPECT_EQ(s.amount.to_string(), "2.50");
  EXPECT_FALSE(s.active);
  EXPECT_EQ(s.count, 3);
  EXPECT_FALSE(s.day);
  // Fields with defaults take them when an object leaves them out.
  auto t = decode<Sample>(Json::parse(R"({"name":"n","amount":"1","kind":"expense"})"));
  EXPECT_TRUE(t.active);
  EXPECT_EQ(t.count, 0);
  EXPECT_FALSE(t.note);
}

TEST(RecordCodec, WritesInDeclarationOrderAndSorted) {
  // No note is given, so the first expected text has no such key. The time is written in UTC:
  // 10:30 at +02:00 becomes 08:30Z.
  auto s = decode<Sample>(Json::parse(
      R"({"name":"a","kind":"income","amount":"12.50","day":"2024-03-05","at":"2024-03-05T10:30:00+02:00"})"));
  EXPECT_EQ(
      encode(s).dump(),
      R"({"name":"a","amount":"12.50","day":"2024-03-05","kind":"income","active":true,"count":0,"at":"2024-03-05T08:30:00Z"})");
  // Once set, the note is written, and in the sorted form it falls between name and the end of the
  // object.
  s.note = "hi";
  EXPECT_EQ(
      encode_sorted(s).dump(),
      R"({"active":true,"amount":"12.50","at":"2024-03-05T08:30:00Z","count":0,"day":"2024-03-05","kind":"income","name":"a","note":"hi"})");
  // Round trip.
  auto back = decode<Sample>(to_sorted(encode(s)));
  // The value went through the sorted form on its way back, so this also shows that key order in
  // an object does not affect what is decoded.
  EXPECT_EQ(encode(back).dump(), encode(s).dump());
}

namespace {
// Nests one record in another and holds a map of optional numbers, to see that shapes are followed
// through containers. The counts field is declared but left out of what is written.
struct SampleList {
  std::vector<Sample> samples;
  std::map<std::string, std::optional<uint64_t>> counts;
  static const FieldTable<SampleList>& fields() {
    static const FieldTable<SampleList> s("SampleList",
                                          {
                                              field("samples", &SampleList::samples),
                                              field("counts", &SampleList::counts).never_written(),
                                          });
    return s;
  }
};
// A type the codec has been told nothing about.
struct WithoutShape {};
}  // namespace

TEST(RecordCodec, EachFieldKnowsTheShapeOfItsMembersType) {
  // The shape gives access to the record's description through a call, which here yields the eight
  // fields in declared order.
  const RecordShape r = shape_of<Sample>.record();
  EXPECT_EQ(r.name, "Sample");
  ASSERT_EQ(r.fields.size(), 8u);
  const Shape::Of plain[] = {Shape::Of::String,   Shape::Of::Decimal, Shape::Of::Optional,
                             Shape::Of::Enum,     Shape::Of::Boolean, Shape::Of::Integer,
                             Shape::Of::Optional, Shape::Of::Optional};
  for (size_t i = 0; i < r.fields.size(); ++i)
    EXPECT_EQ(r.fields[i]->shape->of, plain[i]) << r.fields[i]->name;
  // An optional member is described in two steps: the outer shape says Optional and its inner one
  // names the type held.
  EXPECT_EQ(r.fields[2]->shape->inner->of, Shape::Of::Date);
  EXPECT_EQ(r.fields[7]->shape->inner->of, Shape::Of::Timestamp);
  const Shape& kind = *r.fields[3]->shape;
  EXPECT_EQ(kind.name, "TransactionType");
  // The variant names are a bare pointer with a separate count, so the range has to be closed with
  // name_count.
  EXPECT_EQ(std::vector<std::string>(kind.names, kind.names + kind.name_count),
            (std::vector<std::string>{"income", "expense", "transfer"}));
  // What the table says besides: presence, second names, what is written.
  EXPECT_EQ(r.fields[0]->presence, Presence::Required);
  // An optional member may be left out without a declared default. Required and Default are the
  // other two cases seen here: name has no fallback, while active takes true.
  EXPECT_EQ(r.fields[2]->presence, Presence::Optional);
  EXPECT_EQ(r.fields[4]->presence, Presence::Default);
  EXPECT_EQ(r.fields[3]->aliases, std::vector<std::string>{"type"});
  EXPECT_TRUE(r.fields[6]->omit_when_absent);

  const RecordShape h = shape_of<SampleList>.record();
  EXPECT_EQ(h.fields[0]->shape->of, Shape::Of::List);
  EXPECT_EQ(h.fields[0]->shape->inner->record().name, "Sample");
  const Shape& counts = *h.fields[1]->shape;
  EXPECT_EQ(counts.of, Shape::Of::Map);
  // A map keyed by plain strings has no key shape, so a reader must test this pointer before
  // following it.
  EXPECT_EQ(counts.key, nullptr);
  EXPECT_EQ(counts.inner->of, Shape::Of::Optional);
  EXPECT_EQ(counts.inner->inner->of, Shape::Of::Integer);
  // never_written leaves the field without a writer, though its shape is still described.
  EXPECT_FALSE(h.fields[1]->write);
  // Asking for the shape of an unsupported type still compiles and answers Unknown, so a caller
  // has to check for it.
  EXPECT_EQ(shape_of<WithoutShape>.of, Shape::Of::Unknown);
}

namespace {

// A record the store would keep: each text says how long it may be, except
// `tag`, which a table that forgot it leaves undeclared.
struct Kept {
  std::string id;
  std::string name;
  std::optional<std::string> note;
  std::optional<std::string> tag;
  int32_t count = 0;

  // Builds the table with or without the limit on tag. It returns a new table by value, since the
  // two variants must be able to exist side by side.
  static FieldTable<Kept> table(bool declare_tag) {
    auto tag = field("tag", &Kept::tag);
    // The result is ignored, so limit has to change the named definition in place for the table
    // below to see it.
    if (declare_tag) tag.limit("tag", 3);
    return FieldTable<Kept>(
        "Kept",
        {field("id", &Kept::id).unlimited(), field("name", &Kept::name).limit("kept name", 5),
         field("note", &Kept::note).limit("note", 8), tag, field("count", &Kept::count)});
  }
};

}  // namespace

TEST(RecordCodec, TextLimitsAreDeclaredWithTheFieldAndAForgottenOneIsNamed) {
  const FieldTable<Kept> whole = Kept::table(true);
  // Null means that no text field lacks a declaration. An explicit unlimited counts as one, which
  // is why id is not reported.
  EXPECT_EQ(whole.undeclared_text(), nullptr);
  // A text without a declaration is found; a number never needs one.
  const FieldTable<Kept> forgot = Kept::table(false);
  // The pointer leads to a definition belonging to the table, so forgot has to stay alive while it
  // is used.
  const FieldDef<Kept>* forgotten = forgot.undeclared_text();
  ASSERT_NE(forgotten, nullptr);
  EXPECT_EQ(forgotten->name, "tag");

  std::vector<std::string> limited;
  // These are indexes into defs(), not definitions. Here they are 1, 2 and 3: id is unlimited and
  // count is not a text.
  for (size_t i : whole.limited_texts()) {
    const TextLimit& l = whole.defs()[i].text_limit;
    // The name beside a limit is its own label and may differ from the JSON key: the field name
    // carries "kept name".
    limited.push_back(std::string(l.field) + ":" + std::to_string(l.most));
  }
  EXPECT_EQ(limited, (std::vector<std::string>{"kept name:5", "note:8", "tag:3"}));
  EXPECT_EQ(whole.defs()[0].text_limit.of, TextLimit::Of::Unlimited);

  // The accessor reads a text and an optional one, and nothing of an absent one.
  Kept k{"k1", "Name", std::nullopt, "abc", 2};
  const auto& defs = whole.defs();
  // The accessor is a plain callable, so it is handed its own definition together with the record.
  // It returns a pointer to the text.
  EXPECT_EQ(*defs[1].text(defs[1], k), "Name");
  // The note is absent, so the result is null and must not be dereferenced.
  EXPECT_EQ(defs[2].text(defs[2], k), nullptr);
  EXPECT_EQ(*defs[3].text(defs[3], k), "abc");
  // A number has no accessor at all, so the callable itself has to be tested before it is called.
  EXPECT_EQ(defs[4].text, nullptr);
}
