// CSV statements: the first byte picks the mapping (statement_rows.h), the
// rest is the file.
#include "services/importer/csv_reader.h"
#include "statement_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace im = vk::services::importer;
  if (size == 0) return 0;
  const im::ImportMapping mapping = vk::fuzz::mapping_from(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    (void)im::read_csv_columns(text);
  } catch (const im::ImportError&) {
  }
  std::vector<im::RawTransaction> rows;
  try {
    rows = im::read_csv(text, mapping);
  } catch (const im::ImportError&) {
    return 0;
  }
  vk::fuzz::use_rows(rows, mapping.date_format);
  return 0;
}
