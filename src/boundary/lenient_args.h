// Reading the arguments of the operations that never refuse them (budget
// status, upcoming items, bill reminders, spending by category, monthly
// trends).
//
// decode_or_defaults<R> reads the value as R like decode_args does; when it
// cannot be read at all (not an object or array, one key of the wrong type,
// a date that does not exist) the whole record is taken as not given, R{},
// so one faulty key drops its neighbours too. R's fields must all be
// optional for R{} to mean "nothing given".
#pragma once

#include "models/record_codec.h"

namespace vk::boundary {

template <class R>
R decode_or_defaults(const models::Json& args) {
  try {
    return models::decode<R>(args);
  } catch (const models::DecodeError&) {
  } catch (const models::Json::exception&) {
  }
  return R{};
}

}  // namespace vk::boundary
