// The command table: one row per command the dispatcher recognises, and the
// machinery that turns a plain C++ function into a row.
//
// A command is a free function. Its parameters, in order, are its arguments:
//   AppState& / const AppHandle&   supplied by the dispatcher, never decoded;
//   any other type T                decoded from the payload key of the same
//                                   position in the row's key list, by
//                                   models::Kind<T> (std::string text, bool,
//                                   int32_t, models::Date, models::Decimal, a
//                                   record, models::Json for any JSON value,
//                                   std::optional<...> for the optional kinds).
// Its return value is the success reply, written by models::Kind<R>::encode
// (void replies null; an OrderedJson is sent as it is). Failing is throwing:
// an error derived from base::Error (every module's error type) replies its
// display text unchanged, InitError replies its object, and anything else
// (a reader's models::DecodeError among it) replies the internal-error text.
//
// Adding a command is one row in its area's table:
//   sync_command<&get_setting>("get_setting", "key")
// with  std::optional<std::string> get_setting(AppState&, const std::string& key);
// The number of keys must equal the number of decoded parameters.
//
// Decoding, for each payload argument in the row's order: a raw-bytes
// payload fails every argument; a payload that is not an object has no keys;
// an absent key gives none for an optional kind and fails a required one;
// null gives none for an optional kind and is decoded by Kind<T> otherwise
// (so only models::Json accepts it). The first failing argument ends the
// call with CommandError::invalid_args naming that key and the command; the
// function does not run. Keys the row does not name are ignored. A value
// holding an id of more than models::kMaxIdChars characters fails its
// argument ("That record id is too long: ..."), except for models::Json
// arguments, which are passed on unread.
#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "commands/app_handle.h"
#include "commands/command_error.h"
#include "commands/value_kind.h"
#include "models/id_length.h"
#include "models/json_depth.h"
#include "models/record_codec.h"

namespace vk::commands {

class AppState;

// The argument payload of one command message: normally a JSON object, or
// raw bytes, which no argument can be read from.
class Payload {
 public:
  Payload() : value_(models::Json::object()) {}
  static Payload json(models::Json value) { return Payload(std::move(value), false); }
  static Payload raw() { return Payload(nullptr, true); }

  bool is_raw() const noexcept { return raw_; }
  const models::Json& value() const noexcept { return value_; }

 private:
  Payload(models::Json value, bool raw) : value_(std::move(value)), raw_(raw) {}
  models::Json value_;
  bool raw_ = false;
};

// What a command answers: its success value, or its error value (a text, or
// the InitError object).
struct Reply {
  bool ok = true;
  models::OrderedJson value;

  static Reply success(models::OrderedJson v) { return Reply{true, std::move(v)}; }
  static Reply failure(models::OrderedJson v) { return Reply{false, std::move(v)}; }
};

// The error value of the exception being handled (call inside a catch).
models::OrderedJson failure_of_current_exception() noexcept;

enum class Mode { Sync, Async };

struct CommandRow {
  std::string name;
  Mode mode = Mode::Sync;
  // The payload keys, in decoding order.
  std::vector<std::string> keys;
  // Decodes, runs and answers; never throws.
  std::function<Reply(const AppHandle&, const Payload&)> run;
  // What the interface is told of the row (tools/interface_tables): the
  // kind of each key's value and of the reply (value_kind.h), both taken
  // from the function's types, and whether a call may change the budget.
  // A reply the function writes as an OrderedJson has no kind until the row
  // names the type it was written from (replies<T>).
  std::vector<std::string> key_kinds;
  std::string reply;
  bool writes = true;
  // The same types' shapes (models::Shape), through which the tool reaches
  // the field tables of the records they carry; null for a null reply.
  std::vector<const models::Shape*> key_shapes;
  const models::Shape* reply_shape = nullptr;

  // The row answering, written as an OrderedJson, what Kind<T> would write
  // (T void: null).
  template <class T>
  CommandRow replies() && {
    reply = value_kind<T>();
    if constexpr (!std::is_void_v<T>) reply_shape = &models::shape_of<T>;
    return std::move(*this);
  }
  // The row of a command that changes nothing of the budget. A row not
  // marked counts as a change, so a command added later errs on that side.
  CommandRow reads() && {
    writes = false;
    return std::move(*this);
  }
};

using CommandTable = std::vector<CommandRow>;

namespace table_detail {

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using result = R;
  using params = std::tuple<A...>;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};

template <class A>
inline constexpr bool is_supplied_v = std::is_same_v<std::remove_cvref_t<A>, AppState> ||
                                      std::is_same_v<std::remove_cvref_t<A>, AppHandle>;

template <class A>
using Stored = std::conditional_t<is_supplied_v<A>, std::monostate, std::remove_cvref_t<A>>;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class... A>
constexpr size_t payload_count() {
  return (size_t{0} + ... + (is_supplied_v<A> ? 0 : 1));
}

template <class... A>
constexpr std::array<size_t, sizeof...(A)> key_positions() {
  constexpr std::array<bool, sizeof...(A)> decoded{!is_supplied_v<A>...};
  std::array<size_t, sizeof...(A)> out{};
  size_t k = 0;
  for (size_t i = 0; i < sizeof...(A); ++i) {
    out[i] = k;
    if (decoded[i]) ++k;
  }
  return out;
}

// Reads one payload argument by its kind.
template <class T>
T decode_argument(const Payload& payload, const std::string& key, const std::string& command) {
  if (payload.is_raw()) throw CommandError::invalid_args(key, command, texts::raw_payload());
  const models::Json& object = payload.value();
  const models::Json* value = nullptr;
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end()) value = &*it;
  }
  if (value == nullptr) {
    if constexpr (is_optional<T>::value) {
      return std::nullopt;
    } else {
      throw CommandError::invalid_args(key, command, texts::missing_key(command, key));
    }
  }
  if (models::nests_too_deep(*value))
    throw CommandError::invalid_args(key, command, models::kJsonTooDeep);
  // A value taken as any JSON is handed on as it is, for its reader to judge.
  if constexpr (!std::is_same_v<T, models::Json> &&
                !std::is_same_v<T, std::optional<models::Json>>) {
    if (models::find_overlong_id(*value, key))
      throw CommandError::invalid_args(key, command, texts::id_too_long(models::kMaxIdChars));
  }
  try {
    return models::Kind<T>::decode(*value);
  } catch (const models::DecodeError& e) {
    throw CommandError::invalid_args(key, command, e.what());
  }
}

template <class A>
Stored<A> fetch(const Payload& payload, const std::vector<std::string>& keys, size_t position,
                const std::string& command) {
  if constexpr (is_supplied_v<A>) {
    return std::monostate{};
  } else {
    return decode_argument<std::remove_cvref_t<A>>(payload, keys[position], command);
  }
}

template <class A>
decltype(auto) pass(const AppHandle& app, Stored<A>& stored) {
  if constexpr (std::is_same_v<std::remove_cvref_t<A>, AppState>) {
    return (*app.state);
  } else if constexpr (std::is_same_v<std::remove_cvref_t<A>, AppHandle>) {
    return (app);
  } else {
    return std::move(stored);
  }
}

template <class R>
models::OrderedJson encode_result(R&& result) {
  using V = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<V, models::OrderedJson>) {
    return std::forward<R>(result);
  } else {
    return models::Kind<V>::encode(result);
  }
}

template <auto Fn, class... A, size_t... I>
Reply call([[maybe_unused]] const AppHandle& app, [[maybe_unused]] const Payload& payload,
           [[maybe_unused]] const std::string& command,
           [[maybe_unused]] const std::vector<std::string>& keys, std::index_sequence<I...>) {
  using R = typename FnTraits<decltype(Fn)>::result;
  [[maybe_unused]] constexpr auto positions = key_positions<A...>();
  // Braced initialisation decodes strictly left to right, so the first bad
  // argument in the row's order is the one reported.
  [[maybe_unused]] std::tuple<Stored<A>...> values{
      fetch<A>(payload, keys, positions[I], command)...};
  if constexpr (std::is_void_v<R>) {
    Fn(pass<A>(app, std::get<I>(values))...);
    return Reply::success(nullptr);
  } else {
    return Reply::success(encode_result(Fn(pass<A>(app, std::get<I>(values))...)));
  }
}

template <auto Fn, class Params>
struct Invoker;
template <auto Fn, class... A>
struct Invoker<Fn, std::tuple<A...>> {
  static constexpr size_t decoded = payload_count<A...>();
  static Reply run(const AppHandle& app, const Payload& payload, const std::string& command,
                   const std::vector<std::string>& keys) noexcept {
    try {
      return call<Fn, A...>(app, payload, command, keys, std::index_sequence_for<A...>{});
    } catch (...) {
      return Reply::failure(failure_of_current_exception());
    }
  }
};

template <class... A>
void key_kinds_of(CommandRow& row, std::tuple<A...>*) {
  (
      [&] {
        if constexpr (!is_supplied_v<A>) {
          row.key_kinds.push_back(value_kind<A>());
          row.key_shapes.push_back(&models::shape_of<std::remove_cvref_t<A>>);
        }
      }(),
      ...);
}

template <auto Fn, class... Keys>
CommandRow make_row(std::string name, Mode mode, Keys&&... keys) {
  using Inv = Invoker<Fn, typename FnTraits<decltype(Fn)>::params>;
  static_assert(sizeof...(Keys) == Inv::decoded,
                "a command row needs one key per decoded parameter of its function");
  CommandRow row;
  row.name = std::move(name);
  row.mode = mode;
  row.keys = {std::string(std::forward<Keys>(keys))...};
  using R = typename FnTraits<decltype(Fn)>::result;
  if constexpr (!std::is_same_v<std::remove_cvref_t<R>, models::OrderedJson>) {
    row.reply = value_kind<R>();
    if constexpr (!std::is_void_v<R>) row.reply_shape = &models::shape_of<std::remove_cvref_t<R>>;
  }
  key_kinds_of(row, static_cast<typename FnTraits<decltype(Fn)>::params*>(nullptr));
  row.run = [command = row.name, keys = row.keys](const AppHandle& app, const Payload& payload) {
    return Inv::run(app, payload, command, keys);
  };
  return row;
}

}  // namespace table_detail

// A command that runs to its end on the caller's thread.
template <auto Fn, class... Keys>
CommandRow sync_command(std::string name, Keys&&... keys) {
  return table_detail::make_row<Fn>(std::move(name), Mode::Sync, std::forward<Keys>(keys)...);
}

// A command the dispatcher starts as a task and answers when it ends.
template <auto Fn, class... Keys>
CommandRow async_command(std::string name, Keys&&... keys) {
  return table_detail::make_row<Fn>(std::move(name), Mode::Async, std::forward<Keys>(keys)...);
}

}  // namespace vk::commands
