/*
 * Ties each key of the listing's filter to the member that holds it, as one table for the record
 * codec.
 */
#include "models/transaction_filter.h"

namespace vk::models {

// The table is built on the first call and shared afterwards; a member without a row is unknown to
// it.
const FieldTable<TransactionFilter>& TransactionFilter::fields() {
  using R = TransactionFilter;
  // clang-format off
  static const FieldTable<R> s("TransactionFilter", {
      field("account_ids", &R::account_ids),
      field("category_ids", &R::category_ids),
      field("transaction_types", &R::transaction_types),
      field("start_date", &R::start_date),
      field("end_date", &R::end_date),
      field("min_amount", &R::min_amount),
      field("max_amount", &R::max_amount),
      field("search_text", &R::search_text),
      field("status", &R::status),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
