// write_json must give exactly the library's compact text (invalid UTF-8
// replaced), with written values copied in place, whatever mix of its own
// writing and the library's a value needs.
#include "models/written_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vk::models {
namespace {

// The expected text: an indent of -1 means compact output, false leaves non-ASCII characters
// unescaped, and the replace handler writes U+FFFD for invalid UTF-8, where the default handler
// would throw.
std::string library_text(const OrderedJson& v) {
  return v.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// The loop appends character by character because the first one is NUL, which would end a C
// string. In the literal, the space after \x7f is needed: the "e" of "end" is a hex digit and
// would be taken into the escape.
std::string every_control_character() {
  std::string s;
  for (int c = 0; c < 0x20; ++c) s += static_cast<char>(c);
  return s + "\"\\/\x7f end";
}

TEST(WriteJson, GivesTheLibrarysTextForEveryKindOfValue) {
  const struct {
    const char* name;
    OrderedJson value;
  } cases[] = {
      {"control characters, quote, backslash and DEL", every_control_character()},
      {"the same in a key", OrderedJson{{every_control_character(), 1}}},
      {"valid non-ASCII text", "Café ü € 𝄞"},
      {"invalid UTF-8, replaced", std::string("a\xff b \xc3")},
      {"an invalid key, replaced", OrderedJson{{std::string("k\xfe"), "v"}}},
      {"integers at their ends", OrderedJson::array({0, -1, std::numeric_limits<int64_t>::min(),
                                                     std::numeric_limits<int64_t>::max(),
                                                     std::numeric_limits<uint64_t>::max()})},
      {"floating point among plain values", OrderedJson::array({"a", 0.1, 1e300, -0.0, "b", 2.5})},
      {"booleans, null, empty containers", OrderedJson{{"t", true},
                                                       {"f", false},
                                                       {"n", nullptr},
                                                       {"o", OrderedJson::object()},
                                                       {"a", OrderedJson::array()}}},
      {"members in their own order", OrderedJson{{"z", 1}, {"a", {{"y", "x"}, {"b", 2}}}}},
      {"text longer than the writer's pieces",
       OrderedJson::array({std::string(40'000, 'x') + "\n\"", std::string(20'000, 'y')})},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_json(c.value), library_text(c.value)) << c.name;
}

TEST(WriteJson, CopiesWrittenValuesInPlaceBetweenItsOwnAndTheLibrarysWriting) {
  const OrderedJson written = written_json(R"({"x":[1,2]})", "packed");
  // Each copy of the written value follows a different kind of neighbour: a short string, a
  // floating point number, a string of 20,000 characters and non-ASCII text. The last copy also
  // ends the array.
  const OrderedJson v = OrderedJson::array(
      {"before", written, 0.5, written, std::string(20'000, 'z'), written, "é", written});
  const std::string long_z = "\"" + std::string(20'000, 'z') + "\"";
  // The expected text is spelled out by hand, and it contains the plain text of the written value
  // only; its second argument, "packed", must not show up.
  EXPECT_EQ(dump_json(v), R"(["before",{"x":[1,2]},0.5,{"x":[1,2]},)" + long_z +
                              R"(,{"x":[1,2]},"é",{"x":[1,2]}])");
}

}  // namespace
}  // namespace vk::models
