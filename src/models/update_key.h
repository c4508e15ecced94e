// UpdateKey<T>: a key of an update request that can clear a field.
//
// Three states: not given (the key is missing: keep the field), given as
// null (clear it) and given with a value (replace it). Plain std::optional
// cannot tell the first two apart, because the codec reads a missing key and
// null alike as absent.
//
// Use update_key("name", &R::member) in a field table: a missing key leaves
// the member not given, JSON null makes it null, anything else is decoded as
// a T with T's own messages. In the array form a null element means null.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "models/record_codec.h"

namespace vk::models {

template <class T>
class UpdateKey {
 public:
  UpdateKey() = default;  // not given
  static UpdateKey null() {
    UpdateKey k;
    k.given_ = true;
    return k;
  }
  static UpdateKey of(T value) {
    UpdateKey k;
    k.given_ = true;
    k.value_ = std::move(value);
    return k;
  }

  bool given() const { return given_; }
  bool is_null() const { return given_ && !value_; }
  bool has_value() const { return value_.has_value(); }
  const T& value() const { return *value_; }  // only when has_value()

  // Not given: the field stays; given: it becomes the value or absent.
  void apply(std::optional<T>& target) const {
    if (given_) target = value_;
  }

  bool operator==(const UpdateKey&) const = default;

 private:
  bool given_ = false;
  std::optional<T> value_;
};

template <class T>
struct Kind<UpdateKey<T>> {
  static UpdateKey<T> decode(const Json& v) {
    if (v.is_null()) return UpdateKey<T>::null();
    return UpdateKey<T>::of(Kind<T>::decode(v));
  }
  // Requests are read only; written, a not-given key and null look alike.
  static OrderedJson encode(const UpdateKey<T>& k) {
    if (!k.has_value()) return nullptr;
    return Kind<T>::encode(k.value());
  }
};

// To the interface, a key that may be left out (def_empty) or be null.
template <class T>
struct ShapeOf<UpdateKey<T>> {
  static constexpr Shape value{.of = Shape::Of::Optional, .inner = &shape_of<T>};
};

// A field-table row for a three-state key: missing means not given.
template <class R, class T>
FieldBuilder<R, UpdateKey<T>> update_key(std::string name, UpdateKey<T> R::*member) {
  FieldBuilder<R, UpdateKey<T>> b(std::move(name), member);
  b.def_empty();
  return b;
}

}  // namespace vk::models
