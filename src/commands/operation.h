// Operation: one declaration per data operation, from which both of its
// roads are made: the local command the window and vk-invoke call
// (data_commands(), command_tables.h) and the boundary operation run through
// the registry (boundary/data_operations.h).
//
// A declaration names the operation, its area and the access it needs, the
// roads it is on, the payload keys of its body's arguments, and how the
// boundary books it. The body is one free function
//   R ops_<name>(database::Connection&, A...);
// run once under the connection lock on either road. Its guards and
// refusals (Refusal, DatabaseError, ...) are the same on both roads because
// they live in the body; what differs between the roads is a property of the
// declaration: the boundary's access test, its way of reading arguments, the
// write bookkeeping (version guard, stamp, leases, notices) and how a few of
// the body's failures are reported there.
//
// Adding an operation is one row in operations.h:
//   operation<&ops_get_goal, Make>({.name = "get_goal", .area = Area::Planning,
//                                   .access = Access::Read, .keys = {"id"},
//                                   .boundary_args = BoundaryArgs::Strict,
//                                   .args_record = "ById"}),
// The number of keys must equal the number of the body's arguments after
// the connection (checked when compiling). Make is the table's maker
// (Program or ArgumentReaders, below): the row is written once for both.
//
// The local road: each argument is read from the payload key of its
// position as command_table.h describes (CommandError::invalid_args), then
// the local-command frame runs the body (local_frame.h).
//
// The boundary road reads the argument value, as one record named
// args_record whose fields are the keys (keys_on_boundary when given, else
// keys), in one of three ways: Unread (never read), Strict (arguments.h's
// decode_args: an id too long or a value that does not fit is invalid) or
// Lenient (lenient_args.h: a value that does not fit counts as not given, so
// every argument must be optional). A row whose boundary arguments do not map
// one to one onto the body's gives its own reader (read_on_boundary).
#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands/command_table.h"
#include "commands/local_frame.h"
#include "database/sqlite.h"
#include "models/access.h"
#include "models/area.h"
#include "models/record_codec.h"
#include "models/transaction_list.h"
#include "models/written_json.h"

namespace vk::commands {

using models::Access;
using models::Area;

enum class Roads : uint8_t { Local = 1, Boundary = 2, Both = 3 };

constexpr bool on_road(Roads roads, Roads road) {
  return (static_cast<uint8_t>(roads) & static_cast<uint8_t>(road)) != 0;
}

// The kind of record an operation writes. The boundary knows each kind's
// table, the word its notices and refusals use, its lease kind and how it
// is read back.
enum class Record : uint8_t { None, Account, Transaction, Category, Rule, Budget, Goal, Recurring };

// What the boundary does around the body.
enum class Books : uint8_t {
  // Nothing: the reply is the body's result. No checkpoint follows.
  Read,
  // The body returns the new record. Stamp (created_by, updated_by), leases
  // and a notice; the reply is the record read back (a rule: as built).
  Create,
  // The body's first argument is the update request. Version guard on its
  // id, the body, the stamp, leases and a notice; the reply is read back.
  Update,
  // The body's first argument is the record's id. Leases and a notice for
  // it, no stamp. The reply is {"deleted": true} for a body returning
  // nothing, {"deleted": removed} for one returning whether it removed
  // something (then a notice only when it did), else the body's result.
  Delete,
  // The body's first argument is the record's id. Body and stamp in one
  // hold, no version guard; leases and a notice; the reply {"updated": true}.
  Progress,
  // The body changes many transactions: one notice with record id "*".
  Bulk,
  // The body writes the two halves of a transfer: one notice for each,
  // source first.
  Transfer,
};

enum class BoundaryArgs : uint8_t { Unread, Strict, Lenient };

// How the boundary reports some of the body's failures, beyond the common
// rules (a Refusal by its kind, a DatabaseError as internal with its text).
struct BoundaryFailures {
  // Any DatabaseError of the body is invalid with its text.
  bool store_failures_invalid = false;
  // DatabaseError::InvalidData (a rule of the record itself) is invalid with
  // the rule's sentence alone.
  bool invalid_data_invalid = false;
  // services::AnalysisError (a day count past the calendar) is invalid.
  bool beyond_calendar_invalid = false;
  // DatabaseError::NotFound is invalid "That {missing_word} has been deleted.".
  std::string_view missing_word{};
};

inline constexpr size_t kMostKeys = 4;
using Keys = std::array<std::string_view, kMostKeys>;

// What a row says; operation<Body>() adds the generated parts.
struct Declaration {
  std::string_view name;
  Area area = Area::Money;
  Access access = Access::None;
  Roads roads = Roads::Both;
  Keys keys{};
  BoundaryArgs boundary_args = BoundaryArgs::Unread;
  std::string_view args_record{};
  Keys keys_on_boundary{};
  // Reads the boundary's argument value into the body's arguments (a
  // std::tuple of their decayed types) when the generic reader does not
  // fit; throws like it, and a Lenient row still takes a failure as nothing
  // given.
  std::any (*read_on_boundary)(const models::Json& args) = nullptr;
  Books books = Books::Read;
  Record record = Record::None;
  BoundaryFailures failures{};
  // A read whose reply is large and slow to make: the boundary keeps its
  // last replies with the store's change stamp and hands them out again
  // while nothing has been written (boundary/kept_reads.h).
  bool kept = false;
};

// The generated, type-erased parts through which the boundary runs a body
// without knowing its types.
struct BodyCalls {
  // Strict or Lenient reading of the argument record; throws
  // models::DecodeError (or a JSON exception) when the value does not fit.
  std::any (*read)(const Declaration& row, const models::Json& args) = nullptr;
  // Every argument absent (a Lenient reading that failed).
  std::any (*defaults)() = nullptr;
  // Runs the body on the decoded arguments and keeps its result.
  void (*run)(database::Connection& connection, std::any& args, std::any& result) = nullptr;
  // The kept result, encoded with every object's keys sorted (the
  // boundary's form; null for a body returning nothing), a listing with the
  // texts `forms` asks for.
  models::OrderedJson (*encode_sorted)(const std::any& result,
                                       models::WrittenForms forms) = nullptr;
  // The id the request names: the first argument, or its id member.
  std::string (*subject)(const std::any& args) = nullptr;
  // The ids of the records the result names: a record's id, a transfer's
  // two halves.
  std::vector<std::string> (*written)(const std::any& result) = nullptr;
  // False only for a body that returned false.
  bool (*removed)(const std::any& result) = nullptr;
  bool returns_void = false;
  bool returns_bool = false;
};

// The keys of the boundary's argument record.
constexpr const Keys& boundary_keys(const Declaration& row) {
  return row.keys_on_boundary[0].empty() ? row.keys : row.keys_on_boundary;
}

struct Operation {
  Declaration row;
  BodyCalls calls;
  // The local command: decodes by row.keys, runs the body in the frame.
  Reply (*run_local)(const AppHandle& app, const Payload& payload,
                     const Declaration& row) = nullptr;
};

namespace operation_detail {

template <class F>
struct BodyTraits;
template <class R, class... A>
struct BodyTraits<R (*)(database::Connection&, A...)> {
  using result = R;
  using args = std::tuple<std::remove_cvref_t<A>...>;
  static constexpr size_t arity = sizeof...(A);
};

template <class T>
concept HasId = requires(const T& t) {
  { t.id } -> std::convertible_to<std::string>;
};
template <class T>
concept TransferLike = requires(const T& t) {
  t.from_transaction_id;
  t.to_transaction_id;
};

template <class Tuple>
std::string subject_of(const std::any& args) {
  if constexpr (std::tuple_size_v<Tuple> == 0) {
    return {};
  } else {
    using First = std::tuple_element_t<0, Tuple>;
    const First& first = std::get<0>(*std::any_cast<Tuple>(&args));
    if constexpr (std::is_same_v<First, std::string>) {
      return first;
    } else if constexpr (HasId<First>) {
      return first.id;
    } else {
      return {};
    }
  }
}

template <class R>
std::vector<std::string> written_of(const std::any& result) {
  if constexpr (std::is_void_v<R>) {
    return {};
  } else {
    const R& r = *std::any_cast<R>(&result);
    if constexpr (TransferLike<R>) {
      return {r.from_transaction_id, r.to_transaction_id};
    } else if constexpr (HasId<R>) {
      return {r.id};
    } else {
      return {};
    }
  }
}

template <class R>
bool removed_of(const std::any& result) {
  if constexpr (std::is_same_v<R, bool>) {
    return *std::any_cast<bool>(&result);
  } else {
    return true;
  }
}

template <class R>
models::OrderedJson encode_sorted_of(const std::any& result,
                                     [[maybe_unused]] models::WrittenForms forms) {
  if constexpr (std::is_void_v<R>) {
    return nullptr;
  } else if constexpr (std::is_same_v<R, models::TransactionList>) {
    return models::written_transactions(std::any_cast<const R&>(result).rows,
                                        models::KeyOrder::Sorted, forms);
  } else {
    return models::encode_keys_sorted(*std::any_cast<R>(&result));
  }
}

// The local command's reply: a listing with the texts `forms` asks for, any
// other result as the command table writes it.
template <class R>
models::OrderedJson local_reply_of(R&& result, [[maybe_unused]] models::WrittenForms forms) {
  if constexpr (std::is_same_v<std::remove_cvref_t<R>, models::TransactionList>) {
    return models::written_transactions(result.rows, models::KeyOrder::Declared, forms);
  } else {
    return table_detail::encode_result(std::forward<R>(result));
  }
}

template <class Tuple>
std::any defaults_of() {
  return Tuple{};
}

// The boundary's argument record of one body: a tuple read through a field
// table made from the row's keys, so its reader gives the codec's messages.
template <class Tuple, size_t... I>
models::FieldTable<Tuple> tuple_fields(const Declaration& row, std::index_sequence<I...>) {
  const Keys& keys = boundary_keys(row);
  std::vector<models::FieldDef<Tuple>> fields;
  (
      [&] {
        using T = std::tuple_element_t<I, Tuple>;
        models::FieldDef<Tuple> f;
        f.name = std::string(keys[I]);
        f.presence =
            models::is_optional<T>::value ? models::Presence::Optional : models::Presence::Required;
        using Def = models::FieldDef<Tuple>;
        f.decode = [](const Def&, Tuple& t, const models::Json& v) {
          std::get<I>(t) = models::Kind<T>::decode(v);
        };
        f.set_default = [](const Def&, Tuple& t) { std::get<I>(t) = T{}; };
        f.encode = [](const Def&, const Tuple& t) {
          return models::Kind<T>::encode(std::get<I>(t));
        };
        fields.push_back(std::move(f));
      }(),
      ...);
  return models::FieldTable<Tuple>(std::string(row.args_record), std::move(fields));
}

template <auto Body>
std::any read_of(const Declaration& row, const models::Json& args) {
  using Tuple = typename BodyTraits<decltype(Body)>::args;
  if (row.read_on_boundary != nullptr) return row.read_on_boundary(args);
  // Built once, from the first call's row: a body has one row.
  static const models::FieldTable<Tuple> table =
      tuple_fields<Tuple>(row, std::make_index_sequence<std::tuple_size_v<Tuple>>{});
  return table.decode(args);
}

template <auto Body>
void run_of(database::Connection& connection, std::any& args, std::any& result) {
  using Traits = BodyTraits<decltype(Body)>;
  using R = typename Traits::result;
  auto& values = *std::any_cast<typename Traits::args>(&args);
  std::apply(
      [&](auto&... a) {
        if constexpr (std::is_void_v<R>) {
          Body(connection, a...);
        } else {
          result = Body(connection, a...);
        }
      },
      values);
}

template <class T>
T local_argument(const Payload& payload, std::string_view key, const std::string& command) {
  return table_detail::decode_argument<T>(payload, std::string(key), command);
}

// The body's arguments read from the payload keys of the row, in order.
template <class Tuple, size_t... I>
Tuple local_arguments(const Payload& payload, const Declaration& row, std::index_sequence<I...>) {
  [[maybe_unused]] const std::string command(row.name);
  // Braced initialisation decodes strictly left to right, so the first bad
  // argument in the row's order is the one reported.
  return Tuple{local_argument<std::tuple_element_t<I, Tuple>>(payload, row.keys[I], command)...};
}

template <auto Body>
std::any read_local_of(const Payload& payload, const Declaration& row) {
  using Traits = BodyTraits<decltype(Body)>;
  return local_arguments<typename Traits::args>(payload, row,
                                                std::make_index_sequence<Traits::arity>{});
}

template <auto Body, size_t... I>
Reply run_local_of(const AppHandle& app, const Payload& payload, const Declaration& row,
                   std::index_sequence<I...> keys) noexcept {
  using Traits = BodyTraits<decltype(Body)>;
  using Tuple = typename Traits::args;
  using R = typename Traits::result;
  try {
    [[maybe_unused]] Tuple values = local_arguments<Tuple>(payload, row, keys);
    if constexpr (std::is_void_v<R>) {
      run_local(*app.state, [&](database::Connection& c) { Body(c, std::get<I>(values)...); });
      return Reply::success(nullptr);
    } else {
      return Reply::success(local_reply_of(
          run_local(*app.state,
                    [&](database::Connection& c) { return Body(c, std::get<I>(values)...); }),
          app.reply_forms));
    }
  } catch (...) {
    return Reply::failure(failure_of_current_exception());
  }
}

template <auto Body>
Reply run_local_body(const AppHandle& app, const Payload& payload, const Declaration& row) {
  return run_local_of<Body>(app, payload, row,
                            std::make_index_sequence<BodyTraits<decltype(Body)>::arity>{});
}

}  // namespace operation_detail

// The makers of the table's rows (operations.h makes the table with either).
//
// Program: the whole row, from which the program runs the body on both roads.
struct Program {
  using Row = Operation;
  template <auto Body>
  static consteval Operation row(const Declaration& row) {
    using Traits = operation_detail::BodyTraits<decltype(Body)>;
    using Tuple = typename Traits::args;
    using R = typename Traits::result;
    Operation op{row, {}, &operation_detail::run_local_body<Body>};
    op.calls.read = &operation_detail::read_of<Body>;
    op.calls.defaults = &operation_detail::defaults_of<Tuple>;
    op.calls.run = &operation_detail::run_of<Body>;
    op.calls.encode_sorted = &operation_detail::encode_sorted_of<R>;
    op.calls.subject = &operation_detail::subject_of<Tuple>;
    op.calls.written = &operation_detail::written_of<R>;
    op.calls.removed = &operation_detail::removed_of<R>;
    op.calls.returns_void = std::is_void_v<R>;
    op.calls.returns_bool = std::is_same_v<R, bool>;
    return op;
  }
};

// ArgumentReaders: the row's two argument readers alone, the boundary's
// (read, as BodyCalls::read) and the local command's (read_local: the
// arguments from the payload keys, throwing CommandError::invalid_args). They
// use only the body's type, never the body, so a program that links no body
// (a fuzz target) can have them.
struct ArgumentReaders {
  struct Row {
    Declaration row;
    std::any (*read)(const Declaration& row, const models::Json& args) = nullptr;
    std::any (*read_local)(const Payload& payload, const Declaration& row) = nullptr;
  };
  template <auto Body>
  static consteval Row row(const Declaration& row) {
    return Row{row, &operation_detail::read_of<Body>, &operation_detail::read_local_of<Body>};
  }
};

// One row of the operation table, made by Make.
template <auto Body, class Make = Program>
consteval typename Make::Row operation(Declaration row) {
  using Traits = operation_detail::BodyTraits<decltype(Body)>;
  static_assert(Traits::arity <= kMostKeys, "an operation body takes at most kMostKeys arguments");
  // A row whose keys do not match its body's arguments does not compile.
  for (size_t i = 0; i < kMostKeys; ++i) {
    if (row.keys[i].empty() != (i >= Traits::arity))
      throw "an operation row needs one key per argument of its body";
    if (!row.keys_on_boundary[0].empty() && row.keys_on_boundary[i].empty() != (i >= Traits::arity))
      throw "an operation row needs one boundary key per argument of its body";
  }
  return Make::template row<Body>(row);
}

}  // namespace vk::commands
