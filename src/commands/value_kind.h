// value_kind<T>(): the kind of value a command argument or reply of type T
// carries, as a short text that tools/interface_tables turns into the
// interface's types. The grammar:
//   null  boolean  number  string  decimal  date  timestamp  json
//   enum:a|b|c           an enumeration and its names, in order
//   record:Name          a record of that field table
//   list:K  optional:K  map:K
// A value the type does not describe (a reply written by hand as an
// OrderedJson) has the empty kind; its row names the kind itself.
//
// A type of a layer above the models that is carried as another kind (a
// port number read as a number) specialises ValueKind beside its Kind.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "models/record_codec.h"
#include "models/transaction_list.h"

namespace vk::commands {

template <class T, class = void>
struct ValueKind {
  static std::string name() {
    if constexpr (std::is_void_v<T>) {
      return "null";
    } else if constexpr (std::is_same_v<T, bool>) {
      return "boolean";
    } else if constexpr (std::is_arithmetic_v<T>) {
      return "number";
    } else if constexpr (std::is_same_v<T, std::string>) {
      return "string";
    } else if constexpr (std::is_same_v<T, models::Decimal>) {
      return "decimal";
    } else if constexpr (std::is_same_v<T, models::Date>) {
      return "date";
    } else if constexpr (std::is_same_v<T, models::Timestamp>) {
      return "timestamp";
    } else if constexpr (std::is_same_v<T, models::Json>) {
      return "json";
    } else if constexpr (models::FinanceEnum<T>) {
      std::string out = "enum:";
      for (const char* n : models::EnumTraits<T>::names) {
        if (out.size() > 5) out += '|';
        out += n;
      }
      return out;
    } else if constexpr (models::Record<T>) {
      return "record:" + T::fields().type_name();
    } else {
      return {};
    }
  }
};

template <class T>
struct ValueKind<std::optional<T>> {
  static std::string name() { return "optional:" + ValueKind<T>::name(); }
};
template <class T>
struct ValueKind<std::vector<T>> {
  static std::string name() { return "list:" + ValueKind<T>::name(); }
};
template <class T>
struct ValueKind<std::map<std::string, T>> {
  static std::string name() { return "map:" + ValueKind<T>::name(); }
};

// A listing is written straight from the records (transaction_list.h): to
// the interface, a list of transactions.
template <>
struct ValueKind<models::TransactionList> {
  static std::string name() { return ValueKind<std::vector<models::Transaction>>::name(); }
};

template <class T>
std::string value_kind() {
  return ValueKind<std::remove_cvref_t<T>>::name();
}

}  // namespace vk::commands
