// The record codec: one mechanism that turns JSON values into records and
// records into JSON, driven by one declarative field table per record.
//
// Decoding (decode<R>):
//  - an object: keys are visited in ascending code-point order (Json keeps
//    its keys sorted); unknown keys are skipped; the first failing field ends
//    decoding; a field reached twice (its name and a second name) is a
//    "duplicate field"; afterwards, in declaration order, optional fields not
//    given are absent, defaults are applied and the first missing required
//    field is refused;
//  - an array: fields in declaration order; too few elements (without a
//    default to fall back on) or too many are "invalid length";
//  - anything else: "invalid type ..., expected struct <Name>".
// Every failure throws DecodeError whose what() is the reader's message,
// e.g. "invalid value: string \"abc\", expected a Decimal type representing
// a fixed-point number". Nothing is built partly.
//
// Encoding (encode<R>) writes fields in declaration order into an
// OrderedJson; encode_sorted gives the same value with sorted keys (the form
// of a record that is first turned into a JSON value).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "models/date.h"
#include "models/decimal.h"
#include "models/enums.h"
#include "models/timestamp.h"

namespace vk::models {

using Json = nlohmann::json;                 // keys sorted
using OrderedJson = nlohmann::ordered_json;  // keys in insertion order

// An Error whose what() is the reader's message, not a sentence for the
// person: each caller words its own sentence around it, and whoever passes
// an Error's text on as it is reports a DecodeError as an internal error.
class DecodeError : public base::Error {
 public:
  using base::Error::Error;
};

namespace codec {
// What the reader says it found: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string found(const Json& v);
[[noreturn]] void invalid_type(const Json& v, std::string_view expected);
[[noreturn]] void invalid_value(const Json& v, std::string_view expected);
[[noreturn]] void invalid_length(size_t n, std::string_view expected);
[[noreturn]] void missing_field(std::string_view name);
[[noreturn]] void duplicate_field(std::string_view name);
[[noreturn]] void unknown_variant(std::string_view given,
                                  const std::vector<std::string_view>& names);
const char* decimal_expected();
}  // namespace codec

// The same value in the other flavour; the rvalue forms move strings and
// subtrees out of their argument, leaving it unspecified.
Json to_sorted(const OrderedJson& v);
Json to_sorted(OrderedJson&& v);
OrderedJson to_ordered(const Json& v);
OrderedJson to_ordered(Json&& v);
// The same value with every object's keys in ascending byte order (the order
// the sorted flavour would give), staying in the insertion-ordered flavour.
// The rvalue form moves the values.
OrderedJson sorted_keys(OrderedJson&& v);
inline OrderedJson sorted_keys(const OrderedJson& v) { return sorted_keys(OrderedJson(v)); }

// Kind<T>: decode(const Json&) -> T and encode(const T&) -> OrderedJson for
// every kind of value a record field can hold.
template <class T, class = void>
struct Kind;

template <>
struct Kind<std::string> {
  static std::string decode(const Json& v);
  static OrderedJson encode(const std::string& s) { return s; }
};
template <>
struct Kind<bool> {
  static bool decode(const Json& v);
  static OrderedJson encode(bool b) { return b; }
};
template <>
struct Kind<int32_t> {
  static int32_t decode(const Json& v);
  static OrderedJson encode(int32_t i) { return i; }
};
template <>
struct Kind<int64_t> {
  static int64_t decode(const Json& v);
  static OrderedJson encode(int64_t i) { return i; }
};
template <>
struct Kind<uint32_t> {
  static uint32_t decode(const Json& v);
  static OrderedJson encode(uint32_t i) { return i; }
};
template <>
struct Kind<uint64_t> {
  static uint64_t decode(const Json& v);
  static OrderedJson encode(uint64_t i) { return i; }
};
template <>
struct Kind<double> {
  static double decode(const Json& v);
  static OrderedJson encode(double d) { return d; }
};
template <>
struct Kind<Decimal> {
  static Decimal decode(const Json& v);
  static OrderedJson encode(const Decimal& d) { return d.to_string(); }
};
template <>
struct Kind<Date> {
  static Date decode(const Json& v);
  static OrderedJson encode(const Date& d) { return d.to_string(); }
};
template <>
struct Kind<Timestamp> {
  static Timestamp decode(const Json& v);
  static OrderedJson encode(const Timestamp& t) { return t.to_json_string(); }
};
// A JSON value passed through as it is.
template <>
struct Kind<Json> {
  static Json decode(const Json& v) { return v; }
  static OrderedJson encode(const Json& v) { return to_ordered(v); }
};

template <class E>
struct Kind<E, std::enable_if_t<FinanceEnum<E>>> {
  static E decode(const Json& v) {
    const auto& names = EnumTraits<E>::names;
    if (v.is_string()) {
      const auto& s = v.get_ref<const std::string&>();
      if (auto e = parse_enum<E>(s)) return *e;
      codec::unknown_variant(s, std::vector<std::string_view>(names.begin(), names.end()));
    }
    if (v.is_object()) {
      // {"member": null} is the other form a JSON enumeration reader accepts.
      if (v.size() == 1 && v.begin().value().is_null()) {
        const std::string& k = v.begin().key();
        if (auto e = parse_enum<E>(k)) return *e;
        codec::unknown_variant(k, std::vector<std::string_view>(names.begin(), names.end()));
      }
      if (v.size() != 1) codec::invalid_value(v, "map with a single key");
      codec::invalid_type(v.begin().value(), "unit variant");
    }
    codec::invalid_type(v, "string or map");
  }
  static OrderedJson encode(E e) { return std::string(to_str(e)); }
};

template <class T>
struct Kind<std::optional<T>> {
  static std::optional<T> decode(const Json& v) {
    if (v.is_null()) return std::nullopt;
    return Kind<T>::decode(v);
  }
  static OrderedJson encode(const std::optional<T>& o) {
    if (!o) return nullptr;
    return Kind<T>::encode(*o);
  }
};

template <class T>
struct Kind<std::vector<T>> {
  static std::vector<T> decode(const Json& v) {
    if (!v.is_array()) codec::invalid_type(v, "a sequence");
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(Kind<T>::decode(e));
    return out;
  }
  static OrderedJson encode(const std::vector<T>& xs) {
    OrderedJson a = OrderedJson::array();
    auto& elements = a.get_ref<OrderedJson::array_t&>();
    elements.reserve(xs.size());
    for (const auto& x : xs) elements.push_back(Kind<T>::encode(x));
    return a;
  }
};

template <class T>
struct Kind<std::map<std::string, T>> {
  static std::map<std::string, T> decode(const Json& v) {
    if (!v.is_object()) codec::invalid_type(v, "a map");
    std::map<std::string, T> out;
    for (const auto& [k, e] : v.items()) out.emplace(k, Kind<T>::decode(e));
    return out;
  }
  static OrderedJson encode(const std::map<std::string, T>& m) {
    OrderedJson o = OrderedJson::object();
    for (const auto& [k, x] : m) o[k] = Kind<T>::encode(x);
    return o;
  }
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

enum class Presence { Required, Optional, Default };

struct FieldInfo;

// What a record's fields say of themselves, without their functions: its
// name and its rows, which live as long as the program.
struct RecordShape {
  std::string_view name;
  std::vector<const FieldInfo*> fields;
};

// The shape of a value of one type as its Kind reads and writes it, for the
// tool that restates the field tables in the interface's language
// (tools/interface_tables). shape_of<T> is made when compiling from the
// member's type; a type with a Kind of its own that a record carries to the
// interface declares its ShapeOf beside that Kind. A type without one is
// Unknown, which the tool refuses to restate.
struct Shape {
  enum class Of : uint8_t {
    Unknown,
    String,
    Boolean,
    Integer,
    Number,
    Decimal,    // decimal text; a number too on input
    Date,       // "YYYY-MM-DD"
    Timestamp,  // ISO 8601 text
    Json,       // any JSON value
    Enum,       // one of `names`, the texts of the enumeration `name`
    Optional,   // `inner`, or null
    List,       // of `inner`
    Map,        // from texts (or from the members of the enumeration `key`) to `inner`
    Record,     // `record()`
  };
  Of of = Of::Unknown;
  const Shape* inner = nullptr;
  const Shape* key = nullptr;
  std::string_view name{};
  const char* const* names = nullptr;
  size_t name_count = 0;
  RecordShape (*record)() = nullptr;
};

template <class T, class = void>
struct ShapeOf {
  static constexpr Shape value{};
};
template <class T>
inline constexpr const Shape& shape_of = ShapeOf<T>::value;

namespace shape_detail {
template <Shape::Of K>
struct Plain {
  static constexpr Shape value{K};
};
}  // namespace shape_detail

template <>
struct ShapeOf<std::string> : shape_detail::Plain<Shape::Of::String> {};
template <>
struct ShapeOf<bool> : shape_detail::Plain<Shape::Of::Boolean> {};
template <>
struct ShapeOf<int32_t> : shape_detail::Plain<Shape::Of::Integer> {};
template <>
struct ShapeOf<int64_t> : shape_detail::Plain<Shape::Of::Integer> {};
template <>
struct ShapeOf<uint32_t> : shape_detail::Plain<Shape::Of::Integer> {};
template <>
struct ShapeOf<uint64_t> : shape_detail::Plain<Shape::Of::Integer> {};
template <>
struct ShapeOf<double> : shape_detail::Plain<Shape::Of::Number> {};
template <>
struct ShapeOf<Decimal> : shape_detail::Plain<Shape::Of::Decimal> {};
template <>
struct ShapeOf<Date> : shape_detail::Plain<Shape::Of::Date> {};
template <>
struct ShapeOf<Timestamp> : shape_detail::Plain<Shape::Of::Timestamp> {};
template <>
struct ShapeOf<Json> : shape_detail::Plain<Shape::Of::Json> {};
template <class E>
struct ShapeOf<E, std::enable_if_t<FinanceEnum<E>>> {
  static constexpr Shape value{.of = Shape::Of::Enum,
                               .name = EnumTraits<E>::type_name,
                               .names = EnumTraits<E>::names.data(),
                               .name_count = EnumTraits<E>::names.size()};
};
template <class T>
struct ShapeOf<std::optional<T>> {
  static constexpr Shape value{.of = Shape::Of::Optional, .inner = &shape_of<T>};
};
template <class T>
struct ShapeOf<std::vector<T>> {
  static constexpr Shape value{.of = Shape::Of::List, .inner = &shape_of<T>};
};
template <class T>
struct ShapeOf<std::map<std::string, T>> {
  static constexpr Shape value{.of = Shape::Of::Map, .inner = &shape_of<T>};
};

// How long the text of a row may be. Each text row of a record the store
// keeps declares it beside the field (FieldBuilder::limit, or ::unlimited
// for one of any length, such as an id), and the store checks the limits
// from the table: a text added to such a record without a declaration makes
// the store's first write of that record fail loudly instead of leaving
// the text unbounded.
struct TextLimit {
  enum class Of : uint8_t {
    Undeclared,  // not a text, or a text of a record the store does not keep
    Limited,     // at most `most` characters (UTF-8 code points)
    Unlimited,
  };
  Of of = Of::Undeclared;
  // The field as a refusal of a longer text names it ("account name").
  std::string_view field{};
  size_t most = 0;
};

// One row of a record's field table: what it says of itself (FieldInfo),
// then how it is read and written (FieldDef).
struct FieldInfo {
  std::string name;
  std::vector<std::string> aliases;
  Presence presence = Presence::Required;
  bool omit_when_absent = false;  // write nothing (not null) for an absent optional
  bool read = true;               // false: never taken from input, always its default
  bool write = true;              // false: never written
  const Shape* shape = nullptr;   // null: not described
  TextLimit text_limit{};
};

// How a row reads and writes its member: plain functions, made once per
// member type, each handed the row for the member and the default it keeps
// (a std::function per row would be made, copied and compiled per row: four
// of them a row made vk_models 59 processor-seconds to compile, these 44).
template <class R>
struct FieldDef : FieldInfo {
  void (*decode)(const FieldDef&, R&, const Json&) = nullptr;
  void (*set_default)(const FieldDef&, R&) = nullptr;
  bool (*is_absent)(const FieldDef&, const R&) = nullptr;  // null: never absent
  OrderedJson (*encode)(const FieldDef&, const R&) = nullptr;
  // The member's text, or null when it is an absent optional text; set for
  // text members (a std::string or an optional one) only.
  const std::string* (*text)(const FieldDef&, const R&) = nullptr;
  // The member (a `T R::*`, as its bytes), and the value of def or the
  // function of def_with.
  std::array<std::byte, sizeof(std::ptrdiff_t)> member{};
  std::shared_ptr<const void> fallback;
};

template <class R, class T>
class FieldBuilder {
  using Member = T R::*;
  using Bytes = decltype(FieldDef<R>::member);
  static_assert(sizeof(Member) == sizeof(Bytes));

  static T& at(const FieldDef<R>& f, R& r) { return r.*std::bit_cast<Member>(f.member); }
  static const T& at(const FieldDef<R>& f, const R& r) {
    return r.*std::bit_cast<Member>(f.member);
  }
  static void decode(const FieldDef<R>& f, R& r, const Json& v) { at(f, r) = Kind<T>::decode(v); }
  static OrderedJson encode(const FieldDef<R>& f, const R& r) { return Kind<T>::encode(at(f, r)); }
  static void set_empty(const FieldDef<R>& f, R& r) { at(f, r) = T{}; }
  static void set_value(const FieldDef<R>& f, R& r) {
    at(f, r) = *static_cast<const T*>(f.fallback.get());
  }
  static void set_made(const FieldDef<R>& f, R& r) {
    at(f, r) = (*static_cast<const std::function<T()>*>(f.fallback.get()))();
  }
  static bool is_absent(const FieldDef<R>& f, const R& r) { return !at(f, r).has_value(); }
  static constexpr bool kIsText =
      std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>;
  static const std::string* text(const FieldDef<R>& f, const R& r) {
    const T& member = at(f, r);
    if constexpr (std::is_same_v<T, std::string>)
      return &member;
    else
      return member ? &*member : nullptr;
  }

 public:
  FieldBuilder(std::string name, Member member) {
    def_.name = std::move(name);
    def_.presence = is_optional<T>::value ? Presence::Optional : Presence::Required;
    def_.shape = &shape_of<T>;
    def_.member = std::bit_cast<Bytes>(member);
    def_.decode = &decode;
    def_.encode = &encode;
    def_.set_default = &set_empty;
    if constexpr (is_optional<T>::value) def_.is_absent = &is_absent;
    if constexpr (kIsText) def_.text = &text;
  }
  // The longest text the member may hold, in characters, and the field as
  // the refusal of a longer one names it (kept as a view: a literal).
  FieldBuilder& limit(std::string_view refused_as, size_t most) {
    static_assert(kIsText, "only a text has a length limit");
    def_.text_limit = TextLimit{TextLimit::Of::Limited, refused_as, most};
    return *this;
  }
  // A text of a stored record that may be of any length.
  FieldBuilder& unlimited() {
    static_assert(kIsText, "only a text has a length limit");
    def_.text_limit.of = TextLimit::Of::Unlimited;
    return *this;
  }
  // A second name accepted on input.
  FieldBuilder& alias(std::string a) {
    def_.aliases.push_back(std::move(a));
    return *this;
  }
  // Value taken when the key is not given.
  FieldBuilder& def(T value) {
    def_.presence = Presence::Default;
    def_.fallback = std::make_shared<const T>(std::move(value));
    def_.set_default = &set_value;
    return *this;
  }
  FieldBuilder& def_with(std::function<T()> make) {
    def_.presence = Presence::Default;
    def_.fallback = std::make_shared<const std::function<T()>>(std::move(make));
    def_.set_default = &set_made;
    return *this;
  }
  // The type's own default (0, false, empty) when the key is not given.
  FieldBuilder& def_empty() {
    def_.presence = Presence::Default;
    return *this;
  }
  FieldBuilder& omit_when_absent() {
    def_.omit_when_absent = true;
    return *this;
  }
  FieldBuilder& never_read() {
    def_.read = false;
    if (def_.presence == Presence::Required) def_.presence = Presence::Default;
    return *this;
  }
  FieldBuilder& never_written() {
    def_.write = false;
    return *this;
  }
  operator FieldDef<R>() const { return def_; }

 private:
  FieldDef<R> def_;
};

template <class R, class T>
FieldBuilder<R, T> field(std::string name, T R::*member) {
  return FieldBuilder<R, T>(std::move(name), member);
}

// The field table of one record type.
template <class R>
class FieldTable {
 public:
  FieldTable(std::string type_name, std::vector<FieldDef<R>> fields)
      : type_name_(std::move(type_name)), fields_(std::move(fields)) {
    std::vector<std::string_view> written;
    for (const auto& f : fields_)
      if (f.write) written.push_back(f.name);
    write_count_ = written.size();
    for (size_t i = 0; i < written.size() && unique_written_names_; ++i)
      for (size_t j = i + 1; j < written.size(); ++j)
        if (written[i] == written[j]) unique_written_names_ = false;
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (!fields_[i].read) continue;
      ++read_count_;
      index_.emplace(fields_[i].name, i);
      for (const auto& a : fields_[i].aliases) index_.emplace(a, i);
    }
    for (size_t i = 0; i < fields_.size(); ++i) {
      const auto& f = fields_[i];
      if (f.text_limit.of == TextLimit::Of::Limited) limited_.push_back(i);
      if (f.text && f.text_limit.of == TextLimit::Of::Undeclared && undeclared_ == SIZE_MAX)
        undeclared_ = i;
    }
  }

  const std::string& type_name() const { return type_name_; }
  const std::vector<FieldDef<R>>& defs() const { return fields_; }
  // The indices in defs() of the rows with a length limit, in declaration
  // order.
  const std::vector<size_t>& limited_texts() const { return limited_; }
  // The first text row that declares neither a limit nor none, if any.
  const FieldDef<R>* undeclared_text() const {
    return undeclared_ < fields_.size() ? &fields_[undeclared_] : nullptr;
  }

  R decode(const Json& v) const {
    R r{};
    if (v.is_object()) {
      std::vector<bool> seen(fields_.size(), false);
      for (auto it = v.begin(); it != v.end(); ++it) {
        auto found = index_.find(it.key());
        if (found == index_.end()) continue;
        size_t i = found->second;
        if (seen[i]) codec::duplicate_field(fields_[i].name);
        seen[i] = true;
        fields_[i].decode(fields_[i], r, it.value());
      }
      for (size_t i = 0; i < fields_.size(); ++i) {
        if (seen[i]) continue;
        const auto& f = fields_[i];
        if (f.presence == Presence::Required) codec::missing_field(f.name);
        f.set_default(f, r);
      }
      return r;
    }
    if (v.is_array()) {
      size_t n = v.size(), pos = 0;
      for (const auto& f : fields_) {
        if (!f.read) {
          f.set_default(f, r);
          continue;
        }
        if (pos < n) {
          f.decode(f, r, v[pos++]);
        } else if (f.presence == Presence::Default) {
          f.set_default(f, r);
        } else {
          codec::invalid_length(
              n, "struct " + type_name_ + " with " + std::to_string(read_count_) + " elements");
        }
      }
      if (n > pos) codec::invalid_length(n, "fewer elements in array");
      return r;
    }
    codec::invalid_type(v, "struct " + type_name_);
  }

  OrderedJson encode(const R& r) const {
    OrderedJson o = OrderedJson::object();
    auto& members = o.get_ref<OrderedJson::object_t&>();
    members.reserve(write_count_);
    for (const auto& f : fields_) {
      if (!f.write) continue;
      if (f.omit_when_absent && f.is_absent && f.is_absent(f, r)) continue;
      // With distinct names no key can already be there, so the member is
      // appended without the map's search for an existing key.
      if (unique_written_names_)
        static_cast<OrderedJson::object_t::Container&>(members).emplace_back(f.name,
                                                                             f.encode(f, r));
      else
        o[f.name] = f.encode(f, r);
    }
    return o;
  }

 private:
  std::string type_name_;
  std::vector<FieldDef<R>> fields_;
  std::unordered_map<std::string, size_t> index_;
  std::vector<size_t> limited_;
  size_t undeclared_ = SIZE_MAX;
  size_t read_count_ = 0;
  size_t write_count_ = 0;
  bool unique_written_names_ = true;
};

// A record is any type with `static const FieldTable<R>& fields();`.
template <class R>
concept Record = requires {
  { R::fields() } -> std::same_as<const FieldTable<R>&>;
};

template <Record R>
struct Kind<R> {
  static R decode(const Json& v) { return R::fields().decode(v); }
  static OrderedJson encode(const R& r) { return R::fields().encode(r); }
};

template <Record R>
RecordShape record_shape() {
  const FieldTable<R>& table = R::fields();
  RecordShape out{table.type_name(), {}};
  out.fields.reserve(table.defs().size());
  for (const FieldDef<R>& f : table.defs()) out.fields.push_back(&f);
  return out;
}
template <Record R>
struct ShapeOf<R> {
  static constexpr Shape value{.of = Shape::Of::Record, .record = &record_shape<R>};
};

template <class T>
T decode(const Json& v) {
  return Kind<T>::decode(v);
}
template <class T>
OrderedJson encode(const T& v) {
  return Kind<T>::encode(v);
}
template <class T>
Json encode_sorted(const T& v) {
  return to_sorted(Kind<T>::encode(v));
}

}  // namespace vk::models
