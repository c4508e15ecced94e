// What the statement fuzz targets do with the rows a reader returns: what
// preview_import and the import do next. The preview reply writes every row
// as JSON, which refuses text that is not UTF-8, and the import parses each
// row and gives repeated identities their suffixes. A row that does not
// parse fails alone with ImportError; anything else escaping is a fault.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "models/transaction.h"
#include "services/importer/import_error.h"
#include "services/importer/import_mapping.h"
#include "services/importer/raw_transaction.h"
#include "services/importer/row_parser.h"
#include "services/importer/text.h"

namespace vk::fuzz {

using services::importer::ImportError;
using services::importer::ImportMapping;
using services::importer::RawTransaction;

[[noreturn]] inline void fault(const char* what) {
  std::fprintf(stderr, "fuzz fault: %s\n", what);
  std::abort();
}

// The mapping of the CSV and workbook targets, chosen by the input's first
// byte so that the fuzzer explores the layouts too. '@' (0x40) is the
// default mapping; bit 0 drops the header, bit 1 reads debit and credit
// columns, bits 2-3 skip 0-3 rows, bit 4 tries day-first dates first, bit 5
// names columns that no header holds (the readers then fall back).
inline ImportMapping mapping_from(uint8_t b) {
  ImportMapping m;
  m.has_header = (b & 1) == 0;
  if (b & 2) {
    m.debit_column = "Debit";
    m.credit_column = "Credit";
  }
  m.skip_rows = (b >> 2) & 3;
  if (b & 16) m.date_format = "%d/%m/%Y";
  if (b & 32) {
    m.date_column = "Posted";
    m.description_column = "Payee";
    m.amount_column = "Value";
  }
  return m;
}

inline void use_rows(const std::vector<RawTransaction>& rows, std::string_view date_format) {
  namespace im = services::importer;
  for (const auto& r : rows) {
    for (const std::string* s : {&r.date, &r.description, &r.amount})
      if (!im::text::is_utf8(*s)) fault("a row's text is not UTF-8");
  }
  // The preview's reply.
  (void)models::Kind<std::vector<RawTransaction>>::encode(rows).dump();

  std::vector<models::Transaction> parsed;
  for (const auto& r : rows) {
    try {
      parsed.push_back(im::make_transaction(im::parse_row(r, date_format), r, "account", "id"));
    } catch (const ImportError&) {
    }
  }
  im::disambiguate_import_ids(parsed);
}

}  // namespace vk::fuzz
