// Mark: a position in the news, the run it belongs to and the sequence
// number of the last notice seen (0 for none).
//
// JSON: {"run": text, "seq": unsigned 64-bit}; also the payload of the
// "news-nudge" event and of the host's nudges.
#pragma once

#include <cstdint>
#include <string>

#include "models/record_codec.h"

namespace vk::boundary {

struct Mark {
  std::string run;
  uint64_t seq = 0;

  bool operator==(const Mark&) const = default;
  static const models::FieldTable<Mark>& fields();
};

}  // namespace vk::boundary
