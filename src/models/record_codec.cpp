/*
 * Supplies the non-template half of the record codec: the wording of refusals, the conversions
 * between the two JSON flavours, and the decoding of single values. A field's decoder looks at the
 * JSON type first, then at the value, and on a mismatch calls one of the codec helpers, which
 * throw DecodeError with a text built partly by found(). The conversions walk a value recursively
 * and share no state with the decoders. They move or copy according to how the source was passed,
 * and in both, an ordered value for which is_written holds is replaced by its tree_of before its
 * type is examined.
 */
#include "models/record_codec.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <vector>

#include "models/written_json.h"

namespace vk::models {
namespace codec {
namespace {

// Kept in one place because text, integer and floating-point input for a Decimal are all refused
// with this same wording; decimal_expected() hands it out beyond the unnamed namespace.
constexpr const char* kDecimalExpected = "a Decimal type representing a fixed-point number";

// A double as the JSON reader prints it in its messages: the shortest
// round-trip digits, plain for moderate exponents and scientific otherwise,
// always with a decimal point or an exponent.
std::string format_double(double v) {
  char buf[64];
  // Without a precision to_chars gives the shortest digits that read back as the same double, so
  // only the layout is left to do: 1.5 arrives as 1.5e+00.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  bool neg = !sci.empty() && sci[0] == '-';
  if (neg) sci.erase(0, 1);
  size_t e = sci.find('e');
  std::string mant = sci.substr(0, e);
  int exp10 = std::stoi(sci.substr(e + 1));
  std::string digits;
  for (char c : mant)
    if (c != '.') digits.push_back(c);
  int length = static_cast<int>(digits.size());
  // The value is 0.DIGITS times ten to the kk. For 1.5 the digits are 15, kk is 1 and k is -1,
  // giving 1.5; for 100 the digit is 1, kk is 3 and k is 2, so two zeros are added, giving 100.0.
  int kk = exp10 + 1;  // digits before the point
  int k = kk - length;
  std::string out = neg ? "-" : "";
  // Plain notation is kept while kk is from -4 to 16: 0.00001 has kk -4 and is written out,
  // 0.000001 has kk -5 and becomes 1e-6, and 1e16 has kk 17 and stays scientific.
  if (k >= 0 && kk <= 16) {
    out += digits + std::string(k, '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, kk) + "." + digits.substr(kk);
  } else if (kk > -5 && kk <= 0) {
    out += "0." + std::string(-kk, '0') + digits;
  } else if (length == 1) {
    out += digits + "e" + std::to_string(kk - 1);
  } else {
    out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

// A text as the reader quotes it: in double quotes with escapes for quotes,
// backslashes and control characters.
std::string quote(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    // Unsigned, since with a signed char the bytes from 0x80 up would be negative and pass the
    // test for control characters below 0x20.
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char b[16];
          std::snprintf(b, sizeof b, "\\u{%x}", c);
          out += b;
        } else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
          char b[16];
          std::snprintf(b, sizeof b, "\\u{%x}", static_cast<unsigned char>(s[i + 1]));
          out += b;
          ++i;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

}  // namespace

std::string found(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    // Read as unsigned, because a value above the int64_t maximum would come out negative through
    // the signed branch.
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_double(v.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + quote(v.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "unit value";
  }
}

void invalid_type(const Json& v, std::string_view expected) {
  throw DecodeError("invalid type: " + found(v) + ", expected " + std::string(expected));
}
void invalid_value(const Json& v, std::string_view expected) {
  throw DecodeError("invalid value: " + found(v) + ", expected " + std::string(expected));
}
void invalid_length(size_t n, std::string_view expected) {
  throw DecodeError("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
}
void missing_field(std::string_view name) {
  throw DecodeError("missing field `" + std::string(name) + "`");
}
void duplicate_field(std::string_view name) {
  throw DecodeError("duplicate field `" + std::string(name) + "`");
}
// The names are listed in the order given, and the wording follows their count: with a and b it
// ends in "expected `a` or `b`", with three or more in "expected one of" and a comma-separated
// list.
void unknown_variant(std::string_view given, const std::vector<std::string_view>& names) {
  std::string msg = "unknown variant `" + std::string(given) + "`, ";
  if (names.empty()) {
    msg += "there are no variants";
  } else if (names.size() == 1) {
    msg += "expected `" + std::string(names[0]) + "`";
  } else if (names.size() == 2) {
    msg += "expected `" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  } else {
    msg += "expected one of ";
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) msg += ", ";
      msg += "`" + std::string(names[i]) + "`";
    }
  }
  throw DecodeError(msg);
}

const char* decimal_expected() { return kDecimalExpected; }

}  // namespace codec

namespace {

// Copies or moves a value from one JSON flavour to the other. Objects of the
// insertion-ordered flavour are filled by appending: a source of the sorted
// flavour has unique keys already in order, and appending keeps that order
// without a search per key. From an rvalue source strings, keys and whole
// subtrees are moved rather than copied.
template <class Dst, class Src>
Dst convert(Src&& v) {
  using S = std::remove_cvref_t<Src>;
  // A forwarding parameter deduces Src as a reference for an lvalue and as the plain type for an
  // rvalue, so this is true just when the caller gave the source up.
  constexpr bool kMove = !std::is_lvalue_reference_v<Src>;
  if constexpr (std::is_same_v<S, OrderedJson>) {
    if (is_written(v)) return convert<Dst>(tree_of(v));
  }
  if (v.is_object()) {
    Dst o = Dst::object();
    auto& from = v.template get_ref<
        std::conditional_t<kMove, typename S::object_t&, const typename S::object_t&>>();
    auto& to = o.template get_ref<typename Dst::object_t&>();
    if constexpr (std::is_same_v<Dst, OrderedJson>) {
      to.reserve(from.size());
      if constexpr (kMove) {
        // Keys in a std::map are const and could only be copied in place; an extracted node gives
        // its key up for moving. Taking the first node each time keeps the ascending order and
        // empties the source.
        while (!from.empty()) {
          auto node = from.extract(from.begin());
          to.emplace_back(std::move(node.key()), convert<Dst>(std::move(node.mapped())));
        }
      } else {
        for (const auto& [key, value] : from) to.emplace_back(key, convert<Dst>(value));
      }
    } else {
      // Keys of an ordered object are unique; inserting them in ascending
      // order lets every insertion go straight to the end of the tree.
      std::vector<decltype(&*from.begin())> entries;
      entries.reserve(from.size());
      // Pointers are sorted because the pairs have const keys and cannot be swapped. They stay
      // valid as the source is not resized meanwhile, and the keys are copied even when the values
      // are moved.
      for (auto& entry : from) entries.push_back(&entry);
      std::sort(entries.begin(), entries.end(),
                [](const auto* a, const auto* b) { return a->first < b->first; });
      for (auto* entry : entries) {
        if constexpr (kMove)
          to.emplace_hint(to.end(), entry->first, convert<Dst>(std::move(entry->second)));
        else
          to.emplace_hint(to.end(), entry->first, convert<Dst>(entry->second));
      }
    }
    return o;
  }
  if (v.is_array()) {
    Dst a = Dst::array();
    auto& from = v.template get_ref<
        std::conditional_t<kMove, typename S::array_t&, const typename S::array_t&>>();
    auto& to = a.template get_ref<typename Dst::array_t&>();
    to.reserve(from.size());
    for (auto& e : from) {
      if constexpr (kMove)
        to.push_back(convert<Dst>(std::move(e)));
      else
        to.push_back(convert<Dst>(e));
    }
    return a;
  }
  // The three number types are kept apart so that the other flavour holds the same one; a uint64_t
  // above the int64_t maximum would otherwise change its value.
  switch (v.type()) {
    case S::value_t::null:
      return nullptr;
    case S::value_t::boolean:
      return v.template get<bool>();
    case S::value_t::number_integer:
      return v.template get<int64_t>();
    case S::value_t::number_unsigned:
      return v.template get<uint64_t>();
    case S::value_t::number_float:
      return v.template get<double>();
    case S::value_t::string:
      if constexpr (kMove)
        return std::move(v.template get_ref<std::string&>());
      else
        return v.template get_ref<const std::string&>();
    // Kinds with no case above, such as binary, become null.
    default:
      return nullptr;
  }
}

// Decodes an integer into I, refusing what does not fit instead of wrapping it: 3000000000 for i32
// is an invalid value, while 5.0 is an invalid type, being a float.
template <class I>
I decode_integer(const Json& v, const char* name) {
  // Tested first because is_number_integer() is true for unsigned numbers too, and reading those
  // as int64_t would spoil the ones above its maximum.
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<I>::max())) codec::invalid_value(v, name);
    return static_cast<I>(u);
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if constexpr (std::is_signed_v<I>) {
      if (i < std::numeric_limits<I>::min() || i > std::numeric_limits<I>::max())
        codec::invalid_value(v, name);
    } else {
      // The sign is checked before the cast: -1 cast to uint64_t is the largest u64 and would pass
      // the second test.
      if (i < 0 || static_cast<uint64_t>(i) > std::numeric_limits<I>::max())
        codec::invalid_value(v, name);
    }
    return static_cast<I>(i);
  }
  // Does not return, so no return statement follows.
  codec::invalid_type(v, name);
}

}  // namespace

Json to_sorted(const OrderedJson& v) { return convert<Json>(v); }
Json to_sorted(OrderedJson&& v) { return convert<Json>(std::move(v)); }
OrderedJson to_ordered(const Json& v) { return convert<OrderedJson>(v); }
OrderedJson to_ordered(Json&& v) { return convert<OrderedJson>(std::move(v)); }

// Sorts at every depth, arrays keeping their element order: {"b":1,"a":{"d":2,"c":3}} becomes
// {"a":{"c":3,"d":2},"b":1}.
OrderedJson sorted_keys(OrderedJson&& v) {
  if (is_written(v)) return sorted_keys(tree_of(v));
  if (v.is_array()) {
    // The result comes back by value, complete before it is assigned over the element it was moved
    // from.
    for (auto& e : v.get_ref<OrderedJson::array_t&>()) e = sorted_keys(std::move(e));
    return std::move(v);
  }
  if (!v.is_object()) return std::move(v);
  auto& from = v.get_ref<OrderedJson::object_t&>();
  std::vector<OrderedJson::object_t::value_type*> entries;
  entries.reserve(from.size());
  for (auto& entry : from) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  OrderedJson o = OrderedJson::object();
  auto& to = o.get_ref<OrderedJson::object_t&>();
  to.reserve(entries.size());
  // Appending relies on the source's keys being unique; nothing here looks for an existing key.
  for (auto* entry : entries) to.emplace_back(entry->first, sorted_keys(std::move(entry->second)));
  return o;
}

std::string Kind<std::string>::decode(const Json& v) {
  if (!v.is_string()) codec::invalid_type(v, "a string");
  return v.get<std::string>();
}

bool Kind<bool>::decode(const Json& v) {
  if (!v.is_boolean()) codec::invalid_type(v, "a boolean");
  return v.get<bool>();
}

int32_t Kind<int32_t>::decode(const Json& v) { return decode_integer<int32_t>(v, "i32"); }
int64_t Kind<int64_t>::decode(const Json& v) { return decode_integer<int64_t>(v, "i64"); }
uint32_t Kind<uint32_t>::decode(const Json& v) { return decode_integer<uint32_t>(v, "u32"); }
uint64_t Kind<uint64_t>::decode(const Json& v) { return decode_integer<uint64_t>(v, "u64"); }

// Integers are accepted as well, and those beyond 2^53 may be rounded to the nearest double.
double Kind<double>::decode(const Json& v) {
  if (!v.is_number()) codec::invalid_type(v, "f64");
  return v.get<double>();
}

// Accepts text or any JSON number. Text that neither parser takes is an invalid value, not an
// invalid type, since a string is an allowed form.
Decimal Kind<Decimal>::decode(const Json& v) {
  const char* expected = codec::decimal_expected();
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (auto d = Decimal::parse(s)) return *d;
    if (auto d = Decimal::parse_scientific(s)) return *d;
    codec::invalid_value(v, expected);
  }
  if (v.is_number_unsigned()) {
    // Goes through the 128-bit type so that the whole uint64_t range is kept, which the signed
    // path below could not hold.
    return Decimal(Decimal::u128(v.get<uint64_t>()), 0, false);
  }
  if (v.is_number_integer()) return Decimal::from_int(v.get<int64_t>());
  if (v.is_number_float()) {
    if (auto d = Decimal::from_double(v.get<double>())) return *d;
    codec::invalid_value(v, expected);
  }
  codec::invalid_type(v, expected);
}

Date Kind<Date>::decode(const Json& v) {
  if (!v.is_string()) codec::invalid_type(v, "a formatted date string");
  std::string err;
  auto d = Date::parse(v.get_ref<const std::string&>(), &err);
  // The parser's own message is thrown unchanged, without the "invalid value ..., expected"
  // wording; Timestamp does the same.
  if (!d) throw DecodeError(err);
  return *d;
}

Timestamp Kind<Timestamp>::decode(const Json& v) {
  if (!v.is_string()) codec::invalid_type(v, "an RFC 3339 formatted date and time string");
  std::string err;
  auto t = Timestamp::parse_relaxed(v.get_ref<const std::string&>(), &err);
  if (!t) throw DecodeError(err);
  return *t;
}

}  // namespace vk::models
