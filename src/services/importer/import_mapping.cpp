/*
 * Ties the JSON keys of ImportMapping to its members and defaults, in one table built on the first
 * call and shared afterwards.
 */
#include "services/importer/import_mapping.h"

namespace vk::services::importer {

// The order of the entries is the order of the array form, so moving one changes which value each
// position sets.
const models::FieldTable<ImportMapping>& ImportMapping::fields() {
  using models::field;
  using M = ImportMapping;
  // Takes the defaults from the struct's own initialisers; s reads d, so d comes first.
  static const M d = M::defaults();
  // Every field has a default, so the array form may stop after any value.
  static const models::FieldTable<M> s(
      "ImportMapping",
      {
          field("date_column", &M::date_column).def(d.date_column),
          field("description_column", &M::description_column).def(d.description_column),
          field("amount_column", &M::amount_column).def(d.amount_column),
          field("debit_column", &M::debit_column).def_empty(),
          field("credit_column", &M::credit_column).def_empty(),
          field("category_column", &M::category_column).def_empty(),
          field("date_format", &M::date_format).def(d.date_format),
          field("has_header", &M::has_header).def(d.has_header),
          field("skip_rows", &M::skip_rows).def(d.skip_rows),
      });
  return s;
}

}  // namespace vk::services::importer
