// The field table of a detected pattern, apart from the detector: the
// argument readers read it without the detection.
#include "services/recurring_detector.h"

namespace vk::services {

// Pairs a name string with a member pointer for the fields of DetectedRecurring. The table is a
// function-local static, so it is built on the first call, with thread-safe initialisation, and
// later calls return a reference to that same object. The strings are written out apart from the
// member pointers: renaming a member in C++ leaves its string unchanged, and a member added to the
// struct is absent from the table until it is listed here.
const models::FieldTable<DetectedRecurring>& DetectedRecurring::fields() {
  using R = DetectedRecurring;
  using models::field;
  static const models::FieldTable<R> s(
      "DetectedRecurring", {
                               field("description", &R::description),
                               field("payee", &R::payee),
                               field("frequency", &R::frequency),
                               field("average_amount", &R::average_amount),
                               field("amount_is_consistent", &R::amount_is_consistent),
                               field("transaction_type", &R::transaction_type),
                               field("occurrence_count", &R::occurrence_count),
                               field("occurrence_dates", &R::occurrence_dates),
                               field("typical_day_of_month", &R::typical_day_of_month),
                               field("confidence", &R::confidence),
                               field("account_id", &R::account_id),
                               field("category_id", &R::category_id),
                               field("suggested_category_id", &R::suggested_category_id),
                           });
  return s;
}

}  // namespace vk::services
