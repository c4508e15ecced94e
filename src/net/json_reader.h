// The JSON reader of the wire messages. It reads exactly one JSON value
// (white space around it allowed, anything else after it refused as
// "trailing characters"), nests arrays and objects at most 128 deep and
// refuses a member given twice in any object. It knows where it is: every
// failure it throws is a models::DecodeError whose text ends in the position
// of the fault, " at line L column C" (C counts the bytes of that line up to
// and including the last one read).
//
// Readers of the message kinds report their own faults (a missing or
// mistyped member, an unknown kind) at the positions it keeps: where each
// member of the outermost object ends, and where the whole value ends.
//
// is_compact_json exists because reading a routed month's 1,686 rows into a
// tree on the joined computer took 2.5–2.8 ms, and releasing it more; the
// scan takes 0.49 ms (0.91 ms before it looked through strings sixteen bytes
// at a time), and the routed month fell from 2.49 to 1.36 times the host's
// own. The window's process still reads routed replies into a tree: it packs
// from one, and the JSON library's parse of the kept text would cost 9.95 ms
// against this reader's 2.86 ms.
//
// Members are looked for along those already read while an object has fewer
// than 32 (a hash set of every object's keys cost a string copy and a hash
// per member of every row), plain runs of a string are copied at once, and
// each object of a list gets room for as many members as the one before it:
// the host's 3.3 kB reply reads in 11.0 µs against 16.0 µs.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "models/record_codec.h"

namespace vk::net {

inline constexpr int kMaxJsonDepth = 128;

struct ParsedJson {
  models::OrderedJson value;  // members in the order of the text
  // The offset just past each member value of the outermost object.
  std::map<std::string, size_t, std::less<>> member_end;
  // The offset just past the whole value.
  size_t end = 0;
  std::string_view text;

  // " at line L column C" for the position just before offset.
  std::string position(size_t offset) const;
};

// Throws models::DecodeError.
ParsedJson read_json(std::string_view text);

// One string, number, true, false or null at offset `at` of text, read as
// read_json reads it, with `at` moved just past it; nullopt, `at` unmoved,
// at an array, an object or the text's end. Throws models::DecodeError as
// read_json does (nothing about what follows the value is checked).
std::optional<models::OrderedJson> read_json_scalar(std::string_view text, size_t& at);

// Whether text is one compact JSON value that read_json would read if it
// stood outer_depth arrays or objects deep in a message: no white space
// anywhere outside strings, then the same rules (strings of valid UTF-8
// with well-formed escapes, numbers in range, no member given twice,
// nesting within kMaxJsonDepth in all). It builds nothing. It says no to
// some values read_json would read (white space, a member name holding an
// escape): a caller that gets no reads the text with read_json, which also
// words the fault of a text that is truly malformed.
bool is_compact_json(std::string_view text, int outer_depth);

}  // namespace vk::net
