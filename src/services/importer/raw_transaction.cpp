#include "services/importer/raw_transaction.h"

#include "services/importer/import_error.h"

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

void LeftOutRows::finish(std::vector<RawTransaction>& rows) const {
  if (count_ <= kMaxLeftOutRows) return;
  RawTransaction row;
  row.reader_error = ImportError::more_left_out(count_ - kMaxLeftOutRows);
  rows.push_back(std::move(row));
}

}  // namespace vk::services::importer
