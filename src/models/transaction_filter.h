// TransactionFilter: the argument of the transaction listing.
//
// Every field is optional; all absent is the empty filter. An absent list and
// an empty list differ (the listing reads an empty id list as matching
// nothing); lists keep their order and duplicates. How the listing applies
// each field is the store's business; it takes the filter by const reference.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/date.h"
#include "models/decimal.h"
#include "models/enums.h"
#include "models/record_codec.h"

namespace vk::models {

struct TransactionFilter {
  std::optional<std::vector<std::string>> account_ids;
  std::optional<std::vector<std::string>> category_ids;
  std::optional<std::vector<TransactionType>> transaction_types;
  std::optional<Date> start_date;
  std::optional<Date> end_date;
  std::optional<Decimal> min_amount;
  std::optional<Decimal> max_amount;
  std::optional<std::string> search_text;
  std::optional<std::vector<TransactionStatus>> status;

  static const FieldTable<TransactionFilter>& fields();
};

}  // namespace vk::models
