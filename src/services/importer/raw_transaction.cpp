#include "services/importer/raw_transaction.h"

namespace vk::services::importer {

const models::RecordSpec<RawTransaction>& RawTransaction::spec() {
  using models::field;
  using R = RawTransaction;
  static const models::RecordSpec<R> s("RawTransaction",
                                       {
                                           field("date", &R::date),
                                           field("description", &R::description),
                                           field("amount", &R::amount),
                                           field("debit", &R::debit),
                                           field("credit", &R::credit),
                                           field("category", &R::category),
                                       });
  return s;
}

}  // namespace vk::services::importer
