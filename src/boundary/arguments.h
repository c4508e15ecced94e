// Reading an operation's argument value into its argument record.
//
// decode_args<R> reads the whole value as one record through the record
// codec: an object (keys matched exactly, keys the record does not name
// ignored) or an array holding exactly the record's fields in order. Any
// mismatch is refused as invalid, "Those details were not in the expected
// form: " followed by the reader's one-line description. Before that, a
// value holding an id of more than 200 characters (models/id_length.h) is
// refused as invalid, "That record id is too long: at most 200 characters
// are allowed."
//
// expected_row_version looks only at the top level of an argument object and
// takes the value only when it is a JSON integer that fits a signed 64-bit
// integer; a float (3.0, 3.5, 3e0), a string, a boolean, null, a container,
// an integer out of range, a missing key or a non-object argument value all
// give nothing (no version check).
#pragma once

#include <cstdint>
#include <optional>

#include "boundary/boundary_error.h"
#include "models/id_length.h"
#include "models/record_codec.h"

namespace vk::boundary {

// Throws BoundaryError invalid: "That record id is too long: at most 200
// characters are allowed."
[[noreturn]] void refuse_overlong_id();

// The reader alone, without the id-length rule, for callers that judge
// their ids themselves (the edit holds, with a sentence of their own).
template <class R>
R decode_args_as_given(const models::Json& args) {
  try {
    return models::decode<R>(args);
  } catch (const models::DecodeError& e) {
    throw BoundaryError::malformed(e.what());
  } catch (const models::Json::exception& e) {
    throw BoundaryError::malformed(e.what());
  }
}

template <class R>
R decode_args(const models::Json& args) {
  if (models::find_overlong_id(args)) refuse_overlong_id();
  return decode_args_as_given<R>(args);
}

std::optional<int64_t> expected_row_version(const models::Json& args);

}  // namespace vk::boundary
