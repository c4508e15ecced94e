// ImportResult: the reply of a statement import. `imported` holds the
// transactions created, in file order and as created; `skipped_duplicates`
// counts rows whose import identity was already stored; `errors` holds one
// "Row error: ..." text per row that did not parse, in file order.
//
// JSON form: "imported", "skipped_duplicates", "errors" in that order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/record_codec.h"
#include "models/transaction.h"

namespace vk::services::importer {

struct ImportResult {
  std::vector<models::Transaction> imported;
  uint64_t skipped_duplicates = 0;
  std::vector<std::string> errors;

  static const models::FieldTable<ImportResult>& fields();
};

}  // namespace vk::services::importer
