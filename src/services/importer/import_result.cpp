/*
 * Lists the JSON keys of the import reply in a table built once, on first use.
 */
#include "services/importer/import_result.h"

namespace vk::services::importer {

const models::FieldTable<ImportResult>& ImportResult::fields() {
  using models::field;
  using R = ImportResult;
  // Unlike ImportMapping's table, no entry declares a default. The entries stand in the key order
  // of the JSON form.
  static const models::FieldTable<R> s("ImportResult",
                                       {
                                           field("imported", &R::imported),
                                           field("skipped_duplicates", &R::skipped_duplicates),
                                           field("errors", &R::errors),
                                       });
  return s;
}

}  // namespace vk::services::importer
