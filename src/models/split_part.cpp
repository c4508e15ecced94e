/*
 * Lists the three keys of a split part and holds its description to the same limit as a
 * transaction's own description.
 */
#include "models/split_part.h"

#include "models/text_limits.h"

namespace vk::models {

const FieldTable<SplitPart>& SplitPart::fields() {
  using R = SplitPart;
  // clang-format off
  static const FieldTable<R> s("SplitPart", {
      field("amount", &R::amount),
      field("category_id", &R::category_id).unlimited(),
      field("description", &R::description).limit("description", limits::kName),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
