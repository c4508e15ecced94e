// SplitPart: one part of a transaction being split, as the split operation
// reads it. Only read, never written.
//
// The amount is a magnitude like a transaction's; the category and the
// description are optional (a part without a description takes its
// parent's). Nothing is checked here: the operation holds the parts to
// their parent (commands::ops_split_transaction).
#pragma once

#include <optional>
#include <string>

#include "models/decimal.h"
#include "models/record_codec.h"

namespace vk::models {

struct SplitPart {
  Decimal amount;
  std::optional<std::string> category_id;
  std::optional<std::string> description;

  static const FieldTable<SplitPart>& fields();
};

}  // namespace vk::models
