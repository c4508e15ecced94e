#include "services/importer/import_result.h"

namespace vk::services::importer {

const models::RecordSpec<ImportResult>& ImportResult::spec() {
  using models::field;
  using R = ImportResult;
  static const models::RecordSpec<R> s("ImportResult",
                                       {
                                           field("imported", &R::imported),
                                           field("skipped_duplicates", &R::skipped_duplicates),
                                           field("errors", &R::errors),
                                       });
  return s;
}

}  // namespace vk::services::importer
