#include "models/record_codec.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace vk::models {
namespace codec {
namespace {

constexpr const char* kDecimalExpected = "a Decimal type representing a fixed-point number";

// A double as the JSON reader prints it in its messages: the shortest
// round-trip digits, plain for moderate exponents and scientific otherwise,
// always with a decimal point or an exponent.
std::string format_double(double v) {
  char buf[64];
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
  int kk = exp10 + 1;  // digits before the point
  int k = kk - length;
  std::string out = neg ? "-" : "";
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
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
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
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + format_double(v.get<double>()) + "`";
    case Json::value_t::string: return "string " + quote(v.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "unit value";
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

template <class Dst, class Src>
Dst convert(const Src& v) {
  if (v.is_object()) {
    Dst o = Dst::object();
    for (auto it = v.begin(); it != v.end(); ++it) o[it.key()] = convert<Dst>(it.value());
    return o;
  }
  if (v.is_array()) {
    Dst a = Dst::array();
    for (const auto& e : v) a.push_back(convert<Dst>(e));
    return a;
  }
  switch (v.type()) {
    case Src::value_t::null: return nullptr;
    case Src::value_t::boolean: return v.template get<bool>();
    case Src::value_t::number_integer: return v.template get<int64_t>();
    case Src::value_t::number_unsigned: return v.template get<uint64_t>();
    case Src::value_t::number_float: return v.template get<double>();
    case Src::value_t::string: return v.template get_ref<const std::string&>();
    default: return nullptr;
  }
}

template <class I>
I decode_integer(const Json& v, const char* name) {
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
      if (i < 0 || static_cast<uint64_t>(i) > std::numeric_limits<I>::max())
        codec::invalid_value(v, name);
    }
    return static_cast<I>(i);
  }
  codec::invalid_type(v, name);
}

}  // namespace

Json to_sorted(const OrderedJson& v) { return convert<Json>(v); }
OrderedJson to_ordered(const Json& v) { return convert<OrderedJson>(v); }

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

double Kind<double>::decode(const Json& v) {
  if (!v.is_number()) codec::invalid_type(v, "f64");
  return v.get<double>();
}

Decimal Kind<Decimal>::decode(const Json& v) {
  const char* expected = codec::decimal_expected();
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (auto d = Decimal::parse(s)) return *d;
    if (auto d = Decimal::parse_scientific(s)) return *d;
    codec::invalid_value(v, expected);
  }
  if (v.is_number_unsigned()) {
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
