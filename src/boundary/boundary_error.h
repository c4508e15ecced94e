// BoundaryError: a refusal of a boundary operation. what() is its sentence,
// the text the user sees. The kinds' own sentences and the messages shared
// by every area are written in boundary_error.cpp; the sentences only one
// area uses live beside that area's handlers (people_refusals.cpp ...).
//
// Seven kinds, each with its own fields:
//   unknown_command  command
//   denied           actor, area, needed, held (and, for a denial that is
//                    not about the access level, a sentence of its own)
//   stale            record, expected, actual
//   busy             record, holder
//   maintenance      closed_by
//   invalid          message (a whole sentence, shown as it is)
//   internal         message (a whole sentence, shown as it is)
// Accessors of fields that a kind does not carry return empty values.
//
// JSON: {"kind": ..., then the kind's fields in the order above}, compact.
// from_json reads "kind" wherever it stands, requires every field of the
// kind, ignores unknown members and refuses anything else by throwing
// models::DecodeError with the reader's description.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "boundary/access.h"
#include "boundary/area.h"
#include "models/record_codec.h"

namespace vk::boundary {

enum class ErrorKind { UnknownCommand, Denied, Stale, Busy, Maintenance, Invalid, Internal };

std::string_view json_name(ErrorKind kind);

class BoundaryError : public base::Error {
 public:
  static BoundaryError unknown_command(std::string command);
  static BoundaryError denied(std::string actor, Area area, Access needed, Access held);
  // A denial whose reason is not the access level alone (an owner's account
  // touched by someone who is not an owner): same fields, its own sentence.
  static BoundaryError denied_because(std::string actor, Area area, Access needed, Access held,
                                      std::string sentence);
  static BoundaryError stale(std::string record, int64_t expected, int64_t actual);
  static BoundaryError busy(std::string record, std::string holder);
  static BoundaryError maintenance(std::string closed_by);
  static BoundaryError invalid(std::string message);
  static BoundaryError internal(std::string message);

  // The shared messages of the boundary.
  // invalid: "Those details were not in the expected form: {detail}"
  static BoundaryError malformed(std::string_view detail);
  // internal: "Could not prepare the response: {detail}"
  static BoundaryError unprepared(std::string_view detail);
  // internal: "Could not record who made that change: {detail}"
  static BoundaryError unrecorded(std::string_view detail);
  // invalid: "That {record} has been deleted."
  static BoundaryError deleted(std::string_view record);
  // invalid: a lease asked for on a record id of more than max characters.
  static BoundaryError record_id_too_long(size_t max);

  ErrorKind kind() const { return kind_; }
  const std::string& command() const { return text1_; }
  const std::string& actor() const { return text1_; }
  Area area() const { return area_; }
  Access needed() const { return needed_; }
  Access held() const { return held_; }
  const std::string& record() const { return text1_; }
  int64_t expected() const { return expected_; }
  int64_t actual() const { return actual_; }
  const std::string& holder() const { return text2_; }
  const std::string& closed_by() const { return text1_; }
  const std::string& message() const { return text1_; }

  std::string sentence() const { return what(); }

  models::OrderedJson to_json() const;
  static BoundaryError from_json(const models::Json& v);

  bool operator==(const BoundaryError& o) const;

 private:
  BoundaryError(ErrorKind kind, std::string text1, std::string text2, Area area, Access needed,
                Access held, int64_t expected, int64_t actual);
  static std::string make_sentence(ErrorKind kind, const std::string& text1,
                                   const std::string& text2, Area area, Access needed, Access held,
                                   int64_t expected, int64_t actual);

  ErrorKind kind_;
  std::string text1_;  // command, actor, record, closed_by or message
  std::string text2_;  // holder, or a denial's own sentence
  Area area_ = Area::Money;
  Access needed_ = Access::None;
  Access held_ = Access::None;
  int64_t expected_ = 0;
  int64_t actual_ = 0;
};

}  // namespace vk::boundary
