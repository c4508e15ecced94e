// The listing read straight from a host's text into records: the same
// records as the tree and the record codec give, for texts the host writes
// and for hand-made ones, and nothing for every text the tree road refuses.
#include "net/listing_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "models/transaction_list.h"
#include "net/json_reader.h"
#include "net/listing_stream.h"

namespace vk::net {
namespace {

using models::Transaction;

// What the window's road gave before: the wire's reader into a tree, then the
// record codec; nullopt where either refuses.
std::optional<std::vector<Transaction>> through_a_tree(std::string_view text) {
  // Both steps stay inside the try, so malformed JSON and well-formed JSON that makes no record
  // come out alike as nullopt. An exception of another type isn't caught here and fails the test
  // that called.
  try {
    return models::decode<std::vector<Transaction>>(models::to_sorted(read_json(text).value));
  } catch (const models::DecodeError&) {
    return std::nullopt;
  }
}

// Lists of records are compared through their written text. The key order is fixed at Declared
// here, so two lists compare equal whatever order the keys had in the text they were read from.
std::string plain_of(const std::vector<Transaction>& rows) {
  return std::string(models::written_plain(
      models::written_transactions(rows, models::KeyOrder::Declared, models::WrittenForms::Plain)));
}

// Rows 1 and 3 are income of 1234.5 with the optional fields filled in; rows 0, 2 and 4 are
// expenses of -0.07 with those fields left unset. Between them the descriptions hold quotes, a
// backslash, a newline and a tab, two-, three- and four-byte UTF-8, and nothing at all.
std::vector<Transaction> varied_rows() {
  std::vector<Transaction> rows;
  const char* descriptions[] = {"Corner Grocer", "Say \"hi\"\\ back\nnow\t!", "Café au lait €5",
                                "Smile \xF0\x9F\x98\x80", ""};
  // The bound must match the number of descriptions, which are indexed by i.
  for (int i = 0; i < 5; ++i) {
    Transaction t = Transaction::create_with_id(
        "t-" + std::to_string(i), "acct-1",
        i % 2 ? models::TransactionType::Income : models::TransactionType::Expense,
        *models::Decimal::parse(i % 2 ? "1234.5" : "-0.07"), *models::Date::parse("2026-02-28"),
        descriptions[i]);
    if (i % 2) {
      t.category_id = "cat-" + std::to_string(i);
      t.payee = "Payee \x01 control";
      t.notes = std::string(300, 'n');
      t.is_split = true;
      t.imported_id = "bank:" + std::to_string(i);
    }
    // The versions run 1, 1024, 1048576 and so on up to 2^40 for i = 4. The shifted one has to be
    // 64 bits wide, since a shift by 40 is undefined on a 32-bit int.
    t.row_version = int64_t{1} << (10 * i);
    rows.push_back(std::move(t));
  }
  return rows;
}

TEST(ListingReader, ReadsWhatTheHostWritesAsTheTreeRoadDoes) {
  const std::vector<Transaction> rows = varied_rows();
  // The direct reader has to take the keys in either order. Comparing with the tree shows that the
  // two roads agree; comparing with the rows shows that neither lost anything on the way.
  for (const models::KeyOrder order : {models::KeyOrder::Sorted, models::KeyOrder::Declared}) {
    const std::string text(models::written_plain(
        models::written_transactions(rows, order, models::WrittenForms::Plain)));
    const auto direct = read_transaction_listing(text);
    ASSERT_TRUE(direct) << text;
    const auto tree = through_a_tree(text);
    ASSERT_TRUE(tree);
    EXPECT_EQ(plain_of(*direct), plain_of(*tree));
    EXPECT_EQ(plain_of(*direct), plain_of(rows));
  }
  // An empty list is a successful reading of no records, distinct from nullopt. value() would
  // throw if the reader had declined the text.
  EXPECT_EQ(read_transaction_listing("[]").value().size(), 0u);
}

// One record's members (with no payee, and the given amount), for the
// hand-made texts below.
std::string record(const std::string& members, const std::string& amount = R"("5.00")") {
  // `members` is pasted in after the last member, so it must be empty or begin with its own comma.
  // `amount` is raw JSON: the default carries its quotes and gives a string, while a plain 12
  // gives a number. No row_version is written unless the caller adds one.
  return R"({"id":"t-1","account_id":"a","transaction_type":"expense","amount":)" + amount +
         R"(,"date":"2026-01-31","description":"x","category_id":null,)"
         R"("notes":null,"status":"cleared","is_split":false,"parent_transaction_id":null,)"
         R"("recurring_id":null,"transfer_account_id":null,"transfer_pair_id":null,)"
         R"("imported_id":null,"created_at":"2026-01-31T10:00:00Z",)"
         R"("updated_at":"2026-01-31T10:00:00.5Z")" +
         members + "}";
}

TEST(ListingReader, HandMadeTextsReadAsTheTreeReadsThemOrAreLeftToIt) {
  // Same means both roads read the text and agree. Refused means neither reads it. LeftToTheTree
  // means the direct reader declines a text that the tree reads, so nullopt from the direct reader
  // is not by itself a verdict that the text is bad.
  enum class Expect { Same, Refused, LeftToTheTree };
  struct Case {
    const char* name;
    std::string text;
    Expect expect;
  };
  const std::string good = record(R"(,"row_version":3)");
  // Some of these sit right at a boundary: 9223372036854775808 is one more than the largest
  // int64_t, and the 200 characters kept by the cut end inside the first record. Where `good`
  // follows another record, the reader must also find its place again for the next one.
  const Case cases[] = {
      {"escapes and surrogates",
       "[" + record(R"(,"payee":"caf\u00e9 \ud83d\ude00 \"q\" \/ \\ \b\f\n\r\t")") + "]",
       Expect::Same},
      {"unknown members are skipped", "[" + record(R"(,"extra":1,"more":"x","none":null)") + "]",
       Expect::Same},
      {"numbers for the amount", "[" + record("", "12") + "," + good + "]", Expect::Same},
      {"a fraction for the amount", "[" + record("", "1.25") + "]", Expect::Same},
      {"the row version's default", "[" + record("") + "," + good + "]", Expect::Same},
      {"a required field missing", R"([{"id":"t"}])", Expect::Refused},
      {"a field of the wrong type", "[" + record(R"(,"is_split":"yes")") + "]", Expect::Refused},
      {"a date that is no date", "[" + record(R"(,"date":"2026-02-30")") + "]", Expect::Refused},
      {"a field given twice", "[" + record(R"(,"id":"t-2")") + "]", Expect::Refused},
      {"an unknown member given twice", "[" + record(R"(,"x":1,"x":2)") + "]", Expect::Refused},
      {"a row version out of range", "[" + record(R"(,"row_version":9223372036854775808)") + "]",
       Expect::Refused},
      {"a lone surrogate", "[" + record(R"(,"payee":"\ud800")") + "]", Expect::Refused},
      {"invalid UTF-8", "[" + record(",\"payee\":\"\xC3\x28\"") + "]", Expect::Refused},
      {"a control character in a string", "[" + record(",\"payee\":\"a\x01\"") + "]",
       Expect::Refused},
      {"trailing characters", "[" + good + "]x", Expect::Refused},
      {"a trailing comma", "[" + good + ",]", Expect::Refused},
      {"cut short", ("[" + good).substr(0, 200), Expect::Refused},
      {"not a list", good, Expect::Refused},
      {"a list of numbers", "[1,2]", Expect::Refused},
      {"a list of objects that are no records", R"([{"a":1},{"a":1}])", Expect::Refused},
      {"a list of lists", "[[" + good + "]]", Expect::Refused},
      {"brackets inside a string", "[" + record(R"(,"payee":"a]} [{b")") + "," + good + "]",
       Expect::Same},
      {"white space between tokens", "[ " + good + " ]", Expect::LeftToTheTree},
      {"white space everywhere", "\n[\t" + good + " ,\r\n " + good + " ]\n", Expect::LeftToTheTree},
      {"white space, then something after the list", " [" + good + "] x", Expect::Refused},
      {"a member holding an object", "[" + record(R"(,"extra":{"a":1})") + "]",
       Expect::LeftToTheTree},
      {"a member name with an escape", "[" + record(R"(,"ex\u0074ra":1)") + "]",
       Expect::LeftToTheTree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto direct = read_transaction_listing(c.text);
    const auto tree = through_a_tree(c.text);
    // The reader of any shape, a record at a time, agrees with the tree on
    // every text.
    std::vector<Transaction> one_at_a_time;
    // This reader gets no allowance for LeftToTheTree: white space, nested objects and escaped
    // member names must all be read here whenever the tree reads them. The records are compared
    // only when both succeed, since a refusal leaves no tree to compare with.
    const bool read = read_transactions_one_at_a_time(
        c.text, [&](const Transaction& t) { one_at_a_time.push_back(t); });
    EXPECT_EQ(read, tree.has_value());
    if (read && tree) EXPECT_EQ(plain_of(one_at_a_time), plain_of(*tree));
    switch (c.expect) {
      case Expect::Same:
        // These are ASSERTs because both optionals are dereferenced just below. A failure here
        // leaves the whole test, so the cases after it do not run.
        ASSERT_TRUE(direct);
        ASSERT_TRUE(tree);
        EXPECT_EQ(plain_of(*direct), plain_of(*tree));
        break;
      case Expect::Refused:
        EXPECT_FALSE(direct);
        EXPECT_FALSE(tree) << "the case does not show a refusal";
        break;
      case Expect::LeftToTheTree:
        EXPECT_FALSE(direct);
        EXPECT_TRUE(tree);
        break;
    }
  }
}

// The 40 copies of five rows make 200 records, with ids such as t-0-0 and t-0-1 kept distinct so
// that a lost, repeated or misplaced record changes the written form.
TEST(ListingReader, InStretchesOnThreadsTheWindowsFormIsTheSameAsInOnePiece) {
  std::vector<Transaction> rows;
  for (int copy = 0; copy < 40; ++copy)
    for (Transaction t : varied_rows()) {
      t.id += "-" + std::to_string(copy);
      rows.push_back(std::move(t));
    }
  // A text holding the characters between two records, at every place the
  // stretches may be cut.
  std::vector<Transaction> tricky = rows;
  for (Transaction& t : tricky) t.notes = "x},{";
  for (const auto* listing : {&rows, &tricky}) {
    const std::string text(models::written_plain(models::written_transactions(
        *listing, models::KeyOrder::Sorted, models::WrittenForms::Plain)));
    // The expected form is written from the rows in one piece, in the same Sorted order that the
    // writer below is given. The two can match byte for byte only if the orders agree.
    const std::string expected(models::written_packed(models::written_transactions(
        *listing, models::KeyOrder::Sorted, models::WrittenForms::Packed)));
    // One part is the uncut reading, and 500 is more parts than there are records, so some
    // stretches have no record of their own to begin with.
    for (const size_t parts : {size_t{1}, size_t{2}, size_t{3}, size_t{8}, size_t{500}}) {
      SCOPED_TRACE(std::to_string(parts) + " parts" + (listing == &tricky ? ", tricky" : ""));
      // The writer is made with the same number of parts as the reader is asked for, because each
      // record is added under the part it was read in. That is what lets the pieces be joined in
      // list order, whichever stretch finishes first.
      models::PackedTransactionsWriter packed(models::KeyOrder::Sorted, parts);
      const bool read = read_transactions_in_parts(
          text, parts, 4, [&](size_t part, const Transaction& t) { packed.add(t, part); });
      // With a single part nothing is cut, so the tricky text must read like the other one. With
      // more parts, a cut taken at the "},{" inside a note leaves a stretch that doesn't parse,
      // and the whole reading must fail instead of giving wrong records.
      if (listing == &tricky && parts > 1) {
        EXPECT_FALSE(read) << "a stretch cut within a text read as records";
        continue;
      }
      ASSERT_TRUE(read);
      EXPECT_EQ(models::written_packed(packed.take()), expected);
    }
    // Without its closing bracket the text is no list, even though every record in it is complete.
    EXPECT_FALSE(read_transactions_in_parts(text.substr(0, text.size() - 1), 4, 4,
                                            [](size_t, const Transaction&) {}));
  }
}

// Hands `text` and then `after` to a stream in blocks of `block` bytes, then
// ends it where an ok reply's value ends ("}}" follows it).
ListingStream::Outcome stream_in(ListingStream& stream, std::string_view text, size_t block,
                                 std::string_view after) {
  const std::string arriving = std::string(text) + std::string(after);
  // The stream decides how much it takes: `given` comes back from room(), and exactly that many
  // bytes are copied, reported and stepped over. The loop moves on only if room() gives at least
  // one byte.
  for (size_t at = 0; at < arriving.size();) {
    size_t given = 0;
    char* room = stream.room(std::min(block, arriving.size() - at), given);
    std::copy_n(arriving.data() + at, given, room);
    stream.filled(given);
    at += given;
  }
  // The text and what follows it arrived as one run of bytes, so finish() is told what should
  // close the reply. The case called "another end" sends "}]" while this still says "}}", and must
  // come out as NotListing.
  return stream.finish("}}");
}

TEST(ListingStream, ReadAsItArrivesTheFormIsTheOnePieceReadingsOrTheFaultIsNamed) {
  using Outcome = ListingStream::Outcome;
  std::vector<Transaction> rows;
  for (int copy = 0; copy < 40; ++copy)
    for (Transaction t : varied_rows()) {
      t.id += "-" + std::to_string(copy);
      rows.push_back(std::move(t));
    }
  const auto plain = [](const std::vector<Transaction>& r) {
    return std::string(models::written_plain(
        models::written_transactions(r, models::KeyOrder::Sorted, models::WrittenForms::Plain)));
  };
  const auto packed = [](const std::vector<Transaction>& r) {
    return std::string(models::written_packed(
        models::written_transactions(r, models::KeyOrder::Sorted, models::WrittenForms::Packed)));
  };
  const std::string text = plain(rows);
  std::vector<Transaction> tricky = rows;
  for (Transaction& t : tricky) t.notes = "x},{";
  std::string broken = text;
  // The byte 0xFF occurs nowhere in valid UTF-8, so the fault doesn't depend on what it
  // overwrites.
  broken[broken.size() / 2 + 7] = '\xff';  // inside some record's text or name
  std::string spaced = text;
  // Adding 2 steps past the brace and the comma, giving "}, {". That is valid JSON, but not in the
  // host's compact form.
  spaced.insert(spaced.find("},{", spaced.size() / 2) + 2, " ");  // between two records
  std::string spaced_and_broken = spaced;
  // 0xC3 opens a two-byte character, and the byte after it here cannot continue one. With both
  // faults present the answer must be NotText, so bad bytes outrank a shape the stream can't read.
  spaced_and_broken[10] = '\xc3';

  struct Case {
    const char* what;
    std::string text;
    std::string after;               // what arrives after it
    std::optional<Outcome> outcome;  // none: read or not, as the cuts fall
    std::string form;                // for a Listing
  };
  // NotListing covers sound text in another shape as well as broken JSON; NotText is kept for
  // bytes that are not UTF-8.
  const std::vector<Case> cases{
      {"a listing", text, "}}", Outcome::Listing, packed(rows)},
      {"no records", "[]", "}}", Outcome::Listing, packed({})},
      {"one record", plain({rows[1]}), "}}", Outcome::Listing, packed({rows[1]})},
      {"a text holding what lies between records", plain(tricky), "}}", std::nullopt,
       packed(tricky)},
      {"white space", spaced, "}}", Outcome::NotListing, ""},
      {"not valid UTF-8", broken, "}}", Outcome::NotText, ""},
      {"white space and not valid UTF-8", spaced_and_broken, "}}", Outcome::NotText, ""},
      {"another end", text, "}]", Outcome::NotListing, ""},
      {"cut short", text.substr(0, text.size() - 1), "}}", Outcome::NotListing, ""},
      {"not a list", "{\"a\":1}", "}}", Outcome::NotListing, ""},
  };
  for (const Case& c : cases)
    for (const size_t stretch : {size_t{64}, size_t{1000}, ListingStream::kStretch})
      for (const size_t block : {size_t{1}, size_t{7}, size_t{4096}}) {
        // One-byte blocks are still tried with the two shorter stretches, so each case runs in
        // eight combinations.
        if (block == 1 && stretch == ListingStream::kStretch) continue;
        SCOPED_TRACE(std::string(c.what) + ", stretches of " + std::to_string(stretch) +
                     ", blocks of " + std::to_string(block));
        // Each combination gets a new stream, since finish() ends one and take() empties it.
        ListingStream stream(3, stretch);
        const Outcome outcome = stream_in(stream, c.text, block, c.after);
        if (c.outcome) {
          ASSERT_EQ(outcome, *c.outcome);
        } else {
          // The tricky text is valid UTF-8, so Listing and NotListing are both allowed but NotText
          // is not. Stretches of 64 bytes are shorter than a record and bring many cuts, which
          // settles the outcome as NotListing.
          ASSERT_NE(outcome, Outcome::NotText);
          // A stretch cut within a text never reads as records.
          if (stretch == 64) EXPECT_EQ(outcome, Outcome::NotListing);
        }
        // This holds for the tricky text too: if the cuts happened to miss its notes and it was
        // read, the form must still be exact.
        if (outcome == Outcome::Listing) EXPECT_EQ(models::written_packed(stream.take()), c.form);
      }
}

}  // namespace
}  // namespace vk::net
